/*
 * Runs the built-in rule document for vector tiles on made-up tags and checks which map objects
 * come out. The document is parsed once into a shared rule set; each case fills a fake input,
 * applies the rules chosen for the .mvt extension, and compares the outputs in order with the
 * expected ones. Tables cover the simple mappings from one tag to one object and the road kinds,
 * while a list of full cases covers combinations of tags, objects that are committed twice or not
 * at all, and attributes.
 */
#include "importrules/builtin/VectorTileRules.h"

#include "foundation/core/Result.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "support/ImportRulesTestSupport.h"

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

using Testing::TFakeInput;
using Testing::TRecordingLog;

// Parses on first use and shares the set among the tests. It is held by pointer and not deleted,
// so nothing depends on the order of destruction at exit. If the lambda throws, the static stays
// uninitialised and the next call tries again.
CRuleSet& BuiltinRules() {
    static CRuleSet* rules = [] {
        auto* set = new CRuleSet();
        const std::string_view document = VectorTileRulesDocument();
        MemoryInputStream stream(document.data(), document.size());
        // A non-zero return means the document could not be read. Throwing here stops the calling
        // test instead of letting it run on with a partly filled set.
        if (set->Read(stream, nullptr) != 0)
            throw Result(Result::Corrupt);
        return set;
    }();
    return *rules;
}

CRuleSet::Outputs ApplyBuiltin(TFakeInput& input, int32_t sourceType) {
    // The rules are chosen by the file name alone, so the name only needs the right extension; no
    // such file is opened.
    CRuleArrayForFile* rules = BuiltinRules().FindFileTypeRule(String("x.mvt"));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. The test on rules below then guards the dereference.
    EXPECT_NE(rules, nullptr);
    CRuleSet::Outputs outputs;
    if (rules)
        CRuleSet::Apply(input, *rules, outputs, sourceType);
    return outputs;
}

TEST(VectorTileRules, ReadWithoutReporterAndWithoutMessages) {
    // Uses a set of its own, not the shared one, so that the return value of Read() and the
    // freshly built rule lists can be checked directly.
    CRuleSet set;
    const std::string_view document = VectorTileRulesDocument();
    MemoryInputStream stream(document.data(), document.size());
    EXPECT_EQ(set.Read(stream, nullptr), 0u);
    // The document gives exactly one rule for a file type and none for single files, so another
    // extension such as .osm must find nothing.
    ASSERT_EQ(set.FileTypeRules().size(), 1u);
    EXPECT_TRUE(set.FileRules().empty());
    EXPECT_NE(set.FindFileTypeRule(String("x.mvt")), nullptr);
    EXPECT_EQ(set.FindFileTypeRule(String("x.osm")), nullptr);

    // A reporter sees no unknown element or attribute either.
    CRuleSet reported;
    TRecordingLog log;
    // A second stream from the start of the document, since the first has already been read.
    MemoryInputStream again(document.data(), document.size());
    EXPECT_EQ(reported.Read(again, &log), 0u);
    // Reading with a log must give the same success and also stay silent: a misspelt element or
    // attribute in the document would leave a message here although Read() returns 0.
    EXPECT_TRUE(log.messages.empty());
}

// One expected object: engine layer, feature type by name (null: the default
// word's), sub-type, route status, route flags that must be set, and one
// attribute that must hold a value (null: none checked).
struct TObject {
    // This is the layer of the finished object. The layer of the tile comes in as the tag
    // \"@layer\" and the two use different names: the tile layer water gives waterway/major.
    const char* layer;
    const char* featureType;
    // The sub-type and the route status must match exactly, so their defaults also assert that an
    // ordinary object has sub-type 0 and is not a route. The flags below are only a minimum.
    uint32_t subType = 0;
    RouteStatus status = RouteStatus::NotRoute;
    uint32_t flags = 0;
    const char* attributeKey = nullptr;
    const char* attributeValue = nullptr;
};

