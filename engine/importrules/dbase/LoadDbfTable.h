#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ZandrivelCore {

class InputStream;

namespace ImportRules {

class CDbfTable;
struct TDbfTableNames;

// Reads a dBase III table from the stream: every field as text in the code
// page (0 UTF-8, 1251, 1252 or 1256; any other gives empty values), deleted
// records left out, the rest sorted by key. Result::Corrupt for sizes that do
// not fit the file or a bad deletion flag, Result::EndOfData for a header cut short.
std::unique_ptr<CDbfTable> LoadDbfTable(InputStream& stream, const TDbfTableNames& names, int32_t codePage);

// The same from the file of a UTF-8 name (Result::NotFound when it cannot be opened).
std::unique_ptr<CDbfTable> LoadDbfTable(const std::string& fileName, const TDbfTableNames& names, int32_t codePage);

} // namespace ImportRules
} // namespace ZandrivelCore
