#pragma once

#include "datasources/zrm1objects/Type1MapObject.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class Palette;

// How the samples of an array record are stored.
enum class Type1ArrayKind : uint32_t {
    Raw = 0,
    // zlib data of byte differences: each byte adds to the running sum.
    CompressedDeltas = 1,
    RawWithPalette = 2,
    CompressedWithPalette = 3,
};

// A grid of samples (terrain heights, coloured rasters) read from an array
// record; always a heap object. Its outline is the record's box. The samples
// are exposed only when they make a usable grid: one or two bytes a sample,
// at least one row and column, and a box with area; otherwise the bytes are
// read (and checked) but the array has no data and no transform.
class CType1Array final : public CType1MapObject {
public:
    // An empty array of the layer, holding the map's projection.
    CType1Array(std::shared_ptr<const String> layerName, std::shared_ptr<const Projection> projection);
    ~CType1Array() override;

    size_t ContourCount() const override { return 1; }
    // The box as a closed contour: (min x, min y), (min x, max y), (max x, max y), (max x, min y).
    ContourView Contour(size_t) const override { return m_outlineContour.Contour(0); }
    WritableContourView WritableContour(size_t) override { return WritableContourView(m_outlineContour); }
    // Alpha8 or Alpha16 samples (Palette8 for one byte with a palette), the
    // rows in stored order; null when the grid is not usable.
    const Bitmap* ArrayData() const override { return m_hasGrid ? &m_samples : nullptr; }
    // From cell (column, row) to map units; null when the grid is not usable.
    const AffineTransform* ArrayTransform() const override { return m_hasGrid ? &m_transform : nullptr; }
    // Reads the array block. Result::Unimplemented for a kind above 3;
    // Result::Corrupt for a palette index not below the count, dimensions
    // that do not match the data, or compressed data that does not inflate to
    // exactly the grid; Result::IoError when the record holds less data than
    // stated; Result::NoMemory when zlib runs out of memory.
    void ReadGeometry(CType1ObjectReader& reader) override;

    Type1ArrayKind Kind() const noexcept { return m_kind; }
    int32_t BytesPerSample() const noexcept { return m_bytesPerSample; }
    int32_t Columns() const noexcept { return m_columns; }
    int32_t Rows() const noexcept { return m_rows; }
    // The samples of a grid that is not usable; empty for a usable one, whose
    // samples are in ArrayData.
    const std::vector<uint8_t>& UnusedSamples() const noexcept { return m_unusedSamples; }

private:
    void ReadSamples(CType1ObjectReader& reader, uint8_t* out, uint64_t gridBytes, uint32_t dataLength);

    ZandrivelCore::Point m_outline[4];
    SimpleContourData m_outlineContour;
    Type1ArrayKind m_kind = Type1ArrayKind::Raw;
    int32_t m_bytesPerSample = 0;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::shared_ptr<const Palette> m_palette;
    bool m_hasGrid = false;
    Bitmap m_samples;
    std::vector<uint8_t> m_unusedSamples;
    AffineTransform m_transform;
};

} // namespace ZandrivelCore
