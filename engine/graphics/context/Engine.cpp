#include "graphics/context/Engine.h"

#include "foundation/io/FileBufferCache.h"
#include "graphics/internal/ScanLineRasterizer.h"

namespace ZandrivelCore {

CEngine::CEngine()
    : m_cellPool(new uint64_t[KCellPoolBytes / sizeof(uint64_t)]),
      m_rasterizer(std::make_unique<CScanLineRasterizer>(m_cellPool.get(), KCellPoolBytes)),
      m_fileCache(std::make_shared<FileBufferCache>(KFileCacheBlocks)) {}

CEngine::~CEngine() = default;

} // namespace ZandrivelCore
