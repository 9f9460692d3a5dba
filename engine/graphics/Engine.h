#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "geometry/Envelope.h"
#include "graphics/ScanLineRasterizer.h"

namespace ZandrivelCore {

class FileBufferCache;

// The engine object shared (by shared pointer) by every graphics context, font
// and icon made on it. It carries the drawing scratch state that must not be
// allocated per call (the scan converter with its cell pool and the buffer
// strokes are outlined into) and the block cache that all map and font files
// of the engine share. The drawing state is not locked: drawing calls on
// objects sharing one engine must not overlap.
class CEngine {
public:
    // Bytes of the scan converter's cell pool.
    static constexpr size_t KCellPoolBytes = 65536;

    // Blocks of the shared file cache.
    static constexpr uint64_t KFileCacheBlocks = 1024;

    // Makes the cell pool, the scan converter over it, the stroke buffer and the file cache.
    CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;
    ~CEngine();

    // The scan converter every fill, mark and path test of this engine uses.
    CScanLineRasterizer& Rasterizer() noexcept { return m_rasterizer; }
    // The buffer strokes are outlined into before they are filled.
    CEnvelope& StrokeOutline() noexcept { return m_strokeOutline; }
    // The block cache every buffered map and font file of this engine reads through.
    const std::shared_ptr<FileBufferCache>& FileCache() const noexcept { return m_fileCache; }

private:
    // uint64_t elements keep the pool aligned for the cell records.
    std::unique_ptr<uint64_t[]> m_cellPool;
    CScanLineRasterizer m_rasterizer;
    CEnvelope m_strokeOutline;
    std::shared_ptr<FileBufferCache> m_fileCache;
};

}  // namespace ZandrivelCore
