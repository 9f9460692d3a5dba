#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Hand-made protocol-buffer bytes of vector tiles, so that every field, wire
// type and length can be set wrong on purpose.
namespace ZandrivelCore::Testing::Pbf {

inline std::string Varint(uint64_t value) {
    std::string bytes;
    while (value >= 0x80) {
        bytes.push_back(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    bytes.push_back(char(value));
    return bytes;
}

inline std::string Key(uint32_t field, uint32_t wireType) { return Varint(uint64_t(field) << 3 | wireType); }
inline std::string Number(uint32_t field, uint64_t value) { return Key(field, 0) + Varint(value); }
inline std::string Message(uint32_t field, const std::string& payload) {
    return Key(field, 2) + Varint(payload.size()) + payload;
}
inline std::string Fixed32(uint32_t field, float value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return Key(field, 5) + bytes;
}
inline std::string Fixed64(uint32_t field, double value) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return Key(field, 1) + bytes;
}
inline std::string Packed(uint32_t field, const std::vector<uint32_t>& values) {
    std::string payload;
    for (uint32_t value : values)
        payload += Varint(value);
    return Message(field, payload);
}
inline uint32_t ZigZag(int32_t value) { return (uint32_t(value) << 1) ^ uint32_t(value >> 31); }
inline uint32_t Command(uint32_t id, uint32_t count) { return id | count << 3; }

// A layer of version 2 with the name, then the rest of its fields.
inline std::string Layer(const std::string& name, const std::string& fields) {
    return Message(3, Message(1, name) + Number(15, 2) + fields);
}
// A feature with the id, the geometry type and the rest of its fields.
inline std::string Feature(uint64_t id, uint32_t type, const std::string& fields) {
    return Message(2, Number(1, id) + Number(3, type) + fields);
}

} // namespace ZandrivelCore::Testing::Pbf
