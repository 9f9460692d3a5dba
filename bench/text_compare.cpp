// Folding and fuzzy comparison over the 2,584 street names of Göteborg
// (bench/data/goteborg-street-names.txt, OpenStreetMap data under the ODbL).

#include "foundation/core/CodePointIterator.h"
#include "foundation/text/StringCompare.h"
#include "foundation/text/TextConversion.h"

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

using namespace ZandrivelCore;

namespace {

// Times String comparison over a list of street names in three modes (folded case, loose and
// fuzzy), with glibc's wcscasecmp and a match grading beside them. Each benchmark first calls
// LoadNames, which reads the file, derives the changed copies and checks them once, then hands out
// the same const data. The five vectors run in parallel: index i stands for the same name in each,
// so the loops pair entries by index alone.
struct Names {
    std::vector<String> names;
    std::vector<String> upper;      // the same names in upper case
    std::vector<String> typed;      // the names with two letters swapped after the first three
    std::vector<std::wstring> wide; // for glibc
    std::vector<std::wstring> wideUpper;
};

// Takes the text one code point at a time until Next gives something other than Success, and
// returns what was gathered up to there. With glibc's 32-bit wchar_t each code point fills exactly
// one element.
std::wstring Wide(const MString& text) {
    std::wstring out;
    Utf16ToUtf32 iter(text);
    for (int c = 0; iter.Next(c).Code() == Result::Success;)
        out += wchar_t(c);
    return out;
}

const Names& LoadNames() {
    static const Names names = [] {
        // wcscasecmp folds by the current LC_CTYPE locale. In the default "C" locale it would
        // leave letters such as ö and Ö different.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        Names n;
        std::ifstream file(ZC_SOURCE_DIR "/bench/data/goteborg-street-names.txt");
        for (std::string line; std::getline(file, line);) {
            if (line.empty())
                continue;
            String name(line);
            String upper(name);
            upper.SetCase(LetterCase::Upper);
            String typed(name);
            // Swaps the fourth and fifth units: "kungsgatan" becomes "kunsggatan". A name of fewer
            // than five units has no such pair and stays equal to the original.
            if (typed.Length() >= 5)
                std::swap(typed.WritableData()[3], typed.WritableData()[4]);
            // The wide copies must come first, because the moves below empty name and upper.
            n.wide.push_back(Wide(name));
            n.wideUpper.push_back(Wide(upper));
            n.names.push_back(std::move(name));
            n.upper.push_back(std::move(upper));
            n.typed.push_back(std::move(typed));
        }
        // A file that cannot be opened just yields no lines, so this count is what notices it, or
        // a list cut short.
        if (n.names.size() < 2000)
            throw std::runtime_error("street names not found");
        // Check the results before timing anything.
        for (size_t i = 0; i < n.names.size(); ++i) {
            if (n.names[i].Compare(n.upper[i], StringMatchFlags::FoldCase) != 0)
                throw std::runtime_error("fold-case comparison failed for " + n.names[i].ToUtf8());
            if (n.names[i].Compare(n.typed[i], StringMatchFlags::Fuzzy) != 0)
                throw std::runtime_error("fuzzy comparison failed for " + n.names[i].ToUtf8());
        }
        return n;
    }();
    return names;
}

// The two sides are equal once folded, so a comparison cannot stop early at a difference. One item
// is one comparison.
void FoldCaseOwnUpperCase(benchmark::State& state) {
    const Names& n = LoadNames();
    for (auto _ : state)
        for (size_t i = 0; i < n.names.size(); ++i)
            benchmark::DoNotOptimize(n.names[i].Compare(n.upper[i], StringMatchFlags::FoldCase));
    state.SetItemsProcessed(state.iterations() * int64_t(n.names.size()));
}
BENCHMARK(FoldCaseOwnUpperCase);

void GlibcWcscasecmpOwnUpperCase(benchmark::State& state) {
    const Names& n = LoadNames();
    for (auto _ : state)
        for (size_t i = 0; i < n.wide.size(); ++i)
            benchmark::DoNotOptimize(wcscasecmp(n.wide[i].c_str(), n.wideUpper[i].c_str()));
    state.SetItemsProcessed(state.iterations() * int64_t(n.wide.size()));
}
BENCHMARK(GlibcWcscasecmpOwnUpperCase);

// Starts at 1 because each name is compared with the one before it in the file, which makes one
// pair fewer than there are names: 2,584 names give 2,583 items.
void LooseNeighbours(benchmark::State& state) {
    const Names& n = LoadNames();
    for (auto _ : state)
        for (size_t i = 1; i < n.names.size(); ++i)
            benchmark::DoNotOptimize(n.names[i].Compare(n.names[i - 1], StringMatchFlags::Loose));
    state.SetItemsProcessed(state.iterations() * int64_t(n.names.size() - 1));
}
BENCHMARK(LooseNeighbours);

void FuzzyOneTransposition(benchmark::State& state) {
    const Names& n = LoadNames();
    for (auto _ : state)
        for (size_t i = 0; i < n.names.size(); ++i)
            benchmark::DoNotOptimize(n.names[i].Compare(n.typed[i], StringMatchFlags::Fuzzy));
    state.SetItemsProcessed(state.iterations() * int64_t(n.names.size()));
}
BENCHMARK(FuzzyOneTransposition);

// Unlike the transposed pairs, these neighbours have no expected result, so LoadNames does not
// check them.
void FuzzyNeighbours(benchmark::State& state) {
    const Names& n = LoadNames();
    for (auto _ : state)
        for (size_t i = 1; i < n.names.size(); ++i)
            benchmark::DoNotOptimize(n.names[i].Compare(n.names[i - 1], StringMatchFlags::Fuzzy));
    state.SetItemsProcessed(state.iterations() * int64_t(n.names.size() - 1));
}
BENCHMARK(FuzzyNeighbours);

void MatchGradeAgainstAll(benchmark::State& state) {
    const Names& n = LoadNames();
    // Built once outside the loop, so that only the grading is timed.
    const String search(u"kungsgatan");
    for (auto _ : state)
        for (const String& name : n.names)
            benchmark::DoNotOptimize(GetMatchType(name, search));
    state.SetItemsProcessed(state.iterations() * int64_t(n.names.size()));
}
BENCHMARK(MatchGradeAgainstAll);

} // namespace
