#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

using Bytes = std::vector<uint8_t>;

// A short string: a length byte (255 and a 32-bit length from 255 on), then the bytes.
void AppendShortString(Bytes& bytes, const std::string& text);
// A big-endian value of the width in bytes.
void AppendBigEndian(Bytes& bytes, uint64_t value, size_t width);
// An unsigned LEB128 value: seven bits a byte, low first, the high bit set on all but the last.
void AppendVarint(Bytes& bytes, uint64_t value);
// The bytes AppendVarint writes for the value.
size_t VarintSize(uint64_t value);
// A signed value zigzag-coded (0, -1, 1, -2 … as 0, 1, 2, 3 …) as a varint.
void AppendZigzag(Bytes& bytes, int64_t value);

} // namespace ZandrivelCore::Testing
