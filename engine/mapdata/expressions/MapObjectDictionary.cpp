/*
 * Answers the variables of an expression from one map object, or from the separate fields of a
 * record. Lookup by index covers a few frequent variables; lookup by name sends "@" names to the
 * reserved table and the rest to the attributes. Size, area and length are computed on first
 * request and then kept in the dictionary, so a lookup can change it, and threads must not share
 * one unless these values are already settled. An unknown "@" name throws, while a missing
 * attribute only returns false.
 */
#include "mapdata/expressions/MapObjectDictionary.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/expressions/NumericText.h"
#include "mapdata/objects/FeatureTypes.h"

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace ZandrivelCore {

namespace {

// The reserved variables, the names after "@".
enum class TReserved {
    ObjectType,
    FeatureType,
    SubType,
    Size,
    Area,
    Length,
    Layer,
    Identifier,
    FeatureTypeName,
    Level,
    Bridge,
    Tunnel,
    SpeedLimit,
    OneWay,
    OneWayForward,
    OneWayBackward,
    DriveOnLeft,
    DriveOnRight,
    Roundabout,
    Toll,
    Gradient,
    Private,
    PedestrianAccess,
    CycleAccess,
    MotorVehicleAccess,
    EmergencyVehicleAccess,
    OtherAccess,
    WrongWay,
};

struct TReservedName {
    std::u16string_view name;
    TReserved variable;
};

// Searched from the top for an exact match, including upper and lower case. The "@" is already
// removed, so the empty first entry is what a lone "@" finds. A variable that needs more than a
// flag also needs its own case in Reserved.
const TReservedName KReservedNames[] = {
    {u"", TReserved::ObjectType},
    {u"type", TReserved::ObjectType},
    {u"feature_type", TReserved::FeatureType},
    {u"sub_type", TReserved::SubType},
    {u"size", TReserved::Size},
    {u"area", TReserved::Area},
    {u"length", TReserved::Length},
    {u"layer", TReserved::Layer},
    {u"id", TReserved::Identifier},
    {u"feature_type_name", TReserved::FeatureTypeName},
    {u"level", TReserved::Level},
    {u"bridge", TReserved::Bridge},
    {u"tunnel", TReserved::Tunnel},
    {u"speed_limit", TReserved::SpeedLimit},
    {u"one_way", TReserved::OneWay},
    {u"one_way_forward", TReserved::OneWayForward},
    {u"one_way_backward", TReserved::OneWayBackward},
    {u"drive_on_left", TReserved::DriveOnLeft},
    {u"drive_on_right", TReserved::DriveOnRight},
    {u"roundabout", TReserved::Roundabout},
    {u"toll", TReserved::Toll},
    {u"gradient", TReserved::Gradient},
    {u"private", TReserved::Private},
    {u"pedestrian_access", TReserved::PedestrianAccess},
    {u"cycle_access", TReserved::CycleAccess},
    {u"motor_vehicle_access", TReserved::MotorVehicleAccess},
    {u"emergency_vehicle_access", TReserved::EmergencyVehicleAccess},
    {u"other_access", TReserved::OtherAccess},
    {u"wrong_way", TReserved::WrongWay},
};

// All three must be set for "@private"; a route closed only to motor vehicles is not private.
constexpr uint32_t KPrivateBits = FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles | FeatureInfo::KNoMotorVehicles;

// Map units are 1/32 of a projected unit.
constexpr double KMapUnitsPerUnit = 32;

// The flag variables: true or false for the word; the route-only ones are
// false for a non-route.
bool Flag(TReserved variable, FeatureInfo info) noexcept {
    const uint32_t word = info.Word();
    const bool route = info.IsRoute();
    switch (variable) {
        case TReserved::Bridge:
            return info.GetRouteStatus() == RouteStatus::Bridge;
        case TReserved::Tunnel:
            return info.GetRouteStatus() == RouteStatus::Tunnel;
        case TReserved::OneWay:
            return route && (word & FeatureInfo::KOneWay);
        case TReserved::OneWayForward:
            // Forward means that KOneWay is the only direction bit set; backward, below, needs all
            // the direction bits.
            return route && (word & FeatureInfo::KOneWayDirectionBits) == FeatureInfo::KOneWay;
        case TReserved::OneWayBackward:
            return route && (word & FeatureInfo::KOneWayDirectionBits) == FeatureInfo::KOneWayDirectionBits;
        case TReserved::DriveOnLeft:
            return route && (word & FeatureInfo::KDriveOnLeft);
        case TReserved::DriveOnRight:
            // Negated as a whole, so a non-route counts as driving on the right. The access
            // variables below work the same way, apart from OtherAccess: a non-route is open to
            // everyone.
            return !(route && (word & FeatureInfo::KDriveOnLeft));
        case TReserved::Roundabout:
            return route && (word & FeatureInfo::KRoundabout);
        case TReserved::Toll:
            return route && (word & FeatureInfo::KToll);
        case TReserved::Private:
            return route && (word & KPrivateBits) == KPrivateBits;
        case TReserved::PedestrianAccess:
            return !(route && (word & FeatureInfo::KNoPedestrians));
        case TReserved::CycleAccess:
            return !(route && (word & FeatureInfo::KNoCycles));
        case TReserved::MotorVehicleAccess:
            return !(route && (word & FeatureInfo::KNoMotorVehicles));
        case TReserved::EmergencyVehicleAccess:
            return !(route && (word & FeatureInfo::KNoEmergencyVehicles));
        case TReserved::OtherAccess:
            return route && (word & FeatureInfo::KOtherAccessRules);
        case TReserved::WrongWay:
            // Tests the backward bit alone, without asking for KOneWay as OneWayBackward does.
            return route && (word & FeatureInfo::KOneWayBackward);
        default:
            return false;
    }
}

// A subscript's text as a zero-terminated set, or null when the argument is
// absent or not a string.
const char16_t* CharacterSet(const TExpressionValue* arguments, size_t argumentCount, size_t index,
                             std::u16string& storage) {
    if (index >= argumentCount || !arguments[index].IsString())
        return nullptr;
    // Copied because a text view need not end in a zero. The returned pointer points into storage,
    // which the caller must keep alive and unchanged while using the set.
    storage.assign(arguments[index].TextView().View());
    return storage.c_str();
}

} // namespace

// Keeps pointers to the object, bounds, label attribute name and projection, so these must outlive
// the dictionary. An object without a layer gets an empty layer name. The size of a point counts
// as known from the start, so its bounds are never measured.
CMapObjectDictionary::CMapObjectDictionary(const MapObject& object, const Rect* bounds,
                                           const MString* labelAttributeName, const Projection* projection)
    : m_identifier(object.Identifier()), m_objectType(object.ObjectType()),
      m_layerName(object.LayerName() ? Text(*object.LayerName()) : Text()), m_featureInfo(object.GetFeatureInfo()),
      m_stringAttributes(object.StringAttributes()), m_object(&object), m_bounds(bounds), m_projection(projection),
      m_labelAttributeName(labelAttributeName), m_sizeKnown(object.ObjectType() == MapObjectType::Point) {}

// Leaves the object unset: the size then depends on the bounds alone, and asking for area or
// length throws.
CMapObjectDictionary::CMapObjectDictionary(uint64_t identifier, MapObjectType objectType, const MString& layerName,
                                           FeatureInfo featureInfo, const MString& stringAttributes, const Rect* bounds)
    : m_identifier(identifier), m_objectType(objectType), m_layerName(layerName), m_featureInfo(featureInfo),
      m_stringAttributes(stringAttributes), m_bounds(bounds), m_sizeKnown(objectType == MapObjectType::Point) {}

// Subscripts are ignored here. The index is the number that MapDataCondition stored in the
// instruction; an index not listed returns false rather than throwing.
bool CMapObjectDictionary::VariableByIndex(int32_t index, TExpressionValue& value, const TExpressionValue*, size_t) {
    switch (MapObjectVariable(index)) {
        case MapObjectVariable::ObjectType:
            value.SetNumber(double(int32_t(m_objectType)));
            return true;
        case MapObjectVariable::FeatureType:
            value.SetNumber(m_featureInfo.GetFeatureType());
            return true;
        case MapObjectVariable::SubType:
            value.SetNumber(m_featureInfo.SubType());
            return true;
        case MapObjectVariable::Size:
            value.SetNumber(Size());
            return true;
        default:
            return false;
    }
}

bool CMapObjectDictionary::VariableByName(const MString& name, TExpressionValue& value,
                                          const TExpressionValue* arguments, size_t argumentCount) {
    if (name.Empty())
        return false;
    // The "$" forces an attribute lookup: "$@type" reads an attribute called "@type", and "$"
    // alone passes the empty name, which stands for the label attribute.
    if (name[0] == u'$')
        return Attribute(Text(name.Data() + 1, name.Length() - 1), value, arguments, argumentCount);
    // Subscripts are dropped for reserved names, which have no fields to choose from.
    if (name[0] == u'@')
        return Reserved(Text(name.Data() + 1, name.Length() - 1), value);
    return Attribute(name, value, arguments, argumentCount);
}

bool CMapObjectDictionary::Reserved(const MString& name, TExpressionValue& value) {
    const TReservedName* found = nullptr;
    for (const TReservedName& entry : KReservedNames) {
        if (entry.name == name.View()) {
            found = &entry;
            break;
        }
    }
    // Conditions are compiled against a sample dictionary, so this is also what rejects a misspelt
    // "@" name at that point.
    if (!found)
        throw Result(Result::VariableNotAllowed);
    const FeatureInfo info = m_featureInfo;
    switch (found->variable) {
        case TReserved::ObjectType:
            value.SetNumber(double(int32_t(m_objectType)));
            break;
        case TReserved::FeatureType:
            value.SetNumber(info.GetFeatureType());
            break;
        case TReserved::SubType:
            value.SetNumber(info.SubType());
            break;
        case TReserved::Size:
            value.SetNumber(Size());
            break;
        case TReserved::Area:
            value.SetNumber(Area());
            break;
        case TReserved::Length:
            value.SetNumber(Length());
            break;
        case TReserved::Layer:
            // The value only views the layer name, so it must not outlive the text behind it.
            value.SetText(m_layerName);
            break;
        case TReserved::Identifier:
            // A double holds whole numbers exactly only up to 2^53, so larger identifiers may be
            // rounded.
            value.SetNumber(double(m_identifier));
            break;
        case TReserved::FeatureTypeName:
            // The string is made here, so the value has to own it; a plain view would dangle after
            // this call.
            value.SetOwnedText(std::make_shared<const String>(FeatureTypeName(info.GetFeatureType())));
            break;
        case TReserved::Level:
            value.SetNumber(info.Level());
            break;
        case TReserved::SpeedLimit:
            value.SetNumber(info.SpeedLimit());
            break;
        case TReserved::Gradient:
            value.SetNumber(double(uint32_t(info.GetGradient())));
            break;
        default:
            // Everything without a case above is a flag and becomes the number 1 or 0, as there is
            // no boolean kind.
            value.SetNumber(Flag(found->variable, info) ? 1 : 0);
            break;
    }
    return true;
}

bool CMapObjectDictionary::Attribute(const MString& name, TExpressionValue& value, const TExpressionValue* arguments,
                                     size_t argumentCount) const {
    // These names are answered from the feature info before the attributes are looked at, so a
    // string attribute of the same name cannot be reached. They work even when the object has no
    // attributes.
    if (name.View() == u"OsmType" || name.View() == u"FeatureType") {
        value.SetNumber(m_featureInfo.GetFeatureType());
        return true;
    }
    if (name.View() == u"Type") {
        value.SetNumber(m_featureInfo.SubType());
        return true;
    }
    if (m_stringAttributes.Empty())
        return false;
    Text text;
    // The empty name means the attribute chosen for the label. If none was chosen or its text is
    // empty, the lookup below tries the empty name itself.
    if (name.Empty() && m_labelAttributeName)
        text = m_stringAttributes.Attribute(*m_labelAttributeName);
    if (text.Empty())
        text = m_stringAttributes.Attribute(name);
    // An attribute with an empty text is treated the same as a missing one.
    if (text.Empty())
        return false;
    if (argumentCount == 0) {
        value.SetText(text);
        return true;
    }
    // The first subscript picks a field of the text; the optional second and third give the
    // separator sets for Field. A subscript that is absent or not a string passes null.
    const int32_t index = IntegerOperand(arguments[0].Number());
    std::u16string separators;
    std::u16string singles;
    const char16_t* separatorSet = CharacterSet(arguments, argumentCount, 1, separators);
    const char16_t* singleSet = CharacterSet(arguments, argumentCount, 2, singles);
    // A negative index is caught before the cast, which would turn it into a huge position. The
    // variable still exists then, so the result is the empty text and true, not false.
    value.SetText(index < 0 ? Text() : text.Field(size_t(index), separatorSet, singleSet));
    return true;
}

double CMapObjectDictionary::Size() {
    if (!m_sizeKnown) {
        // Bounds from the caller win over the object's own box; with neither, a default Rect is
        // measured.
        const Rect box = m_bounds ? *m_bounds : m_object ? m_object->BoundingBox() : Rect();
        const double width = double(box.Width());
        const double height = double(box.Height());
        // The size is the diagonal of the box. A box of 96 by 128 map units has a diagonal of 160,
        // which gives 160 / 32 = 5.
        m_size = std::sqrt(width * width + height * height) / KMapUnitsPerUnit;
        m_sizeKnown = true;
    }
    return m_size;
}

// Shares one cached result with Length(), so whichever is asked for first pays for both.
double CMapObjectDictionary::Area() {
    if (!m_measuresKnown)
        ComputeMeasures();
    return m_area;
}

double CMapObjectDictionary::Length() {
    if (!m_measuresKnown)
        ComputeMeasures();
    return m_length;
}

// Both at once: one geodesic pass gives both, and conditions that ask for
// one usually ask for the other.
void CMapObjectDictionary::ComputeMeasures() {
    // A dictionary made from separate fields has no geometry to measure.
    if (!m_object)
        throw Result(Result::VariableNotAllowed);
    // Holds a reference to the object's projection until the measuring below is done. It is used
    // only when the caller gave no projection.
    std::shared_ptr<const Projection> own;
    const Projection* projection = m_projection;
    if (!projection) {
        own = m_object->SharedComponent();
        projection = own.get();
    }
    if (!projection)
        throw Result(Result::VariableNotAllowed);
    double area = 0;
    double length = 0;
    // The area comes before the length in the arguments, the reverse of the order in the method's
    // name.
    m_object->LengthAndAreaInMetres(*projection, &area, &length);
    m_area = area;
    m_length = length;
    // Set last, so if measuring throws, nothing is marked as known and the next request tries
    // again.
    m_measuresKnown = true;
}

} // namespace ZandrivelCore