struct TCase {
    std::string name;
    // Tags in the order they are added to the input. Besides ordinary tags, \"@layer\" carries the
    // tile layer.
    std::vector<std::pair<std::string, std::string>> tags;
    // The order counts, because objects are compared by index with the outputs. An empty list says
    // that the rules must commit nothing.
    std::vector<TObject> objects;
    // Handed to Apply() and expected back as each output's object type. One case uses -1 to show
    // that an unknown geometry type commits nothing.
    int32_t sourceType = 1;
};

void Check(const TCase& c) {
    // The name goes into each failure message below, which is the only way to tell which table row
    // failed.
    SCOPED_TRACE(c.name);
    TFakeInput input;
    for (const auto& [key, value] : c.tags)
        input.Add(key.c_str(), value.c_str());
    const CRuleSet::Outputs outputs = ApplyBuiltin(input, c.sourceType);
    // Has to be an ASSERT, as the loop indexes the expected objects by output number. It leaves
    // only this function, so the caller carries on with the next row.
    ASSERT_EQ(outputs.size(), c.objects.size());
    for (size_t i = 0; i < outputs.size(); ++i) {
        const TImportedObject& output = *outputs[i];
        const TObject& expected = c.objects[i];
        // The feature type, sub-type and route status are packed into one word, so it is decoded
        // before they are compared.
        const FeatureInfo info = FeatureInfo::FromWord(output.featureInfo);
        EXPECT_EQ(output.layer.ToUtf8(), expected.layer);
        EXPECT_EQ(output.objectType, c.sourceType);
        // A null name means that no feature type was set, and is compared with the type a default
        // FeatureInfo has.
        const uint16_t type =
            expected.featureType ? FeatureTypeFromName(String(expected.featureType)) : FeatureInfo().GetFeatureType();
        EXPECT_EQ(info.GetFeatureType(), type) << expected.featureType;
        EXPECT_EQ(info.SubType(), expected.subType);
        EXPECT_EQ(info.GetRouteStatus(), expected.status);
        // Tests only that the wanted bits are present. A row with flags 0 therefore passes
        // whatever flags the rules set, and extra bits go unnoticed.
        EXPECT_EQ(output.featureInfo & expected.flags, expected.flags);
        if (expected.attributeKey) {
            EXPECT_EQ(output.attributes.Attribute(String(expected.attributeKey)).ToUtf8(), expected.attributeValue);
        }
    }
}

// A table row: the tile layer, one tag, and the one object it gives.
struct TRow {
    const char* tileLayer;
    const char* key;
    const char* value;
    const char* layer;
    const char* featureType;
    // Left out where the rules set none, which asserts 0. In the table only the places from city
    // to hamlet have one: 3, 6, 8 and 9.
    uint32_t subType = 0;
};

