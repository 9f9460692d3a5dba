#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZandrivelCore {

// The requested paragraph direction.
enum class BidiMode : int32_t {
    // Left-to-right when the text has no strong character.
    AutoLeftToRight = 0,
    // Right-to-left when the text has no strong character.
    AutoRightToLeft = 1,
    LeftToRight = 2,
    RightToLeft = 3,
};

// A run of units with one bidirectional class and level, the working data of
// one reordering.
struct BidiRun {
    int32_t length = 0;
    uint32_t bidiClass = 0;
    int32_t level = 0;
    bool rightToLeft = false;
};

// Runs kept inline up to eight, on the heap beyond.
class TBidiRunList {
public:
    size_t Size() const noexcept { return m_size; }
    BidiRun* Data() noexcept { return m_heap.empty() ? m_inline : m_heap.data(); }
    BidiRun& operator[](size_t index) noexcept { return Data()[index]; }
    BidiRun& Back() noexcept { return Data()[m_size - 1]; }
    // Appends a run, moving to the heap at the ninth.
    void PushBack(const BidiRun& run);
    // Keeps the first count runs.
    void Truncate(size_t count) noexcept;

private:
    static constexpr size_t InlineRuns = 8;
    BidiRun m_inline[InlineRuns];
    std::vector<BidiRun> m_heap;
    size_t m_size = 0;
};

// The bidirectional algorithm of the classes before isolates, with embedding
// levels up to 61. The paragraph level and the explicit embeddings carry over
// from one call to the next unless reset, so the lines of one paragraph can be
// reordered one by one.
class BidiReorderer {
public:
    static constexpr int MaxLevel = 61;

    BidiReorderer() noexcept = default;

    // Turns units from logical into display order in place: removes explicit
    // formatting characters, boundary neutrals and the alef of each lam-alef
    // ligature, shapes Arabic and mirrors characters of right-to-left runs. The
    // parallel array (may be null) follows the units. *resultCount receives the
    // new number of units.
    void Reorder(char16_t* units, size_t count, size_t* resultCount, BidiMode mode, bool reset,
                 int32_t* parallel = nullptr);

    // The paragraph level in force.
    int ParagraphLevel() const noexcept { return m_stack[0].level; }
    // The current embedding level.
    int CurrentLevel() const noexcept { return m_stack[m_depth].level; }

private:
    // The direction an override forces on the characters it encloses.
    enum class Override : uint8_t {
        None = 0,
        LeftToRight = 1,
        RightToLeft = 2,
    };
    struct Entry {
        uint8_t level = 0;
        Override override = Override::None;
    };

    void ResolveExplicitLevels(TBidiRunList& runs);

    Entry m_stack[64];
    int32_t m_depth = 0;
};

// Shapes the Arabic runs (when the text holds Arabic letters) and mirrors the
// characters of right-to-left runs, runs given in display order; then takes
// out the units shaping marked for removal, with their parallel values.
void ShapeArabicRuns(char16_t* units, size_t* count, bool hasArabic, int32_t* parallel, TBidiRunList& runs);

// Reverse an array in place.
void ReverseUtf16(char16_t* units, size_t count) noexcept;
void ReverseUtf32(int32_t* values, size_t count) noexcept;

} // namespace ZandrivelCore
