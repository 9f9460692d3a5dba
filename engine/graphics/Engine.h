#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "geometry/Envelope.h"
#include "graphics/ScanLineRasterizer.h"

namespace ZandrivelCore {

// The engine object shared (by shared pointer) by every graphics context, font
// and icon made on it. It carries the drawing scratch state that must not be
// allocated per call: the scan converter with its cell pool and the buffer
// strokes are outlined into. Nothing here is locked: drawing calls on objects
// sharing one engine must not overlap.
class CEngine {
public:
    // Bytes of the scan converter's cell pool.
    static constexpr size_t KCellPoolBytes = 65536;

    // Makes the cell pool, the scan converter over it and the stroke buffer.
    CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;
    ~CEngine();

    // The scan converter every fill, mark and path test of this engine uses.
    CScanLineRasterizer& Rasterizer() noexcept { return m_rasterizer; }
    // The buffer strokes are outlined into before they are filled.
    CEnvelope& StrokeOutline() noexcept { return m_strokeOutline; }

private:
    // uint64_t elements keep the pool aligned for the cell records.
    std::unique_ptr<uint64_t[]> m_cellPool;
    CScanLineRasterizer m_rasterizer;
    CEnvelope m_strokeOutline;
};

}  // namespace ZandrivelCore
