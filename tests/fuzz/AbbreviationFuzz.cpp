// Abbreviation dictionaries from outside text and names abbreviated with
// them: the first byte picks the mode, the way entries are added and whether
// the built-in English entries apply too; then the bytes hold entries (long form and abbreviation, each up to a zero
// byte, then a position byte) until an empty long form, then the names to
// abbreviate, one per zero byte.

#include "foundation/core/Result.h"
#include "foundation/text/AbbreviationDictionary.h"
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
    // Building the built-in dictionary costs more than the rest of a run, so it
    // is built once; names go through it as well as through the one read.
    static const AbbreviationDictionary builtIn = [] {
        AbbreviationDictionary english;
        english.Add(*FindBuiltInAbbreviations("en"));
        return english;
    }();
    AbbreviationDictionary dictionary;
    for (;;) {
        const std::string longForm = input.Line();
        if (longForm.empty())
            break;
        const String abbreviation(input.Line());
        const auto position = AbbreviationPosition(input.Byte() % 4);
        ResultOf([&] {
            if (options & 2)
                dictionary.AddEntry(String(longForm), abbreviation, position);
            else
                dictionary.Add(String(longForm), abbreviation, position);
        });
    }
    while (input.Left()) {
        String name(input.Line());
        const size_t before = name.Length();
        const auto mode = AbbreviationMode(options >> 2 & 1);
        name.Abbreviate(dictionary, mode);
        if (options & 1)
            name.Abbreviate(builtIn, mode);
        if (mode == AbbreviationMode::Delete)
            Fuzz::Require(name.Length() <= before, "deleting words never lengthens a name");
        Fuzz::Keep(name.Length());
    }
    return 0;
}