// The tile layer is part of each mapping, since the same value can lead elsewhere: wetland gives
// land/minor under landuse_overlay but waterway/minor under natural_label. Several values may also
// share one feature type, as parking and parking-garage do with pkg. A new row needs no other
// change, as the test below walks the whole table.
constexpr TRow KRows[] = {
    {"aeroway", "type", "runway", "amenity/major", "run"},
    {"aeroway", "type", "taxiway", "amenity/minor", "twy"},
    {"aeroway", "type", "apron", "amenity/minor", "apr"},
    {"aeroway", "type", "helipad", "amenity/minor", "hel"},
    {"airport_label", "maki", "airport", "amenity/major", "aer"},
    {"airport_label", "maki", "airfield", "amenity/minor", "aer"},
    {"building", "height", "12", "building", "bui"},
    {"housenum_label", "house_num", "7", "address", "add"},
    {"landuse", "class", "agriculture", "land/minor", "far"},
    {"landuse", "class", "cemetery", "land/minor", "cem"},
    {"landuse", "class", "commercial_area", "land/minor", "cmr"},
    {"landuse", "class", "glacier", "land/major", "gla"},
    {"landuse", "class", "grass", "land/minor", "gra"},
    {"landuse", "class", "industrial", "land/minor", "ind"},
    {"landuse", "class", "park", "land/minor", "par"},
    {"landuse", "class", "parking", "land/minor", "pkg"},
    {"landuse", "class", "pitch", "land/minor", "spp"},
    {"landuse", "class", "residential", "land/minor", "rsd"},
    {"landuse", "class", "rock", "land/minor", "roc"},
    {"landuse", "class", "sand", "land/minor", "san"},
    {"landuse", "class", "scrub", "land/minor", "scb"},
    {"landuse", "class", "wood", "land/major", "for"},
    {"landuse_overlay", "class", "wetland", "land/minor", "wet"},
    {"landuse_overlay", "class", "wetland_noveg", "land/minor", "wet"},
    {"landuse_overlay", "class", "national_park", "land/major", "nap"},
    {"motorway_junction", "ref", "71", "amenity/minor", "jct"},
    {"place_label", "type", "country", "place/major", "cry"},
    {"place_label", "type", "state", "place/major", "sta"},
    {"place_label", "type", "city", "place/major", "cit", 3},
    {"place_label", "type", "town", "place/major", "tow", 6},
    {"place_label", "type", "village", "place/minor", "vil", 8},
    {"place_label", "type", "hamlet", "place/minor", "ham", 9},
    {"place_label", "type", "suburb", "place/minor", "sub"},
    {"place_label", "type", "neighbourhood", "place/minor", "nei"},
    {"poi_label", "maki", "bank", "amenity/minor", "bnk"},
    {"poi_label", "maki", "bar", "amenity/minor", "bar"},
    {"poi_label", "maki", "beer", "amenity/minor", "pub"},
    {"poi_label", "maki", "cinema", "amenity/minor", "cin"},
    {"poi_label", "maki", "college", "amenity/minor", "col"},
    {"poi_label", "maki", "fast_food", "amenity/minor", "ffd"},
    {"poi_label", "maki", "fuel", "amenity/minor", "fue"},
    {"poi_label", "maki", "hospital", "amenity/minor", "hos"},
    {"poi_label", "maki", "parking", "amenity/minor", "pkg"},
    {"poi_label", "maki", "parking-garage", "amenity/minor", "pkg"},
    {"poi_label", "maki", "pharmacy", "amenity/minor", "pha"},
    {"poi_label", "maki", "police", "amenity/minor", "pol"},
    {"poi_label", "maki", "restaurant", "amenity/minor", "rst"},
    {"poi_label", "maki", "school", "amenity/minor", "sch"},
    {"poi_label", "maki", "swimming-pool", "amenity/minor", "swi"},
    {"poi_label", "maki", "theatre", "amenity/minor", "the"},
    {"poi_label", "maki", "toilet", "amenity/minor", "toi"},
    {"water", "name", "Göta älv", "waterway/major", "wat"},
    {"waterway", "class", "river", "waterway/major", "riv"},
    {"waterway", "class", "canal", "waterway/major", "can"},
    {"waterway", "class", "stream", "waterway/minor", "str"},
    {"waterway", "class", "stream_intermittent", "waterway/minor", "str"},
    {"waterway", "class", "drain", "waterway/minor", "dra"},
    {"waterway", "class", "ditch", "waterway/minor", "dit"},
    {"natural_label", "class", "bay", "waterway/major", "wat"},
    {"natural_label", "class", "canal", "waterway/major", "can"},
    {"natural_label", "class", "continent", "place/major", "con"},
    {"natural_label", "class", "dock", "waterway/major", "doc"},
    {"natural_label", "class", "glacier", "land/major", "gla"},
    {"natural_label", "class", "ocean", "waterway/major", "oce"},
    {"natural_label", "class", "river", "waterway/major", "riv"},
    {"natural_label", "class", "reservoir", "waterway/major", "rsv"},
    {"natural_label", "class", "sea", "waterway/major", "sea"},
    {"natural_label", "class", "stream", "waterway/minor", "str"},
    {"natural_label", "class", "water", "waterway/major", "wat"},
    {"natural_label", "class", "wetland", "waterway/minor", "wet"},
    {"natural_label", "class", "landform", "place/major", "isl"},
};

