#include "api/find/internal/GroupFoundObjects.h"

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "foundation/text/StringCompare.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/FindTextMatch.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// The name the matching attribute gives: its value for the label, else
// "[name=value]"; empty when nothing matches or there is no text.
String MatchName(const MapObject& object, const FindParam& param) {
    if (param.text.Empty())
        return String();
    FindTextMatch match;
    object.MatchFindText(match, param.text, param.flags, &param.attributes, true);
    if (!match.found)
        return String();
    if (match.attributeName.Empty())
        return match.attributeValue;
    String name("[");
    name.Append(match.attributeName);
    name.AppendChar(u'=');
    name.Append(match.attributeValue);
    name.AppendChar(u']');
    return name;
}

// The one place that decides what a found object is called in the list; the
// framework is the one the find ran on. A complete address comes first, so
// that the pieces of one building or street found apart share a line.
String GroupName(Framework& framework, const MapObject& object, const FindParam& param) {
    Address address;
    if (framework.GetAddressDetailed(address, object) == Result::Success) {
        String name = address.ToStringWithPosition(false, nullptr);
        if (!name.Empty())
            return name;
    }
    String name = MatchName(object, param);
    if (name.Empty())
        name = String(object.Label());
    if (name.Empty()) {
        name = String("{");
        name.Append(object.FeatureTypeName());
        name.AppendChar(u'}');
    }
    return name;
}

int64_t FirstKey(const MapObjectGroup& group) { return group.objects.front()->Indices(); }

} // namespace

void GroupFoundObjects(Framework& framework, std::vector<MapObjectGroup>& groups, MapObjectList found,
                       const FindParam& param) {
    std::vector<MapObjectGroup> named;
    named.reserve(found.size());
    for (std::unique_ptr<MapObject>& object : found) {
        if (!object)
            continue;
        MapObjectGroup group;
        group.name = GroupName(framework, *object, param);
        group.objects.push_back(std::move(object));
        named.push_back(std::move(group));
    }
    // Stable, so that objects of one name and one key stay in the order found.
    std::stable_sort(named.begin(), named.end(), [](const MapObjectGroup& a, const MapObjectGroup& b) {
        const int order = CompareText(a.name, b.name);
        return order != 0 ? order < 0 : FirstKey(a) < FirstKey(b);
    });
    std::vector<MapObjectGroup> merged;
    for (MapObjectGroup& group : named) {
        if (!merged.empty() && merged.back().name.Equals(group.name)) {
            for (std::unique_ptr<MapObject>& object : group.objects)
                merged.back().objects.push_back(std::move(object));
            continue;
        }
        merged.push_back(std::move(group));
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const MapObjectGroup& a, const MapObjectGroup& b) { return FirstKey(a) < FirstKey(b); });
    groups = std::move(merged);
}

} // namespace ZandrivelCore
