// The text conversions and utilities, run in the order the bytes give on an
// owning string and a fixed-capacity one: UTF-8 and code-page replacement,
// letter case, percent encoding, fields, line breaks, attribute strings and
// abbreviation. Each step reads its operands from the bytes that follow it.

#include "foundation/core/CodePointIterator.h"
#include "foundation/core/Result.h"
#include "foundation/text/AbbreviationDictionary.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ZandrivelCore;

namespace {

// Treats the input as a small program: the entry point reads one op byte per turn and hands the
// same cursor to Step, which takes its operands from it, so the bytes used by one step decide
// where the next begins. Both strings start empty and live for one run; each step works on what
// earlier ones left. Text flows from the owning string into the fixed one, never back. Broken
// promises go to Fuzz::Require, while results with no promise attached only go to Fuzz::Keep.
constexpr size_t KMaxInput = 4096;
// Longer texts only repeat what shorter ones reach; steps that grow the text
// (attributes, replacement) would otherwise make each run slower than the last.
constexpr size_t KMaxTextUnits = 2048;

// An entry is picked by a byte modulo the array size, so adding or removing one changes which page
// an existing input selects.
constexpr uint32_t KCodePages[] = {CodePageUtf8, CodePageCyrillic, CodePageWesternEuropean, CodePageArabic, 1568};
constexpr const char* KLanguages[] = {"en", "ca", "da", "de", "es", "fr", "se"};

// The length byte comes first, so a chunk asks for at most 255 bytes: 03 61 62 63 gives "abc".
std::string Chunk(Fuzz::TInput& input) {
    size_t count = input.Byte();
    const uint8_t* bytes = input.Bytes(count);
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

// The table is built on the first call and kept for later runs, in the order of KLanguages. Any
// number is accepted, as it wraps: 9 % 7 gives entry 2, "da". Each language listed needs a
// built-in dictionary, because the lookup result is dereferenced directly.
const AbbreviationDictionary& Dictionary(size_t language) {
    static const auto dictionaries = [] {
        std::vector<AbbreviationDictionary> all(std::size(KLanguages));
        for (size_t i = 0; i < all.size(); ++i)
            all[i].Add(*FindBuiltInAbbreviations(KLanguages[i]));
        return all;
    }();
    return dictionaries[language % dictionaries.size()];
}

// The op wraps, so every byte names a step: 14 runs case 0 again. Adding a case means raising the
// modulus too, which gives existing inputs another meaning.
void Step(uint8_t op, Fuzz::TInput& input, String& text, TextBuffer<16>& fixed) {
    switch (op % 14) {
        case 0:
            text.Set(Chunk(input));
            break;
        case 1: {
            // Declarators are evaluated left to right, unlike call arguments, so start is always
            // the earlier byte. Neither is clamped: start may exceed end, and both may lie past
            // the text.
            const size_t start = input.Byte(), end = input.Byte();
            const uint32_t codePage = KCodePages[input.Byte() % std::size(KCodePages)];
            const std::string bytes = Chunk(input);
            const String before(text);
            text.ReplaceWithChars(start, end, bytes.data(), bytes.size(), codePage);
            if (!CodePageTable(codePage) && codePage != CodePageUtf8)
                Fuzz::Require(text == before, "another code page changes nothing");
            break;
        }
        case 2: {
            const size_t start = input.Byte(), end = input.Byte(), maxCount = input.Byte();
            const std::string bytes = Chunk(input);
            Utf8ToUtf32 codePoints(bytes.data(), bytes.size());
            Fuzz::Keep(text.ReplaceFromIterator(start, end, codePoints, maxCount).Code());
            break;
        }
        case 3: {
            const auto letterCase = LetterCase(input.Byte() % 4);
            text.SetCase(letterCase);
            break;
        }
        case 4:
            text.CapitalizeFirst();
            break;
        case 5: {
            const std::string encoded = PercentEncode(text);
            // One UTF-16 unit takes at most three UTF-8 bytes, and each byte becomes three
            // characters: U+20AC gives %E2%82%AC, nine. A surrogate pair needs twelve for two
            // units, which is less per unit.
            Fuzz::Require(encoded.size() <= 9 * text.Length(), "percent encoding grows at most ninefold");
            break;
        }
        case 6: {
            const size_t index = input.Byte();
            // The sets are zero-terminated units.
            const String separatorText(Chunk(input)), singleText(Chunk(input));
            // The copies supply the terminating zero that a view does not promise. An empty set is
            // passed as null, and a zero unit inside a set ends it early.
            const std::u16string separators(separatorText.View()), singles(singleText.View());
            const Text field = text.Field(index, separators.empty() ? nullptr : separators.c_str(),
                                          singles.empty() ? nullptr : singles.c_str());
            Fuzz::Keep(field.Length());
            break;
        }
        case 7: {
            // Two bytes, since the text can hold 2048 units and one byte would reach only the
            // first 256 positions.
            const size_t index = input.Uint16();
            const size_t next = text.NextLineBreak(index), previous = text.PreviousLineBreak(index);
            Fuzz::Require(next == NotFound || next <= text.Length(), "a line break lies inside the text");
            Fuzz::Require(previous == NotFound || previous <= text.Length(), "a line break lies inside the text");
            break;
        }
        case 8: {
            const String key(Chunk(input)), value(Chunk(input));
            text.SetAttribute(key, value);
            if (!value.Empty() && !key.Empty())
                Fuzz::Keep(text.Attribute(key).Length());
            break;
        }
        case 9: {
            size_t position = 0;
            Text key, value;
            size_t parts = 0;
            while (text.NextAttribute(position, key, value)) {
                // Without this bound, a part that failed to move the position would loop forever.
                // Three separators make at most four parts, hence the length plus one.
                Fuzz::Require(++parts <= text.Length() + 1, "attribute parts advance");
                Fuzz::Keep(key.Length() + value.Length());
            }
            break;
        }
        case 10: {
            const auto mode = AbbreviationMode(input.Byte() & 1);
            text.Abbreviate(Dictionary(input.Byte()), mode);
            break;
        }
        case 11: {
            const size_t start = input.Byte(), end = input.Byte();
            const String units(Chunk(input));
            // Positions run from 0 to 19, so they can pass the capacity of 16, and the replacement
            // itself may be far longer than it.
            fixed.Replace(start % 20, end % 20, units.Data(), units.Length());
            fixed.Append(text.First(8));
            Fuzz::Require(fixed.Length() <= 16, "a fixed-capacity string keeps its capacity");
            break;
        }
        case 12: {
            const std::string bytes = Chunk(input);
            const TUtf16Buffer buffer(bytes.data(), bytes.size(), input.Byte());
            Fuzz::Require(buffer.Length() <= buffer.Capacity(), "the converted units fit the buffer");
            break;
        }
        case 13: {
            const String again(text.ToUtf8());
            Fuzz::Keep(again.Length() + text.Trimmed().Length());
            break;
        }
    }
    // Done after the switch, so one step may overshoot the limit but the next starts within it; a
    // case that returned early would skip the cut.
    if (text.Length() > KMaxTextUnits)
        text.SetLength(KMaxTextUnits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    String text;
    TextBuffer<16> fixed;
    // Each turn uses up at least the op byte, so the loop ends. That byte may be the last, leaving
    // the step none for its operands.
    while (input.Left())
        Step(input.Byte(), input, text, fixed);
    return 0;
}
