/*
 * Allocates the cell pool first, because the scan converter is constructed over its memory.
 */
#include "graphics/Engine.h"

namespace ZandrivelCore {

CEngine::CEngine()
    : m_cellPool(new uint64_t[KCellPoolBytes / sizeof(uint64_t)]),
      m_rasterizer(m_cellPool.get(), KCellPoolBytes) {}

CEngine::~CEngine() = default;

}  // namespace ZandrivelCore
