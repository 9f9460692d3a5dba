// Comparison and matching of two texts: the first byte gives the match flags
// and the second the number of edits; then come the first text (UTF-8 up to a
// zero byte) and the second (the rest).

#include "foundation/core/CodePointIterator.h"
#include "foundation/text/StringCompare.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 2048;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    // The mask keeps the six low bits, so the flags run from 0 to 63; the edit limit below runs
    // from 0 to 3.
    const StringMatchFlags flags(uint16_t(input.Byte() & 63));
    const int maxEdits = input.Byte() % 4;
    const std::string firstBytes = input.Line();
    const std::string secondBytes = input.Rest();
    const String first(firstBytes), second(secondBytes);

    uint64_t sum = 0;
    const int plain = CompareText(first, second);
    // Exact negation is required, not just opposite signs: if one order gives 1, the other must
    // give -1.
    Fuzz::Require(plain == -CompareText(second, first), "plain comparison is antisymmetric");
    Fuzz::Require((plain == 0) == (first == second), "plain comparison is 0 exactly for equal texts");
    // Adding 2 before the cast turns a result of -1 into 1 rather than a huge unsigned value.
    sum += uint64_t(first.Compare(second, flags) + 2);
    sum += uint64_t(first.Compare(secondBytes.data(), secondBytes.size(), flags) + 2);
    sum += uint64_t(first.CompareAsciiNoCase(secondBytes.data(), secondBytes.size()) + 2);
    // The second text may hold zero bytes. This call gets no length, so it can see the text only
    // up to the first of them, while the calls above pass the full size.
    sum += first.EqualsCaseInsensitive(secondBytes.c_str());

    size_t matchEnd = 0;
    const size_t found = first.Find(second, flags, &matchEnd);
    // The bounds are checked only for a real match; an empty one, with its start equal to its end,
    // is allowed.
    if (found != NotFound)
        Fuzz::Require(found <= matchEnd && matchEnd <= first.Length(), "a match lies inside the text");
    sum += uint64_t(first.WildMatch(second)) + uint64_t(first.LayerMatch(second)) +
           uint64_t(first.LayerMatch(secondBytes.c_str()));
    sum += uint64_t(GetMatchType(first, second));

    Utf16ToUtf32 a(first), b(second);
    sum += uint64_t(FuzzyCompare(a, b, maxEdits) + 2);
    // Each comparison gets iterators of its own, so none depends on where an earlier one left
    // them.
    Utf16ToUtf32 c(first), d(second);
    sum += FuzzyMatch(c, d, maxEdits);
    // These decode the input's UTF-8 bytes directly, without going through String.
    Utf8ToUtf32 e(firstBytes.data(), firstBytes.size()), f(secondBytes.data(), secondBytes.size());
    sum += uint64_t(CompareCodePoints(e, f, flags) + 2);
    // The end position, just past the last unit, is asked about too, so an empty text still tests
    // position 0.
    for (size_t i = 0; i <= first.Length(); ++i)
        sum += IsWordBoundary(first, i);
    Fuzz::Keep(sum);
    return 0;
}