TEST(VectorTileRules, EveryTableRow) {
    // Each row becomes a case with two tags, the tile layer and its own, and exactly one object.
    // The members left out keep their defaults, so a row also asserts source type 1 and that the
    // object is not a route.
    for (const TRow& row : KRows)
        Check({std::string(row.tileLayer) + " " + row.key + "=" + row.value,
               {{"@layer", row.tileLayer}, {row.key, row.value}},
               {{row.layer, row.featureType, row.subType}}});
}

// Road kinds: the tag, the engine layer, the route type and the access flags.
struct TRoadRow {
    // Either class or type, since the rules look at both tags of a road; the rows set just one of
    // them.
    const char* key;
    const char* value;
    const char* layer;
    const char* routeType;
    // Bits that must be set; 0 asks for nothing and does not claim that the route is free of
    // restrictions.
    uint32_t flags = 0;
};

// The bits an access rule of value 0 ("no access") sets on a route.
uint32_t AccessBits(FeatureInfo::Field field) {
    // Measures the field instead of spelling out its bits, so the test does not depend on where
    // they lie in the word. It starts from a route type, steps, because the field belongs to
    // routes.
    FeatureInfo info(FeatureTypeFromName(String("steps")));
    const uint32_t before = info.Word();
    info.SetField(field, ~0u);
    // Keeps the bits that went from 0 to 1. If the word ended in 0100 before and 0111 after, the
    // result is 0011; bits that were already set, such as those of the feature type, drop out.
    return info.Word() & ~before;
}

TEST(VectorTileRules, EveryRoadKind) {
    const uint32_t motorway = FeatureInfo::KOneWay | FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles;
    const uint32_t noMotor = FeatureInfo::KNoMotorVehicles;
    const uint32_t noVehicles = AccessBits(FeatureInfo::Field::VehicleAccess);
    // An empty mask would make the flag check for steps pass whatever the rules did, so it is
    // ruled out first.
    EXPECT_NE(noVehicles, 0u);
    // Feature types are not one to one with the tags. The links of motorway, trunk, primary and
    // secondary have types of their own, but tertiary_link shares tertiary road, and street shares
    // residential road. Only the motorway rows, the paths and the steps ask for access flags.
    const TRoadRow rows[] = {
        {"class", "motorway", "road/major", "motorway", motorway},
        {"class", "motorway_link", "road/major", "motorway link", motorway},
        {"class", "trunk", "road/major", "trunk road"},
        {"class", "trunk_link", "road/major", "trunk road link"},
        {"class", "primary", "road/major", "primary road"},
        {"class", "primary_link", "road/major", "primary road link"},
        {"class", "secondary", "road/mid", "secondary road"},
        {"class", "secondary_link", "road/mid", "secondary road link"},
        {"class", "tertiary", "road/mid", "tertiary road"},
        {"class", "tertiary_link", "road/mid", "tertiary road"},
        {"type", "residential", "road/minor", "residential road"},
        {"class", "street", "road/minor", "residential road"},
        {"type", "living_street", "road/minor", "living street"},
        {"class", "pedestrian", "road/minor", "pedestrian road"},
        {"type", "road", "road/minor", "unclassified road"},
        {"type", "unclassified", "road/minor", "unclassified road"},
        {"type", "mini_roundabout", "road/minor", "unclassified road"},
        {"type", "turning_circle", "road/minor", "unclassified road"},
        {"type", "footway", "path", "footway", noMotor},
        {"class", "path", "path", "path", noMotor},
        {"type", "bridleway", "path", "bridleway", noMotor},
        {"type", "cycleway", "path", "cycleway", noMotor},
        {"type", "steps", "path", "steps", noVehicles},
        {"class", "ferry", "ferry", "passenger ferry"},
        {"type", "ferry_auto", "ferry", "vehicular ferry"},
        {"class", "track", "road/minor", "track"},
        {"class", "service", "road/minor", "service road"},
        {"class", "major_rail", "railway", "railway"},
        {"class", "service_rail", "railway", "railway"},
        {"class", "minor_rail", "railway", "light railway"},
    };
    // Each row must give a single route with sub-type 0. Ferries and railways are included, so
    // they too count as routes and not as plain lines.
    for (const TRoadRow& row : rows)
        Check({std::string("road ") + row.key + "=" + row.value,
               {{"@layer", "road"}, {row.key, row.value}},
               {{row.layer, row.routeType, 0, RouteStatus::Route, row.flags}}});

    // Pairs of the type tag and the value expected in the aerialway attribute. Both spellings,
    // cablecar and cable_car, lead to cable_car, and a bare aerialway becomes other.
    const char* const aerialways[][2] = {
        {"aerialway:cablecar", "cable_car"},        {"aerialway:cable_car", "cable_car"},
        {"aerialway:gondola", "gondola"},           {"aerialway:mixed_lift", "mixed_lift"},
        {"aerialway:chair_lift", "chair_lift"},     {"aerialway:drag_lift", "drag_lift"},
        {"aerialway:magic_carpet", "magic_carpet"}, {"aerialway", "other"},
    };
    // All kinds share one layer and one feature type, so the attribute is the only thing that
    // tells a gondola from a drag lift.
    for (const auto& [type, kind] : aerialways)
        Check({std::string("road type=") + type,
               {{"@layer", "road"}, {"type", type}},
               {{"aerialway", "aerial way", 0, RouteStatus::Route, 0, "aerialway", kind}}});
    // Comes from the road tile layer but is an amenity, so the route status stays at its default.
    // The final 0 is the source type, unlike the 1 used for the lines above.
    Check({"road type=traffic_signals",
           {{"@layer", "road"}, {"type", "traffic_signals"}},
           {{"amenity/minor", "trf"}},
           0});
}

