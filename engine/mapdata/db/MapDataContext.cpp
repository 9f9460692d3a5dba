/*
 * Query takes no arguments, so the request must be stored before it runs.
 */
#include "mapdata/db/MapDataContext.h"

namespace ZandrivelCore {

bool CMapDataContext::Start(const TLayerRequest& request) {
    m_request = request;
    return Query();
}

} // namespace ZandrivelCore
