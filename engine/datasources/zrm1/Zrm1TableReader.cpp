#include "datasources/zrm1/Zrm1TableReader.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

namespace ZandrivelCore {

TZrm1TableReader::TZrm1TableReader(InputStream& stream, const Zrm1TableRange& range)
    : m_stream(stream), m_range(range) {
    if (range.end < range.start)
        throw Result(Result::Corrupt);
    m_stream.Seek(range.start);
}

int64_t TZrm1TableReader::BytesLeft() const {
    int64_t left = m_range.end - m_stream.Position();
    if (left < 0)
        throw Result(Result::Corrupt);
    return left;
}

void TZrm1TableReader::ExpectRoomFor(uint64_t count, uint64_t itemBytes) const {
    // Dividing instead of multiplying, so that no count can overflow.
    uint64_t left = uint64_t(BytesLeft());
    if (itemBytes != 0 && count > left / itemBytes)
        throw Result(Result::Corrupt);
}

uint32_t TZrm1TableReader::ShortStringLength() const {
    uint32_t length = m_stream.ReadRequiredByte();
    if (length == 255)
        length = m_stream.ReadUint32BigEndian();
    ExpectRoomFor(length, 1);
    return length;
}

String TZrm1TableReader::ReadShortString() const {
    // The stream reads the string itself, length form checks included; the
    // length is only looked at first, so that a hostile one costs nothing.
    int64_t start = m_stream.Position();
    ShortStringLength();
    m_stream.Seek(start);
    return m_stream.ReadShortUtf8String();
}

void TZrm1TableReader::ExpectOffsetInside(int64_t offset) const {
    if (offset < 0 || offset > m_range.Length())
        throw Result(Result::Corrupt);
}

} // namespace ZandrivelCore
