/*
 * Writes a map object out as one line of readable text. DescriptionText fills one TItemList with
 * the fixed properties, to which AddRouteItems adds those of routes, and a second with the string
 * attributes, then joins the two with a semicolon and appends the bitmap size for arrays.
 * Properties that are zero, empty or not set are mostly left out, so a missing item means the
 * default and not an error.
 */
#include "foundation/text/TextConversion.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"

#include <climits>
#include <string>

namespace ZandrivelCore {

namespace {

// Items of one comma-separated list.
class TItemList {
public:
    // Appends name=value, or the value alone for an empty name; nothing for an empty value.
    void Add(const char* name, const MString& value) { Add(String(name), value); }
    // The other overloads end here. Nothing else in the class changes m_count, so Empty relies on
    // AppendCommaSeparated to count the items it appends.
    void Add(const MString& name, const MString& value) { AppendCommaSeparated(m_text, name, value, m_count, INT_MAX); }
    void Add(const char* name, const std::string& value) { Add(String(name), String(value)); }
    // Appends a plain word.
    void Add(const char* word) { Add(String(), String(word)); }

    const String& Joined() const noexcept { return m_text; }
    bool Empty() const noexcept { return m_count == 0; }

private:
    String m_text;
    int m_count = 0;
};

const char* ObjectTypeText(MapObjectType objectType) {
    switch (objectType) {
        case MapObjectType::Point:
            return "point";
        case MapObjectType::Line:
            return "line";
        case MapObjectType::Polygon:
            return "polygon";
        case MapObjectType::Array:
            return "array";
        default:
            return " [invalid object type]";
    }
}

// Indexed by the denied bits: pedestrians 1, cycles 2, motor vehicles 4.
constexpr const char* KAccessTexts[8] = {
    nullptr,
    "no access for pedestrians",
    "no access for cycles",
    "motor vehicle access only",
    "pedestrian and cycle access only",
    "cycle access only",
    "pedestrian access only",
    "no normal access",
};

void AddRouteItems(TItemList& items, FeatureInfo info, bool restrictedTurn) {
    // Zero stands for no known limit and is not printed.
    if (info.SpeedLimit() != 0)
        items.Add("speed limit", std::to_string(info.SpeedLimit()) + " kph");
    if (info.GetRouteStatus() == RouteStatus::Tunnel)
        items.Add("tunnel");
    else if (info.GetRouteStatus() == RouteStatus::Bridge)
        items.Add("bridge");
    if (info.HasRouteFlags(FeatureInfo::KToll))
        items.Add("toll");
    // Roundabout, turn and driving side are given for roads only; the access items below apply to
    // every route.
    if (IsRoadRouteType(info.GetFeatureType())) {
        if (info.HasRouteFlags(FeatureInfo::KRoundabout))
            items.Add("roundabout");
        if (restrictedTurn)
            items.Add("restricted turn");
        // One-way takes the place of the driving side, so a one-way road that also has the
        // drive-on-left flag shows only "one-way".
        if (info.HasRouteFlags(FeatureInfo::KOneWay))
            items.Add("one-way");
        else if (info.HasRouteFlags(FeatureInfo::KDriveOnLeft))
            items.Add("drive on left");
        else
            items.Add("drive on right");
    }
    // Bits 27 to 29 of the word are the denied bits. If 27 and 29 are set the index is 1 + 4 = 5,
    // "cycle access only"; index 0 has no text, so unrestricted routes get no item.
    if (const char* access = KAccessTexts[(info.Word() >> 27) & 7])
        items.Add(access);
    if (info.HasRouteFlags(FeatureInfo::KNoEmergencyVehicles))
        items.Add("no access for emergency vehicles");
    if (info.HasRouteFlags(FeatureInfo::KOtherAccessRules))
        items.Add("other access rules");
}

// The members of a turn restriction, two units each; a last unit without a
// partner is no member.
String TurnRestrictionMembers(const MString& value) {
    TItemList members;
    for (size_t i = 0; i + 1 < value.Length(); i += 2) {
        // The lowest bit of both units is dropped and the remaining 15 bits of each are joined
        // into a 30-bit number: bits 0 and 1 give the role, bit 2 "positive", the rest the id.
        // Units 0x0003 and 0x0015 give 32768 + 10 = 32778, which reads as id 4097 with role "to".
        const uint32_t v = (uint32_t(value[i]) & 0xFFFE) << 14 | uint32_t(value[i + 1]) >> 1;
        const char* role = (v & 1) ? "via" : (v & 2) ? "to" : "from";
        members.Add("id", std::to_string(v >> 3) + " role=" + role + ((v & 4) ? " positive" : ""));
    }
    String list(u"[");
    list.Append(members.Joined());
    list.AppendChar(u']');
    return list;
}

} // namespace

String MapObject::FeatureTypeName() const {
    return String(ZandrivelCore::FeatureTypeName(GetFeatureInfo().GetFeatureType()));
}

std::string MapObject::DescriptionText() const {
    const FeatureInfo info = GetFeatureInfo();
    TItemList items;
    items.Add("id", std::to_string(Identifier()));
    items.Add(String(), Label());
    if (LayerName())
        items.Add("layer", *LayerName());
    items.Add("object type", String(ObjectTypeText(ObjectType())));
    items.Add("feature type", FeatureTypeName());
    if (info.SubType() != 0)
        items.Add("sub-type", std::to_string(info.SubType()));
    if (info.Level() != 0)
        items.Add("level", std::to_string(info.Level()));
    if (info.IsRoute())
        AddRouteItems(items, info, !StringAttribute(Text(u"_R")).Empty());

    TItemList attributes;
    size_t position = 0;
    Text name, value;
    // Steps over the first attribute, so that the loop starts with the second; the label is
    // already among the items above.
    NextStringAttribute(position, name, value);
    while (NextStringAttribute(position, name, value)) {
        // The value of "_R" is packed numbers, not text, so it is decoded before it is listed.
        if (name.Equals("_R") && !value.Empty())
            attributes.Add(name, TurnRestrictionMembers(value));
        else
            attributes.Add(name, value);
    }

    String text = items.Joined();
    // Without this test an object with no further attributes would end in a bare semicolon.
    if (!attributes.Empty()) {
        text.Append(std::string_view("; "));
        text.Append(attributes.Joined());
    }
    // Array data can be absent even for an array object; the size is then omitted.
    if (const Bitmap* array = ObjectType() == MapObjectType::Array ? ArrayData() : nullptr)
        text.Append(std::string_view("; bitmap width=" + std::to_string(array->Width()) +
                                     ", height=" + std::to_string(array->Height())));
    return text.ToUtf8();
}

} // namespace ZandrivelCore
