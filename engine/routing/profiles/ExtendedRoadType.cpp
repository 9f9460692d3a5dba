/*
 * Builds a road's routing identity from a map object or a router-table stream and derives two
 * kinds of index from it. RoadTypeIndex packs a few properties into a cost-table position, so many
 * types may share one. RoadTypeIndexMap instead numbers each distinct type, limits included, and
 * links a type to its reversed twin through ExtraValue. MakeExtendedRoadTypeVector finally turns
 * that map into a vector whose positions are the indexes.
 */
#include "routing/profiles/ExtendedRoadType.h"

#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/objects/MapObject.h"

#include <string_view>
#include <tuple>

namespace ZandrivelCore {

namespace Router {

namespace {

constexpr uint32_t KOtherRestrictions = ZandrivelCore::FeatureInfo::KOtherAccessRules;
// Looked up in every road that a junction tile or a road match loads; made
// from UTF-8 each time, the key cost a tenth of loading a tile.
constexpr std::u16string_view KCustomRouteTypeKey = u"_custom_route_type";

// Keeps the smallest positive value: two keys may each give a limit.
void KeepSmallestLimit(float& limit, double value) {
    // A limit of 0 means none set yet, so the first positive value is taken whatever its size;
    // after 4.0, a later 3.5 replaces it and a later 4.2 does not.
    if (value > 0 && (limit == 0 || value < double(limit)))
        limit = float(value);
}

void KeepPositive(float& limit, double value) {
    if (value > 0)
        limit = float(value);
}

// Reads a vehicle limit attribute into the type; other keys change nothing.
void ReadLimit(TExtendedRoadType& type, const MString& key, const MString& value) {
    // Height and width can each come from two keys, so they keep the smaller value in whatever
    // order the attributes arrive. The other limits have one key each and simply take a positive
    // value.
    if (key.Equals("_maxweight"))
        KeepPositive(type.MaxWeight, value.ToDouble());
    else if (key.Equals("_maxaxleload"))
        KeepPositive(type.MaxAxleLoad, value.ToDouble());
    else if (key.Equals("_maxdoubleaxleload"))
        KeepPositive(type.MaxDoubleAxleLoad, value.ToDouble());
    else if (key.Equals("_maxtripleaxleload"))
        KeepPositive(type.MaxTripleAxleLoad, value.ToDouble());
    else if (key.Equals("_maxheight") || key.Equals("_maxheight:physical"))
        KeepSmallestLimit(type.MaxHeight, value.ToDistance());
    else if (key.Equals("_w") || key.Equals("_maxwidth"))
        KeepSmallestLimit(type.MaxWidth, value.ToDistance());
    else if (key.Equals("_maxlength"))
        KeepPositive(type.MaxLength, value.ToDistance());
    else if (key.Equals("_hazmat") && value.Equals("no"))
        type.NoHazMat = true;
}

// The custom route type of an attribute value: a whole number 0 to 31 and
// nothing else; -1 otherwise.
int32_t CustomRouteType(const MString& value) {
    size_t used = 0;
    const int32_t number = value.ToInt32(&used);
    // Comparing used with the length refuses trailing text, as in "12a". The bound of 31 keeps the
    // largest custom type, 32 + 31 = 63, within the six bits that RoadTypeIndex has for it.
    if (used == 0 || used != value.Length() || number < 0 || number > 31)
        return -1;
    return number;
}

} // namespace

TExtendedRoadType TExtendedRoadType::FromMapObject(const MapObject& road) {
    TExtendedRoadType type;
    const ZandrivelCore::FeatureInfo info = road.GetFeatureInfo();
    type.FeatureInfo = info.Word();
    const int32_t custom = CustomRouteType(road.StringAttribute(Text(KCustomRouteTypeKey)));
    if (custom >= 0) {
        type.HasCustomType = true;
        type.CustomType = KFirstCustomType + uint32_t(custom);
    }
    // The custom type is already set here, so it survives this early return. The limits stay 0
    // unless the word announces other restrictions, which spares most of the work for the
    // remaining roads.
    if (!info.IsRoute() || !(info.Word() & KOtherRestrictions))
        return type;
    size_t position = 0;
    Text key;
    Text value;
    // Each key that ReadLimit knows begins with an underscore, so this test skips the string
    // comparisons for other keys. A new limit key without one would never reach ReadLimit.
    while (road.NextStringAttribute(position, key, value))
        if (key.Length() > 0 && key[0] == u'_')
            ReadLimit(type, key, value);
    return type;
}

TExtendedRoadType TExtendedRoadType::Read(InputStream& stream, TableExtraValue extraValue, TableVersion version) {
    TExtendedRoadType type;
    const uint32_t word = stream.ReadVarUint32();
    type.FeatureInfo = version.major < 8 ? ZandrivelCore::FeatureInfo::FromLegacyRoadFlags(word).Word() : word;
    // An absent value must not be read at all, or the float limits after it would start at the
    // wrong byte.
    type.ExtraValue = extraValue == TableExtraValue::Present ? stream.ReadVarUint32() : 0;
    for (float* limit : {&type.MaxWeight, &type.MaxAxleLoad, &type.MaxDoubleAxleLoad, &type.MaxTripleAxleLoad,
                         &type.MaxHeight, &type.MaxWidth, &type.MaxLength})
        *limit = stream.ReadFloatBigEndian();
    const uint32_t flags = stream.ReadUintBigEndian(1);
    // Tables before 8.4 kept only the hazardous-materials ban, as a whole byte.
    if (version.major > 8 || (version.major == 8 && version.minor >= 4)) {
        // Bit 0 is the ban, bit 1 marks a custom type and bits 2 to 7 hold it with the 32 already
        // added: a byte of 130 means no ban and custom type 32.
        type.NoHazMat = flags & 1;
        type.HasCustomType = flags & 2;
        type.CustomType = flags >> 2;
    } else {
        type.NoHazMat = flags == 1;
    }
    return type;
}

uint32_t TExtendedRoadType::RoadTypeIndex() const noexcept {
    const ZandrivelCore::FeatureInfo info = ZandrivelCore::FeatureInfo::FromWord(FeatureInfo);
    if (!info.IsRoute())
        return 0;
    // Masking keeps an oversized custom type out of the gradient bits. A toll road of gradient
    // class 2 with custom type 37 gets 37 + 2 x 64 + 512 = 677.
    const uint32_t roadType = HasCustomType ? CustomType & 63 : uint32_t(info.GetFeatureType());
    const uint32_t toll = (FeatureInfo & ZandrivelCore::FeatureInfo::KToll) ? 1 : 0;
    return roadType | uint32_t(info.GetGradient()) << 6 | toll << 9;
}

// Any new field that tells roads apart must join this tuple, or roads differing only in that field
// would share one index in RoadTypeIndexMap.
bool TExtendedRoadType::operator<(const TExtendedRoadType& other) const noexcept {
    auto key = [](const TExtendedRoadType& t) {
        return std::tie(t.FeatureInfo, t.HasCustomType, t.CustomType, t.MaxWeight, t.MaxAxleLoad, t.MaxDoubleAxleLoad,
                        t.MaxTripleAxleLoad, t.MaxHeight, t.MaxWidth, t.MaxLength, t.NoHazMat);
    };
    return key(*this) < key(other);
}

} // namespace Router

// The default type enters without a twin, so the pairs that IndexOf adds start at index 1.
RoadTypeIndexMap::RoadTypeIndexMap() { m_entries.emplace(Router::TExtendedRoadType(), 0); }

uint32_t RoadTypeIndexMap::IndexOf(const MapObject& road, uint32_t featureInfo) {
    Router::TExtendedRoadType key = Router::TExtendedRoadType::FromMapObject(road);
    // The given word replaces the road's own only after the limits were read, so it is the road's
    // own word that decides whether they are read.
    key.FeatureInfo = featureInfo;
    if (const auto found = m_entries.find(key); found != m_entries.end())
        return found->second;
    Router::TExtendedRoadType twin = key;
    twin.FeatureInfo = ZandrivelCore::FeatureInfo::FromWord(featureInfo).Reversed(Reversal::Flip).Word();
    if (const auto found = m_entries.find(twin); found != m_entries.end())
        return found->first.ExtraValue;
    // Taken before either insertion changes the size. With only the default type present, the new
    // type gets index 1 and extra value 2, its twin index 2 and extra value 1.
    const auto index = uint32_t(m_entries.size());
    key.ExtraValue = index + 1;
    twin.ExtraValue = index;
    m_entries.emplace(key, index);
    m_entries.emplace(twin, index + 1);
    return index;
}

std::shared_ptr<const std::vector<Router::TExtendedRoadType>> MakeExtendedRoadTypeVector(const RoadTypeIndexMap& map) {
    // Sized in advance because the map is walked in type order, not index order, so the places are
    // filled out of sequence.
    auto types = std::make_shared<std::vector<Router::TExtendedRoadType>>(map.Entries().size());
    // Indexes run from 0 without gaps, so each lands in its own place.
    for (const auto& [type, index] : map.Entries())
        if (index < types->size())
            (*types)[index] = type;
    return types;
}

} // namespace ZandrivelCore
