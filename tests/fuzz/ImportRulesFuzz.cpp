// Import-rules documents: a read gives a code, never a crash or a hang, and
// whatever it built applies to a fixed source object without harm.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "importrules/rules/RuleSet.h"
#include "support/ImportRulesTestSupport.h"

#include <cstddef>
#include <cstdint>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    ImportRules::CRuleSet set;
    MemoryInputStream stream(data, size);
    Testing::TRecordingLog log;
    // Read from memory, so no dBase name can reach a file.
    set.Read(stream, size % 2 ? &log : nullptr);
    Testing::TFakeInput input{{"name", "Avenyn"}, {"highway", "primary"}, {"maxspeed", "50 km/h"}, {"ref", "E6"}};
    input.SetFileName(String("x.osm"));
    for (auto& rules : set.FileTypeRules()) {
        ImportRules::CRuleSet::Outputs outputs;
        for (const int32_t type : {-1, 1}) {
            const uint32_t code = ResultOf([&] { ImportRules::CRuleSet::Apply(input, *rules, outputs, type); });
            Fuzz::Require(code == Result::Success || outputs.empty(), "a failed application leaves no outputs");
        }
    }
    return 0;
}
