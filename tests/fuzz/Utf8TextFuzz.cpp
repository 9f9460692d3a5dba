// UTF-8 and UTF-16 text as files and callers give it: conversion both ways,
// and the code-point iterators walked forward and back. The bytes are read
// once as UTF-8 and once as UTF-16 units.

#include "foundation/core/CodePointIterator.h"
#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 4096;

// Walks forward to the end, then back to the start. Back steps to the nearest
// lead unit, which in undecodable bytes need not be where a step forward began,
// so only its direction is checked.
template <typename Iterator>
void WalkBothWays(Iterator& iterator, size_t length) {
    size_t steps = 0;
    size_t position = iterator.Position();
    int codePoint = 0;
    while (iterator.Next(codePoint).Code() == Result::Success) {
        Fuzz::Require(iterator.Position() > position, "each code point moves on");
        Fuzz::Require(iterator.Position() <= length, "the iterator stays inside the text");
        position = iterator.Position();
        ++steps;
    }
    position = iterator.Position();
    // Back first clears the end state, then steps back.
    for (size_t i = 0; i <= steps + 1; ++i) {
        iterator.Back();
        Fuzz::Require(iterator.Position() <= position, "stepping back never moves forward");
        position = iterator.Position();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const String fromUtf8(bytes, size);
    const String fromUnits = Fuzz::Utf16Of(data, size);
    // Valid UTF-16 without lone surrogates comes back unchanged through UTF-8.
    for (const String& text : {fromUtf8, fromUnits}) {
        const std::string utf8 = text.ToUtf8();
        const String back(utf8);
        Utf16ToUtf32 codePoints(text);
        bool paired = true;
        int codePoint = 0;
        while (codePoints.Next(codePoint).Code() == Result::Success)
            paired = paired && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        if (paired)
            Fuzz::Require(back == text, "valid UTF-16 survives a trip through UTF-8");
        Utf16ToUtf32 walk(text);
        WalkBothWays(walk, text.Length());
    }
    Utf8ToUtf32 walk(bytes, size);
    WalkBothWays(walk, size);

    const TUtf16Buffer buffer(bytes, size, 3);
    Fuzz::Require(buffer.Length() + 3 <= buffer.Capacity(), "the extra units fit after the text");
    Fuzz::Require(buffer.Length() == fromUtf8.Length() || buffer.Error() != 0, "both converters agree");
    String appended;
    appended.Append(std::string_view(bytes, size));
    Fuzz::Require(appended == fromUtf8, "appending UTF-8 converts as setting does");
    return 0;
}