TEST(VectorTileRules, EdgeCasesAndAttributes) {
    // The same three bits as for the plain motorway row, repeated to show that a bridge or an
    // explicit oneway tag does not lose them.
    const uint32_t motorway = FeatureInfo::KOneWay | FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles;
    // Cases where several tags act together. Class street wins over type footway, so one road
    // comes out and not a path as well. A volcano or mountain gives two objects, the peak before
    // the landform. The admin rows follow sub-type = 2 * level + 2, so levels 0, 1, 2 and 4 give
    // 2, 4, 6 and 10, the last one without a feature type. The value of capital becomes yes for a
    // city with 2 but stays 4 for the country.
    const TCase cases[] = {
        {"a motorway with oneway and bridge",
         {{"@layer", "road"}, {"class", "motorway"}, {"oneway", "true"}, {"structure", "bridge"}, {"layer", "1"}},
         {{"road/major", "motorway", 0, RouteStatus::Bridge, motorway}}},
        {"a tunnel and a toll",
         {{"@layer", "road"}, {"class", "primary"}, {"structure", "tunnel"}, {"toll", "true"}},
         {{"road/major", "primary road", 0, RouteStatus::Tunnel, FeatureInfo::KToll}}},
        {"street before footway",
         {{"@layer", "road"}, {"class", "street"}, {"type", "footway"}},
         {{"road/minor", "residential road", 0, RouteStatus::Route}}},
        {"landuse school is not committed", {{"@layer", "landuse"}, {"class", "school"}}, {}},
        {"a volcano is committed twice",
         {{"@layer", "natural_label"}, {"class", "landform"}, {"maki", "volcano"}},
         {{"land/minor", "pea"}, {"place/major", "isl"}}},
        {"a mountain is committed twice",
         {{"@layer", "natural_label"}, {"class", "landform"}, {"maki", "mountain"}},
         {{"land/minor", "pea"}, {"place/major", "isl"}}},
        {"a waterfall",
         {{"@layer", "natural_label"}, {"class", "water_feature"}, {"maki", "waterfall"}},
         {{"waterway/minor", "waf"}}},
        {"a water feature that is not a waterfall",
         {{"@layer", "natural_label"}, {"class", "water_feature"}, {"maki", "spring"}},
         {}},
        {"a city has sub-type 3, a capital",
         {{"@layer", "place_label"}, {"type", "city"}, {"capital", "2"}},
         {{"place/major", "cit", 3, RouteStatus::NotRoute, 0, "capital", "yes"}}},
        {"a country keeps no sub-type",
         {{"@layer", "place_label"}, {"type", "country"}, {"capital", "4"}},
         {{"place/major", "cry", 0, RouteStatus::NotRoute, 0, "capital", "4"}}},
        {"admin level 0", {{"@layer", "admin"}, {"admin_level", "0"}}, {{"boundary/major", "aab", 2}}},
        {"admin level 1", {{"@layer", "admin"}, {"admin_level", "1"}}, {{"boundary/minor", "aad", 4}}},
        {"admin level 2", {{"@layer", "admin"}, {"admin_level", "2"}}, {{"boundary/minor", "aaf", 6}}},
        {"admin level 4", {{"@layer", "admin"}, {"admin_level", "4"}}, {{"boundary/minor", nullptr, 10}}},
        {"an unknown tile layer", {{"@layer", "contour"}, {"class", "motorway"}}, {}},
        {"no tile layer at all", {{"class", "motorway"}}, {}},
        {"an unknown geometry type is not committed", {{"@layer", "water"}}, {}, -1},
        {"the label and the names",
         {{"@layer", "poi_label"}, {"maki", "bank"}, {"name", "Nordea"}, {"name_zh_Hans", "北欧"}},
         {{"amenity/minor", "bnk", 0, RouteStatus::NotRoute, 0, "name:zh_Hans", "北欧"}}},
        {"extruded building",
         {{"@layer", "building"}, {"extrude", "true"}, {"height", "12"}, {"min_height", "3"}},
         {{"building", "bui", 0, RouteStatus::NotRoute, 0, "_b", "3"}}},
        {"building without extrusion",
         {{"@layer", "building"}, {"height", "12"}},
         {{"building", "bui", 0, RouteStatus::NotRoute, 0, "_t", ""}}},
        {"house number",
         {{"@layer", "housenum_label"}, {"house_num", "12B"}},
         {{"address", "add", 0, RouteStatus::NotRoute, 0, "addr:housenumber", "12B"}}},
        {"junction ref",
         {{"@layer", "motorway_junction"}, {"ref", "71"}},
         {{"amenity/minor", "jct", 0, RouteStatus::NotRoute, 0, "_jr", "71"}}},
        {"airport ref",
         {{"@layer", "airport_label"}, {"maki", "airport"}, {"ref", "GOT"}},
         {{"amenity/major", "aer", 0, RouteStatus::NotRoute, 0, "ref", "GOT"}}},
    };
    // A failed count inside Check() ends only that case, so one run reports each broken case by
    // its name.
    for (const TCase& c : cases)
        Check(c);

    // The label is the name, and the level comes from the tag "layer".
    TFakeInput input{{"@layer", "road"}, {"class", "motorway"}, {"layer", "-2"}, {"name", "E6"}};
    const CRuleSet::Outputs outputs = ApplyBuiltin(input, 1);
    // Guards the use of outputs[0] below, which would be out of range if the rules committed
    // nothing.
    ASSERT_EQ(outputs.size(), 1u);
    // The level is a signed value packed into the feature word, so a negative one shows that the
    // sign survives packing and decoding. The tag \"layer\" must not be confused with \"@layer\",
    // which only selects the rules.
    EXPECT_EQ(FeatureInfo::FromWord(outputs[0]->featureInfo).Level(), -2);
    EXPECT_EQ(outputs[0]->attributes.Attribute(String("")).ToUtf8(), "E6");
}

} // namespace
} // namespace ZandrivelCore::ImportRules
