/*
 * Turns a writable string from logical into display order in place; text without a right-to-left
 * trigger stays as it is. If markers are to be kept and the text has some, each unit is first
 * paired with the marker in force at it. The reorderer moves these values along with the units,
 * and the string is then rebuilt with a marker wherever the value changes.
 */
#include "foundation/bidi/BidiReorderer.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"

#include <vector>

namespace ZandrivelCore {

namespace {

constexpr char16_t FirstMarker = 0xF000;
constexpr char16_t LastMarker = 0xF3FF;
constexpr size_t InlineMarkerValues = 64;

bool IsMarker(char16_t unit) noexcept { return unit >= FirstMarker && unit <= LastMarker; }

// Surrogates and markers lie below 0xFB1D, so neither triggers reordering by itself.
bool TriggersReordering(char16_t unit) noexcept {
    return (unit >= 0x05BE && unit <= 0x0900) || unit >= 0xFB1D || unit == 0x200F || unit == 0x202B || unit == 0x202E;
}

// One marker value per unit: inline for short texts.
class TMarkerValues {
public:
    explicit TMarkerValues(size_t count) {
        if (count > InlineMarkerValues) {
            m_heap.resize(count);
            m_values = m_heap.data();
        }
    }
    int32_t* Data() noexcept { return m_values; }

private:
    int32_t m_inline[InlineMarkerValues] = {};
    std::vector<int32_t> m_heap;
    int32_t* m_values = m_inline;
};

} // namespace

void MString::ReorderBidi(BidiMode mode, BidiReorderer* reorderer, uint32_t flags) {
    if (!Writable())
        throw Result(Result::UnmodifiableText);
    const bool keepMarkers = (flags & ReorderKeepMarkers) != 0;
    const bool reset = (flags & ReorderNewParagraph) != 0;

    bool trigger = false;
    bool markers = false;
    for (char16_t unit : *this) {
        trigger = trigger || TriggersReordering(unit);
        markers = markers || (keepMarkers && IsMarker(unit));
        // With keepMarkers the scan goes on past the trigger until a marker turns up, because that
        // decides whether the parallel array is needed.
        if (trigger && (markers || !keepMarkers))
            break;
    }
    if (!trigger)
        return;

    const size_t length = Length();
    TMarkerValues values(markers ? length : 0);
    int32_t* parallel = markers ? values.Data() : nullptr;
    if (parallel) {
        // Units ahead of the first marker get LastMarker as their default: a, 0xF005, b yields
        // 0xF3FF, 0xF005, 0xF005.
        int32_t marker = LastMarker;
        for (size_t i = 0; i < length; ++i) {
            if (IsMarker((*this)[i]))
                marker = (*this)[i];
            parallel[i] = marker;
        }
    }

    BidiReorderer fresh;
    size_t count = length;
    if (reorderer)
        reorderer->Reorder(WritableData(), length, &count, mode, reset, parallel);
    else
        fresh.Reorder(WritableData(), length, &count, mode, true, parallel);
    if (count != length) {
        SetLength(count);
        if (Length() != count)
            throw Result(Result::TextTruncated);
    }
    if (!parallel)
        return;

    // Markers go back in front of the units they apply to, in display order.
    String rebuilt;
    // Starts at the same default, so leading units without a marker get none. Values 0xF3FF,
    // 0xF005, 0xF3FF write 0xF005 before the second unit and 0xF3FF before the third.
    int32_t written = LastMarker;
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = (*this)[i];
        if (IsMarker(unit))
            continue;
        if (parallel[i] != written) {
            written = parallel[i];
            rebuilt.AppendChar(char16_t(written));
        }
        rebuilt.AppendChar(unit);
    }
    // Reordering can split the units of one marker, which is then written more than once, so the
    // result may be longer than the text it replaces.
    Set(rebuilt);
    if (Length() != rebuilt.Length())
        throw Result(Result::TextTruncated);
}

} // namespace ZandrivelCore
