/*
 * Reads a grid of samples from an array record, stored raw or zlib-compressed and with or without
 * a palette. ReadGeometry takes the sizes first and checks them against each other and against the
 * record, so that a damaged record is refused before memory is allocated for its grid. It then
 * picks the destination, a bitmap for a usable grid or a plain byte vector for others, and
 * ReadSamples fills it. Both destinations receive the same number of bytes, gridBytes.
 */
#include "datasources/zrm1objects/Type1Array.h"

#include "datasources/zrm1objects/Type1ObjectReader.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Palette.h"

#include <zlib.h>

namespace ZandrivelCore {

namespace {

// The palette index, counted in the data length of the palette kinds.
constexpr uint32_t KPaletteIndexBytes = 4;
// zlib's deflate never compresses better than 1032 to 1, so a grid larger
// than this cannot come from the stored bytes; it is refused before anything
// is allocated for it (the extra bytes cover the stream's header and check).
constexpr uint64_t KMaxInflationRatio = 1032;
constexpr uint64_t KZlibOverhead = 64;

bool HasPalette(Type1ArrayKind kind) noexcept {
    return kind == Type1ArrayKind::RawWithPalette || kind == Type1ArrayKind::CompressedWithPalette;
}

bool IsCompressed(Type1ArrayKind kind) noexcept {
    return kind == Type1ArrayKind::CompressedDeltas || kind == Type1ArrayKind::CompressedWithPalette;
}

// Bytes per sample times columns times rows; Result::Corrupt beyond 64 bits,
// which no stored data can match.
uint64_t GridBytes(int32_t bytesPerSample, int32_t columns, int32_t rows) {
    // The caller must have refused negative values, since the conversion to uint64_t would turn
    // them into huge ones.
    uint64_t product = 0;
    if (__builtin_mul_overflow(uint64_t(bytesPerSample), uint64_t(columns), &product) ||
        __builtin_mul_overflow(product, uint64_t(rows), &product))
        throw Result(Result::Corrupt);
    return product;
}

BitmapType SampleType(int32_t bytesPerSample, bool withPalette) noexcept {
    // The width is tested first, so two-byte samples become Alpha16 even when the record names a
    // palette.
    if (bytesPerSample == 2)
        return BitmapType::Alpha16;
    return withPalette ? BitmapType::Palette8 : BitmapType::Alpha8;
}

void Inflate(const uint8_t* data, uint32_t length, uint8_t* out, uint64_t outLength) {
    // On entry this is the room in out, on return the number of bytes written.
    uLongf produced = uLongf(outLength);
    const int status = uncompress(out, &produced, data, uLong(length));
    if (status == Z_MEM_ERROR)
        throw Result(Result::NoMemory);
    // Data that inflates to less than the grid still returns Z_OK, so the produced length has to
    // be compared as well.
    if (status != Z_OK || produced != outLength)
        throw Result(Result::Corrupt);
}

} // namespace

CType1Array::CType1Array(std::shared_ptr<const String> layerName, std::shared_ptr<const Projection> projection)
    : CType1MapObject(std::move(layerName), MapObjectType::Array, std::move(projection)) {}

CType1Array::~CType1Array() = default;

// The block holds the kind, data length, bytes per sample, columns and rows, then a palette index
// for the palette kinds, then the data. The reads must keep this order.
void CType1Array::ReadGeometry(CType1ObjectReader& reader) {
    InputStream& stream = reader.Stream();
    const uint32_t kind = stream.ReadUint32BigEndian();
    if (kind > uint32_t(Type1ArrayKind::CompressedWithPalette))
        throw Result(Result::Unimplemented);
    m_kind = Type1ArrayKind(kind);
    uint32_t dataLength = stream.ReadUint32BigEndian();

    const Rect& box = reader.RecordBox();
    m_outline[0] = {box.minX, box.minY};
    m_outline[1] = {box.minX, box.maxY};
    m_outline[2] = {box.maxX, box.maxY};
    m_outline[3] = {box.maxX, box.minY};
    m_outlineContour = SimpleContourData(m_outline, 4, true);

    m_bytesPerSample = int32_t(stream.ReadUint32BigEndian());
    m_columns = int32_t(stream.ReadUint32BigEndian());
    m_rows = int32_t(stream.ReadUint32BigEndian());
    if (HasPalette(m_kind)) {
        m_palette = reader.PaletteAt(stream.ReadUint32BigEndian());
        if (dataLength < KPaletteIndexBytes)
            throw Result(Result::Corrupt);
        // From here on dataLength counts sample data only: a raw grid of 10 by 10 one-byte samples
        // with a palette states 104 and leaves 100.
        dataLength -= KPaletteIndexBytes;
    }
    // Zero columns or rows and samples wider than two bytes pass here; they only make the grid
    // unusable further down.
    if (m_bytesPerSample < 1 || m_columns < 0 || m_rows < 0)
        throw Result(Result::Corrupt);
    const uint64_t gridBytes = GridBytes(m_bytesPerSample, m_columns, m_rows);
    if (!IsCompressed(m_kind) && gridBytes != dataLength)
        throw Result(Result::Corrupt);
    // Ten compressed bytes allow a grid of at most 10384 bytes, which is 1032 times 10 plus 64.
    if (IsCompressed(m_kind) && gridBytes > KMaxInflationRatio * dataLength + KZlibOverhead)
        throw Result(Result::Corrupt);
    if (int64_t(dataLength) > reader.RecordBytesLeft())
        throw Result(Result::IoError);

    // These conditions also keep the transform's divisions away from zero and its scales positive.
    m_hasGrid = (m_bytesPerSample == 1 || m_bytesPerSample == 2) && m_columns >= 1 && m_rows >= 1 && box.Width() > 0 &&
                box.Height() > 0;
    uint8_t* out = nullptr;
    if (m_hasGrid) {
        std::shared_ptr<Palette> palette;
        // The bitmap's palette is its own copy: the map's palettes are shared
        // between threads and must not be changed through a bitmap.
        if (m_palette)
            palette = Palette::Create(m_palette->Colors());
        // The row length has no padding, because ReadSamples writes the whole grid as one run of
        // gridBytes bytes.
        m_samples = Bitmap(SampleType(m_bytesPerSample, m_palette != nullptr), m_columns, m_rows,
                           uint32_t(m_columns) * uint32_t(m_bytesPerSample), std::move(palette));
        out = m_samples.Pixels();
        // Scales a cell to its share of the box: with a box 1000 units wide and 100 columns,
        // column 3 starts 30 units right of minX. Row 0 starts at minY.
        m_transform =
            AffineTransform(double(box.Width()) / m_columns, 0, 0, double(box.Height()) / m_rows, box.minX, box.minY);
    } else {
        // The samples are still read and inflated, so damaged data is reported for an unusable
        // grid too.
        m_unusedSamples.resize(size_t(gridBytes));
        out = m_unusedSamples.data();
    }
    ReadSamples(reader, out, gridBytes, dataLength);
}

void CType1Array::ReadSamples(CType1ObjectReader& reader, uint8_t* out, uint64_t gridBytes, uint32_t dataLength) {
    InputStream& stream = reader.Stream();
    // Raw data goes straight to its destination; the caller has made sure that dataLength equals
    // gridBytes.
    if (!IsCompressed(m_kind)) {
        if (stream.ReadBytes(out, dataLength) != dataLength)
            throw Result(Result::IoError);
        return;
    }
    // Compressed bytes need a buffer apart from the destination, and the reader lends its scratch
    // space for that.
    const uint8_t* data = reader.Scratch(dataLength);
    if (stream.ReadBytes(reader.Scratch(dataLength), dataLength) != dataLength)
        throw Result(Result::IoError);
    Inflate(data, dataLength, out, gridBytes);
    if (m_kind == Type1ArrayKind::CompressedDeltas) {
        // Undoes the differences in place, front to back. The sum wraps at 256 and runs on across
        // rows, so stored bytes 5, 1, 255 become 5, 6, 5. It works on single bytes, also when a
        // sample has two.
        uint8_t sum = 0;
        for (uint64_t i = 0; i < gridBytes; ++i)
            out[i] = sum = uint8_t(sum + out[i]);
    }
}

} // namespace ZandrivelCore
