#pragma once

#include "foundation/core/String.h"
#include "mapdata/expressions/ExpressionValue.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

class Projection;
struct Rect;

// The numbers under which the variables that conditions test most are looked
// up, faster than by name.
enum class MapObjectVariable : int32_t {
    ObjectType = 0,
    FeatureType = 1,
    SubType = 2,
    Size = 3,
};

// The variables of one map object, or of the fields of an object record not
// yet decoded: the reserved "@" names (object type, feature-info fields,
// layer, identifier, size, area, length), the plain names OsmType,
// FeatureType and Type, and every other name from the string attributes,
// split into tokens by subscripts.
//
// A stack object for one test on one thread: it views the object, bounds,
// projection and texts without copying, and they must stay unchanged while it
// lives. Size, area and length are computed on first use and kept.
class CMapObjectDictionary final : public MVariableDictionary {
public:
    // Over a map object; bounds, label attribute name and projection may be
    // null (the object's own box and projection are used then).
    CMapObjectDictionary(const MapObject& object, const Rect* bounds, const MString* labelAttributeName,
                         const Projection* projection);
    // Over the fields of a record without an object: "@area" and "@length"
    // are Result::VariableNotAllowed, and "@size" uses the bounds (0 without).
    CMapObjectDictionary(uint64_t identifier, MapObjectType objectType, const MString& layerName,
                         FeatureInfo featureInfo, const MString& stringAttributes, const Rect* bounds);

    // 0 object type, 1 feature type, 2 sub-type, 3 size; false for any other.
    bool VariableByIndex(int32_t index, TExpressionValue& value, const TExpressionValue* arguments,
                         size_t argumentCount) override;
    // The reserved "@" names (Result::VariableNotAllowed for one not known),
    // "$" followed by an attribute name, OsmType, FeatureType, Type, and
    // attributes; false for the empty name and for missing or empty attributes.
    bool VariableByName(const MString& name, TExpressionValue& value, const TExpressionValue* arguments,
                        size_t argumentCount) override;

    MapObjectType ObjectType() const noexcept { return m_objectType; }
    FeatureInfo GetFeatureInfo() const noexcept { return m_featureInfo; }
    // The length of the box's diagonal in map units divided by 32 (metres in
    // metric projections); 0 for points.
    double Size();
    // Area in square metres and length in metres on the Earth (the perimeter
    // of a polygon); Result::VariableNotAllowed without an object or projection.
    double Area();
    double Length();

private:
    bool Reserved(const MString& name, TExpressionValue& value);
    bool Attribute(const MString& name, TExpressionValue& value, const TExpressionValue* arguments,
                   size_t argumentCount) const;
    void ComputeMeasures();

    uint64_t m_identifier;
    MapObjectType m_objectType;
    Text m_layerName;
    FeatureInfo m_featureInfo;
    Text m_stringAttributes;
    const MapObject* m_object = nullptr;
    const Rect* m_bounds;
    const Projection* m_projection = nullptr;
    const MString* m_labelAttributeName = nullptr;
    double m_size = 0;
    bool m_sizeKnown;
    double m_area = 0;
    double m_length = 0;
    bool m_measuresKnown = false;
};

} // namespace ZandrivelCore
