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

} // namespace ZandrivelCore::Testing
