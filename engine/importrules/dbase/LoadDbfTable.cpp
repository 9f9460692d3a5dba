/*
 * Turns the bytes of a dBase file into a sorted CDbfTable. The fixed header comes first, then the
 * field descriptors up to their end mark, and both are checked against the file's length before
 * any record is read. Each record kept is cut into trimmed text values by the field offsets.
 * Failures are thrown as Result, so a caller gets a complete table or none.
 */
#include "importrules/dbase/LoadDbfTable.h"

#include "foundation/core/Result.h"
#include "foundation/io/ByteOrder.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "importrules/dbase/DbfTable.h"

#include <array>
#include <vector>

namespace ZandrivelCore::ImportRules {

namespace {

constexpr size_t KHeaderLength = 32;
constexpr size_t KDescriptorLength = 32;
constexpr size_t KNameLength = 11;
constexpr size_t KFieldLengthOffset = 16;
constexpr uint8_t KHeaderEnd = 0x0D;
constexpr size_t KFileBufferSize = 64 * 1024;

struct THeader {
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
};

void ReadExactly(InputStream& stream, uint8_t* destination, size_t count) {
    if (stream.ReadBytes(destination, count) != count)
        throw Result(Result::EndOfData);
}

THeader ReadHeader(InputStream& stream) {
    std::array<uint8_t, KHeaderLength> bytes{};
    ReadExactly(stream, bytes.data(), bytes.size());
    return {LittleEndian32(&bytes[4]), LittleEndian16(&bytes[8]), LittleEndian16(&bytes[10])};
}

// Names are ASCII: bit 7 goes and small letters become capitals.
void SetFieldName(TDbfField& field, const uint8_t* bytes) {
    // A name ends at its first zero byte or after 11 bytes, which is all the field's text buffer
    // is declared to hold.
    for (size_t i = 0; i < KNameLength && bytes[i] != 0; ++i) {
        char16_t unit = char16_t(bytes[i] & 0x7F);
        if (unit >= u'a' && unit <= u'z')
            unit = char16_t(unit - u'a' + u'A');
        field.name.AppendChar(unit);
    }
}

std::vector<TDbfField> ReadFieldDescriptors(InputStream& stream) {
    std::vector<TDbfField> fields;
    int64_t offset = 0;
    for (;;) {
        std::array<uint8_t, KDescriptorLength> bytes{};
        // The descriptors carry no count. The first byte decides: 0x0D ends the list, any other
        // value is the first byte of a name and the remaining 31 bytes follow.
        bytes[0] = stream.ReadRequiredByte();
        if (bytes[0] == KHeaderEnd)
            return fields;
        ReadExactly(stream, bytes.data() + 1, bytes.size() - 1);
        TDbfField field;
        SetFieldName(field, bytes.data());
        // Offsets are running sums of the lengths: fields of 5, 10 and 3 bytes start at 0, 5 and
        // 15.
        field.offset = offset;
        field.length = bytes[KFieldLengthOffset];
        offset += field.length;
        fields.push_back(field);
    }
}

// The header's counts are believed only where the file can hold them: a lying
// count would otherwise run billions of reads, and fields longer than their
// record would read the same bytes over and over.
void CheckSizes(const THeader& header, const std::vector<TDbfField>& fields, int64_t fileLength) {
    uint64_t fieldBytes = 0;
    for (const auto& field : fields)
        fieldBytes += field.length;
    // The 1 is the deletion flag, so fields of 5 and 10 bytes need a record length of at least 16.
    // Passing this check also means a record has at least one byte, which ReadRecords relies on
    // when it reads the flag.
    if (uint64_t(header.recordLength) < 1 + fieldBytes)
        throw Result(Result::Corrupt);
    // A file shorter than its header leaves 0 bytes rather than a negative number turned into a
    // huge unsigned one.
    const uint64_t available = fileLength > header.headerLength ? uint64_t(fileLength - header.headerLength) : 0;
    if (uint64_t(header.recordCount) * header.recordLength > available)
        throw Result(Result::Corrupt);
}

void AddFieldValue(TDbfRecord& record, const TDbfField& field, bool isKey, const uint8_t* data, int32_t codePage) {
    // Trims spaces and zero bytes from both ends: " 42 " gives begin 1 and end 3. A blank field is
    // not stored, and a blank key field leaves the record's key empty.
    size_t begin = 0;
    size_t end = field.length;
    while (end > begin && (data[end - 1] == ' ' || data[end - 1] == 0))
        --end;
    while (begin < end && (data[begin] == ' ' || data[begin] == 0))
        ++begin;
    if (begin == end)
        return;
    String value;
    value.ReplaceWithChars(0, 0, reinterpret_cast<const char*>(data + begin), end - begin, uint32_t(codePage));
    if (isKey)
        record.key.Set(value);
    record.fields.emplace_back(String(field.name), std::move(value));
}

void ReadRecords(InputStream& stream, const THeader& header, CDbfTable& table) {
    std::vector<uint8_t> bytes(header.recordLength);
    for (uint32_t i = 0; i < header.recordCount; ++i) {
        // Records are placed by the header's length, not by where the descriptors ended, so bytes
        // between the two are skipped. With a header of 97 and records of 16 bytes, record 2
        // starts at 129.
        stream.Seek(int64_t(header.headerLength) + int64_t(i) * header.recordLength);
        ReadExactly(stream, bytes.data(), bytes.size());
        const uint8_t flag = bytes[0];
        if (flag == '*')
            continue;
        if (flag != ' ' && flag != 0)
            throw Result(Result::Corrupt);
        TDbfRecord record;
        const auto& fields = table.Fields();
        for (size_t f = 0; f < fields.size(); ++f)
            AddFieldValue(record, fields[f], int64_t(f) == table.KeyFieldIndex(), bytes.data() + 1 + fields[f].offset,
                          table.CodePage());
        table.AddRecord(std::move(record));
    }
}

} // namespace

std::unique_ptr<CDbfTable> LoadDbfTable(InputStream& stream, const TDbfTableNames& names, int32_t codePage) {
    auto table = std::make_unique<CDbfTable>(names, codePage);
    const THeader header = ReadHeader(stream);
    std::vector<TDbfField> fields = ReadFieldDescriptors(stream);
    CheckSizes(header, fields, stream.Length());
    // The fields go in before the records, since ReadRecords takes the field list and the key's
    // index from the table.
    table->SetFields(std::move(fields));
    ReadRecords(stream, header, *table);
    table->SortRecords();
    return table;
}

std::unique_ptr<CDbfTable> LoadDbfTable(const std::string& fileName, const TDbfTableNames& names, int32_t codePage) {
    SimpleFileInputStream stream(fileName, KFileBufferSize);
    return LoadDbfTable(stream, names, codePage);
}

} // namespace ZandrivelCore::ImportRules
