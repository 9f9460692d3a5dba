// The tokenizer: the first byte picks quoting and the sets given; then come
// the separators, the single-character tokens and the steps through the text
// (each up to a zero byte; no steps: Split) and the text (UTF-8, the rest).

#include "foundation/core/Result.h"
#include "foundation/text/Tokenizer.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    const String separators(input.Line()), singles(input.Line());
    const std::string choices = input.Line();
    const String text(input.Rest());
    const bool quoting = options & 1;

    Tokenizer tokenizer(text, options & 2 ? nullptr : &separators, options & 4 ? nullptr : &singles, quoting);
    uint64_t sum = 0;
    if (choices.empty()) {
        for (const String& token : tokenizer.Split())
            sum += token.Length();
    } else {
        // Every token step must consume a unit, so the walk ends within the text's length.
        size_t steps = 0;
        while (tokenizer.More()) {
            Fuzz::Require(++steps <= text.Length() + 1, "each token moves on");
            const uint8_t choice = uint8_t(choices[steps % choices.size()]);
            if (choice & 4)
                tokenizer.Advance(Tokenizer::SkipSeparators);
            if (choice % 3 == 0) {
                // A caller stops at the first refused token.
                if (ResultOf([&] { sum += tokenizer.NextRequired().Length(); }) != 0)
                    break;
            } else if (choice % 3 == 1) {
                // At a separator SkipToken moves over nothing; the separators follow.
                tokenizer.Advance(Tokenizer::SkipToken);
                tokenizer.Advance(Tokenizer::SkipSeparators);
            } else {
                const Text token = tokenizer.Next();
                for (char16_t unit : token)
                    sum += unit;
                sum += tokenizer.LastWasQuoted();
            }
        }
    }
    Fuzz::Keep(sum);
    return 0;
}
