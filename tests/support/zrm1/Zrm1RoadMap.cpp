#include "support/zrm1/Zrm1RoadMap.h"

#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"
#include "geometry/shapes/Point.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <initializer_list>
#include <stdexcept>

namespace ZandrivelCore::Testing {

namespace {

struct TLayerClasses {
    size_t layer;
    std::initializer_list<std::string_view> classes;
};

const TLayerClasses KLayerClasses[] = {
    {0, {"motorway", "motorway_link", "trunk", "trunk_link", "primary", "primary_link"}},
    {1, {"secondary", "secondary_link", "tertiary", "tertiary_link"}},
    {2, {"unclassified", "residential", "service", "living_street", "road", "pedestrian", "construction", "track"}},
    {3, {"footway", "path", "cycleway", "steps", "platform", "bridleway"}},
};

// Values of OpenStreetMap's access keys that keep the general public of a
// mode of travel out; the routers treat such a way as restricted, usable only
// to leave or reach a point on it. Other values (yes, permissive, designated
// and the rare mistakes) allow it.
constexpr std::string_view KDenyingValues[] = {"no",        "private",      "destination", "delivery",
                                               "customers", "agricultural", "forestry",    "psv",
                                               "bus",       "dismount",     "use_sidepath"};

// The access keys of each mode from the most particular to the most general:
// the first one a way carries decides.
const std::initializer_list<std::string_view> KPedestrianKeys = {"foot", "access"};
const std::initializer_list<std::string_view> KCycleKeys = {"bicycle", "vehicle", "access"};
const std::initializer_list<std::string_view> KMotorVehicleKeys = {"motorcar", "motor_vehicle", "vehicle", "access"};

constexpr std::string_view KBridgeValues[] = {"yes", "viaduct", "movable"};

// Cities are records of a few dozen points; twelve to a node keeps the tree
// shallow without making a reader decode many records it does not want.
constexpr Zrm1TreeRules KTreeRules = {true, 12, 1};

bool Denied(const Zrm1Tags& tags, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const std::string_view value = Zrm1TagValue(tags, key);
        if (!value.empty())
            return std::find(std::begin(KDenyingValues), std::end(KDenyingValues), value) != std::end(KDenyingValues);
    }
    return false;
}

// The route-type names of the feature-info word, but for tertiary links, which
// have no type of their own and go with their roads, as the built-in import
// rules take them.
uint16_t RouteTypeOf(std::string_view highway) {
    if (highway == "tertiary_link")
        return FeatureType::TertiaryRoad;
    std::string name(highway);
    std::replace(name.begin(), name.end(), '_', ' ');
    return RouteTypeFromName(String(name));
}

uint32_t SpeedLimitOf(std::string_view maxspeed) {
    const double kmh = ParseSpeedText(String(std::string(maxspeed)));
    return uint32_t(std::clamp(RoundHalfAway(kmh), 0, 255));
}

// The level of a way: its layer, else -1 for a tunnel, which OpenStreetMap
// reads as lying below the ground without saying so, else 0. A layer that is
// no whole number counts as none; one beyond the word's -8 to 7 is held at
// its end by the word.
int32_t LevelOf(const Zrm1Tags& tags, bool tunnel) {
    const std::string_view layer = Zrm1TagValue(tags, "layer");
    int32_t level = 0;
    const auto [end, error] = std::from_chars(layer.data(), layer.data() + layer.size(), level);
    if (layer.empty() || error != std::errc() || end != layer.data() + layer.size())
        return tunnel ? -1 : 0;
    return level;
}

// A list of OpenStreetMap values (a;b) as a reader sees it, its items joined
// by the separator.
std::string ListText(std::string_view value, std::string_view separator) {
    std::string text;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = std::min(value.find(';', start), value.size());
        std::string_view item = value.substr(start, end - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (!item.empty())
            text += (text.empty() ? "" : std::string(separator)) + std::string(item);
        start = end + 1;
    }
    return text;
}

std::u16string Lower(const std::string& text) {
    String lower(text);
    lower.SetCase(LetterCase::Lower);
    return std::u16string(lower.View());
}

// Whether steps of 16 bits hold the way, so that it may be stored delta-coded.
bool StepsFit(const std::vector<Zrm1Point>& points) {
    for (size_t i = 1; i < points.size(); ++i) {
        const int64_t dx = int64_t(points[i].x) - points[i - 1].x;
        const int64_t dy = int64_t(points[i].y) - points[i - 1].y;
        if (dx < INT16_MIN || dx > INT16_MAX || dy < INT16_MIN || dy > INT16_MAX)
            return false;
    }
    return true;
}

uint8_t CountWidth(size_t count) {
    if (count <= UINT8_MAX)
        return 1;
    return count <= UINT16_MAX ? 2 : 4;
}

Zrm1Box ExtentOf(const std::vector<Zrm1RoadWay>& ways) {
    Zrm1Box extent = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const Zrm1RoadWay& way : ways)
        for (const Zrm1Point& point : way.points)
            extent = {std::min(extent[0], point.x), std::min(extent[1], point.y), std::max(extent[2], point.x),
                      std::max(extent[3], point.y)};
    return extent;
}

} // namespace

