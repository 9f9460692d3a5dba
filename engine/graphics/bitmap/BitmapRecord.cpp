/*
 * Stores a bitmap as a stream record and builds one back from it. Both directions keep the same
 * field order: type, width, height, row bytes, pixels, entry count, entries. Reading checks the
 * sizes against limits, and against the bytes left where the stream knows them, before it takes
 * memory for them. Failures come out as a result code, and a failed read yields a default bitmap.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "graphics/bitmap/Bitmap.h"

#include <limits>
#include <optional>

namespace ZandrivelCore {

namespace {

constexpr uint32_t PaletteEntryBytes = 4;

// A longer value is cut to its low 32 bits: 2^32 + 5 reads as 5.
uint32_t ReadLow32(InputStream& stream) { return uint32_t(stream.ReadVarUint64()); }

int32_t ReadDimension(InputStream& stream) {
    uint32_t value = ReadLow32(stream);
    // Larger values would turn negative in the cast below.
    if (value > uint32_t(std::numeric_limits<int32_t>::max()))
        throw Result(Result::Corrupt);
    return int32_t(value);
}

std::shared_ptr<Palette> ReadPalette(InputStream& stream) {
    uint32_t count = ReadLow32(stream);
    if (count == 0)
        return nullptr;
    // The product is taken in 64 bits, since 2^30 entries of 4 bytes would wrap to 0 in 32. When
    // the length is unknown nothing is reserved, so a large count takes memory only as entries
    // arrive.
    std::optional<uint64_t> left = stream.BytesLeft();
    if (left && uint64_t(count) * PaletteEntryBytes > *left)
        throw Result(Result::Corrupt);
    std::vector<Color> colors;
    if (left)
        colors.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        colors.push_back(Color(stream.ReadUint32BigEndian()));
    return Palette::Create(std::move(colors));
}

} // namespace

uint32_t Bitmap::Serialize(OutputStream& stream) const noexcept {
    return ResultOf([&] {
        stream.WriteVarUint(uint32_t(m_type));
        stream.WriteVarUint(uint32_t(m_width));
        stream.WriteVarUint(uint32_t(m_height));
        stream.WriteVarUint(m_rowBytes);
        // No pixel length is written: the reader expects exactly row bytes times height.
        if (!m_storage.empty())
            stream.Write(m_storage.data(), m_storage.size());
        // A missing and an empty palette both write 0, which reads back as no palette.
        size_t count = m_palette ? m_palette->Size() : 0;
        stream.WriteVarUint(count);
        for (size_t i = 0; i < count; ++i)
            stream.WriteUint32BigEndian(m_palette->Entry(i).Word());
    });
}

Bitmap Bitmap::ReadRecord(InputStream& stream) {
    uint32_t type = ReadLow32(stream);
    int32_t width = ReadDimension(stream);
    int32_t height = ReadDimension(stream);
    uint32_t rowBytes = ReadLow32(stream);
    // Drawing trusts the type, the row bytes and the storage size, so a record
    // that could make them disagree is refused before anything is allocated.
    if (!IsKnownBitmapType(type) || rowBytes < MinimumRowBytes(BitmapType(type), width))
        throw Result(Result::Corrupt);
    // Cannot overflow, as the factors stay below 2^32 and 2^31.
    uint64_t pixelBytes = uint64_t(rowBytes) * uint64_t(height);
    if (pixelBytes > MaxRecordPixelBytes)
        throw Result(Result::Corrupt);
    std::optional<uint64_t> left = stream.BytesLeft();
    if (left && pixelBytes > *left)
        throw Result(Result::Corrupt);

    Bitmap bitmap(BitmapType(type), width, height, rowBytes);
    if (pixelBytes > 0 && stream.ReadBytes(bitmap.Pixels(), size_t(pixelBytes)) != pixelBytes)
        throw Result(Result::Corrupt);
    bitmap.m_palette = ReadPalette(stream);
    return bitmap;
}

Bitmap Bitmap::Read(InputStream& stream, uint32_t& code) noexcept {
    code = Result::Success;
    Bitmap bitmap;
    code = ResultOf([&] { bitmap = ReadRecord(stream); });
    if (code != Result::Success)
        bitmap = Bitmap();
    return bitmap;
}

} // namespace ZandrivelCore
