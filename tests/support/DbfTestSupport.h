#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

// Writes small dBase III tables byte by byte, with fields of type C, so tests
// can state every header value and record byte themselves.
struct TDbfBuilder {
    struct TRecord {
        uint8_t flag = ' ';
        // One value per field, padded with spaces to the field's length.
        std::vector<std::string> values;
    };

    std::vector<std::pair<std::string, uint8_t>> fields;
    std::vector<TRecord> records;
    // When set, written in place of the true values.
    int64_t recordCountOverride = -1;
    int32_t recordLengthOverride = -1;

    uint16_t RecordLength() const {
        uint32_t length = 1;
        for (const auto& field : fields)
            length += field.second;
        return uint16_t(length);
    }
    uint16_t HeaderLength() const { return uint16_t(32 + 32 * fields.size() + 1); }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes(32, 0);
        bytes[0] = 3;
        const auto count = uint32_t(recordCountOverride >= 0 ? recordCountOverride : int64_t(records.size()));
        const auto recordLength = uint16_t(recordLengthOverride >= 0 ? recordLengthOverride : RecordLength());
        for (int i = 0; i < 4; ++i)
            bytes[size_t(4 + i)] = uint8_t(count >> (8 * i));
        bytes[8] = uint8_t(HeaderLength());
        bytes[9] = uint8_t(HeaderLength() >> 8);
        bytes[10] = uint8_t(recordLength);
        bytes[11] = uint8_t(recordLength >> 8);
        for (const auto& [name, length] : fields) {
            std::vector<uint8_t> descriptor(32, 0);
            for (size_t i = 0; i < name.size() && i < 11; ++i)
                descriptor[i] = uint8_t(name[i]);
            descriptor[11] = 'C';
            descriptor[16] = length;
            bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
        }
        bytes.push_back(0x0D);
        for (const auto& record : records) {
            bytes.push_back(record.flag);
            for (size_t f = 0; f < fields.size(); ++f) {
                std::string value = f < record.values.size() ? record.values[f] : std::string();
                value.resize(fields[f].second, ' ');
                bytes.insert(bytes.end(), value.begin(), value.end());
            }
        }
        bytes.push_back(0x1A);
        return bytes;
    }
};

} // namespace ZandrivelCore::Testing
