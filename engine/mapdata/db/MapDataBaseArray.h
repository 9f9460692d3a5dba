#pragma once

#include <memory>
#include <vector>

namespace ZandrivelCore {

class CMapDataBase;

// The data bases of a map-data set in drawing order. An array is never changed
// once installed: a change builds and installs a new one, so that any thread
// can take the current array under the set's lock and then walk it without one.
using CMapDataBaseArray = std::vector<std::shared_ptr<CMapDataBase>>;

} // namespace ZandrivelCore
