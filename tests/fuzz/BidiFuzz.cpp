// Bidirectional reordering of label texts: the first byte picks the paragraph
// mode and flags, the rest is UTF-16 text cut into lines at line feeds, each
// reordered in turn by one reorderer as the lines of a paragraph are.

#include "foundation/bidi/BidiReorderer.h"
#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 8192;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    const auto mode = BidiMode(options & 3);
    const String all = Fuzz::Utf16Of(input.Rest());

    // The string operation, on an owning string and on one too small to grow.
    const uint32_t flags = options >> 2 & 3;
    String owning(all);
    ResultOf([&] { owning.ReorderBidi(mode, nullptr, flags | String::ReorderNewParagraph); });
    TextBuffer<16> fixed(all);
    ResultOf([&] { fixed.ReorderBidi(mode, nullptr, flags | String::ReorderNewParagraph); });
    Fuzz::Require(fixed.Length() <= 16, "a fixed-capacity string keeps its capacity");

    // The reorderer itself, line by line, with the values that follow the units.
    BidiReorderer reorderer;
    size_t start = 0;
    bool reset = true;
    while (start <= all.Length()) {
        size_t end = start;
        while (end < all.Length() && all[end] != u'\n')
            ++end;
        std::vector<char16_t> units(all.Data() + start, all.Data() + end);
        std::vector<int32_t> parallel(units.size());
        std::iota(parallel.begin(), parallel.end(), 0);
        size_t count = 0;
        ResultOf([&] {
            reorderer.Reorder(units.data(), units.size(), &count, mode, reset,
                              options & 0x10 ? parallel.data() : nullptr);
        });
        Fuzz::Require(count <= units.size(), "reordering never lengthens a line");
        Fuzz::Require(reorderer.CurrentLevel() >= 0 && reorderer.CurrentLevel() <= BidiReorderer::MaxLevel + 1,
                      "levels stay in range");
        if (options & 0x10)
            for (size_t i = 0; i < count; ++i)
                Fuzz::Require(parallel[i] >= 0 && size_t(parallel[i]) < units.size(),
                              "the parallel values move with their units");
        reset = options & 0x20;
        start = end + 1;
    }
    Fuzz::Keep(owning.Length() + fixed.Length());
    return 0;
}
