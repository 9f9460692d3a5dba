/*
 * Decides whether two map objects belong to one feature: type and layer must agree, then a shared
 * non-empty label or else a shared non-empty ref settles it.
 */
#include "mapdata/objects/MapObject.h"

namespace ZandrivelCore {

bool MapObject::SameFeature(const MapObject& other) const {
    if (ObjectType() != other.ObjectType() ||
        GetFeatureInfo().GetFeatureType() != other.GetFeatureInfo().GetFeatureType())
        return false;
    const String* layer = LayerName().get();
    const String* otherLayer = other.LayerName().get();
    // Two null layers agree; a null and a named one do not.
    if (layer != otherLayer && !(layer && otherLayer && layer->Equals(*otherLayer)))
        return false;
    const Text label = Label();
    if (!label.Empty() && label.Equals(other.Label()))
        return true;
    const Text ref = StringAttribute(Text(u"ref"));
    return !ref.Empty() && ref.Equals(other.StringAttribute(Text(u"ref")));
}

} // namespace ZandrivelCore
