// dBase tables: any bytes give a table or a code, never a crash or a hang,
// and look-ups on a loaded table count only the records it holds.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "importrules/dbase/DbfTable.h"
#include "importrules/dbase/LoadDbfTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 256 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput || size == 0)
        return 0;
    // The last byte picks the code page, so every conversion table is reached.
    const int32_t codePages[] = {0, 1251, 1252, 1256, 437};
    const int32_t codePage = codePages[data[size - 1] % 5];
    MemoryInputStream stream(data, size - 1);
    std::unique_ptr<ImportRules::CDbfTable> table;
    const ImportRules::TDbfTableNames names{String("p"), String("NAME"), String()};
    if (ResultOf([&] { table = ImportRules::LoadDbfTable(stream, names, codePage); }) != Result::Success)
        return 0;
    const size_t all = table->MatchCount(String("*"));
    Fuzz::Require(all == table->Records().size(), "\"*\" finds every record");
    for (const auto& record : table->Records())
        Fuzz::Require(table->MatchCount(record.key) >= 1 && table->MatchCount(record.key) <= all,
                      "a record's key finds it");
    return 0;
}
