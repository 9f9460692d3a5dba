#pragma once

#include "mapdata/find/MapObjectGroup.h"
#include "mapdata/objects/MapObject.h"

#include <vector>

namespace ZandrivelCore {

class Framework;
struct FindParam;

// The found objects under the names they are shown by (their complete
// address in its short form, else the attribute that matched the find's
// text, else the label, else the feature type in braces),
// objects of one name in one group in the order found, the groups ordered by
// the ranking key of their first object. The framework is the one the find
// ran on. Replaces the groups' contents.
void GroupFoundObjects(Framework& framework, std::vector<MapObjectGroup>& groups, MapObjectList found,
                       const FindParam& param);

} // namespace ZandrivelCore