std::optional<size_t> Zrm1RoadLayer(std::string_view highway) {
    for (const TLayerClasses& entry : KLayerClasses)
        if (std::find(entry.classes.begin(), entry.classes.end(), highway) != entry.classes.end())
            return entry.layer;
    return std::nullopt;
}

std::string_view Zrm1TagValue(const Zrm1Tags& tags, std::string_view key) {
    for (const auto& [tagKey, value] : tags)
        if (tagKey == key)
            return value;
    return {};
}

uint32_t Zrm1RoadFeatureInfo(const Zrm1Tags& tags) {
    FeatureInfo info(RouteTypeOf(Zrm1TagValue(tags, "highway")));
    const std::string_view oneway = Zrm1TagValue(tags, "oneway");
    const bool roundabout = Zrm1TagValue(tags, "junction") == "roundabout";
    if (roundabout)
        info.SetField(FeatureInfo::Field::Roundabout, 1);
    // A roundabout is one-way in the direction it is drawn unless tagged otherwise.
    if (oneway == "yes" || (roundabout && oneway.empty()))
        info.SetField(FeatureInfo::Field::OneWay, 1);
    else if (oneway == "-1")
        info.SetField(FeatureInfo::Field::OneWayBackward, 1);
    const std::string_view speed = Zrm1TagValue(tags, "maxspeed");
    if (!speed.empty())
        info.SetField(FeatureInfo::Field::SpeedLimit, SpeedLimitOf(speed));
    const std::string_view bridge = Zrm1TagValue(tags, "bridge");
    const bool tunnel = Zrm1TagValue(tags, "tunnel") == "yes";
    if (std::find(std::begin(KBridgeValues), std::end(KBridgeValues), bridge) != std::end(KBridgeValues))
        info.SetField(FeatureInfo::Field::Route, uint32_t(RouteStatus::Bridge));
    else if (tunnel)
        info.SetField(FeatureInfo::Field::Route, uint32_t(RouteStatus::Tunnel));
    // Drawn by level, a tunnel goes under the streets above it.
    info.SetField(FeatureInfo::Field::Level, uint32_t(LevelOf(tags, tunnel)));
    if (Denied(tags, KPedestrianKeys))
        info.SetField(FeatureInfo::Field::PedestrianAccess, 1);
    if (Denied(tags, KCycleKeys))
        info.SetField(FeatureInfo::Field::CycleAccess, 1);
    if (Denied(tags, KMotorVehicleKeys))
        info.SetField(FeatureInfo::Field::MotorVehicleAccess, 1);
    return info.Word();
}

std::string Zrm1RoadAttributes(const Zrm1RoadWay& way) {
    std::string block = way.name;
    for (const auto& [key, value] : way.tags) {
        block += '\0';
        // A reference of several roads ("E 6;E 20") is shown as one label.
        if (key == "destination")
            block += "_d=" + ListText(value, ", ");
        else if (key == "ref")
            block += "ref=" + ListText(value, " / ");
        else
            block += key + "=" + value;
    }
    return block;
}

Zrm1RoadMap BuildZrm1RoadMap(const std::vector<Zrm1RoadWay>& ways, const Zrm1RoadMapOptions& options) {
    Zrm1RoadMap map;
    Zrm1Spec& spec = map.spec;
    spec.dataSetName = options.dataSetName;
    spec.copyright = options.copyright;
    spec.degreeExtent = options.degreeExtent;
    spec.projection = Zrm1ProjectionSpec::Utm(32, 1, 0);
    spec.extent = ExtentOf(ways);
    std::vector<std::vector<Zrm1TreeObject>> objects(KZrm1RoadLayers.size());
    Zrm1TextIndexSpec index;
    for (size_t w = 0; w < ways.size(); ++w) {
        const Zrm1RoadWay& way = ways[w];
        const std::optional<size_t> layer = Zrm1RoadLayer(Zrm1TagValue(way.tags, "highway"));
        if (!layer || way.points.empty())
            throw std::invalid_argument("a way without a road layer or without points");
        Zrm1ObjectSpec object = Zrm1ObjectSpec::Shape(1, way.points);
        const bool everyOther = options.delta == Zrm1DeltaCoding::EveryOtherWay;
        object.delta = (!everyOther || w % 2 == 0) && StepsFit(way.points);
        object.countWidth = CountWidth(way.points.size());
        object.featureInfo = Zrm1RoadFeatureInfo(way.tags);
        object.attributes = Zrm1RoadAttributes(way);
        const size_t tag = objects[*layer].size();
        objects[*layer].push_back({Zrm1ReadBox(object), EncodeZrm1Object(object)});
        map.layers.push_back(*layer);
        map.recordTags.push_back(tag);
        if (!way.name.empty())
            index.entries.push_back({uint16_t(*layer), 0, Lower(way.name), {}, {tag}});
    }
    std::vector<Zrm1LayerSpec> layers;
    for (size_t l = 0; l < KZrm1RoadLayers.size(); ++l)
        layers.push_back({KZrm1RoadLayers[l], std::nullopt, {}, BuildZrm1Tree(objects[l], spec.extent, KTreeRules)});
    spec.layers = std::move(layers);
    spec.textIndex = std::move(index);
    return map;
}

} // namespace ZandrivelCore::Testing
