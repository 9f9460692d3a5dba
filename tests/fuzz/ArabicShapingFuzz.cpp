// Arabic shaping of a run in display order: the bytes are UTF-16 units.

#include "foundation/bidi/ArabicShaping.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace ZandrivelCore;

namespace {

// In bytes, so a run has at most 4096 units.
constexpr size_t KMaxInput = 8192;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const String text = Fuzz::Utf16Of(data, size);
    // Shaping works in place, so it gets a copy and text keeps the units as they were given.
    std::vector<char16_t> units(text.begin(), text.end());
    const size_t removed = ShapeArabic(units.data(), units.size());
    Fuzz::Require(removed <= units.size() / 2, "each removed unit joins a ligature with another");
    size_t marked = 0;
    for (char16_t unit : units)
        marked += unit == ArabicRemovedUnit;
    // The input may already contain the marker value: with one given and two removed, three must
    // be found afterwards.
    size_t given = 0;
    for (char16_t unit : text)
        given += unit == ArabicRemovedUnit;
    Fuzz::Require(marked == removed + given, "the count is the number of units marked");
    return 0;
}
