/*
 * Checks how map objects answer the expression language: by variable name, by index and through an
 * evaluator built on the dictionary. Objects are built from a packed feature word, an attribute
 * string and sometimes a contour, then wrapped in a dictionary whose answers are compared as text.
 * One group of tests covers values decoded from the word, another covers measurements that depend
 * on bounds, contours or a projection, and another covers labels and attributes. The last test
 * leaves the dictionary aside and compares two objects directly to decide whether they are the
 * same feature.
 */
#include "mapdata/expressions/MapObjectDictionary.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/NumericText.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureTypes.h"
#include "support/OutlineTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;
using namespace std::literals;

namespace {

// Makes a new string on each call, so two objects given the same layer name hold different
// pointers. The test for equal features relies on this: its matching rows pass only if layers are
// compared by content.
std::shared_ptr<const String> DictionaryLayer(const char* name) { return std::make_shared<const String>(name); }

// The object gets no projection, so a test that measures area or length must build its own object
// or hand a projection to the dictionary. The identifier 77 and the default layer "roads" are the
// values the @id and @layer rows expect. The attributes come as a view with a length, so null
// characters inside them survive.
std::unique_ptr<CBasicMapObject> MakeDictionaryObject(MapObjectType type, uint32_t word,
                                                      std::u16string_view attributes = {},
                                                      const char* layer = "roads") {
    auto object = NewBasicMapObject(DictionaryLayer(layer), type, nullptr, 77, -1);
    object->SetFeatureInfo(FeatureInfo::FromWord(word));
    object->SetStringAttributes(String(attributes));
    return object;
}

// The value of a variable, asked by name, as the language writes it; "#" and
// the code for a failure; "undefined" when the dictionary does not know it.
std::string Lookup(CMapObjectDictionary& dictionary, std::u16string_view name) {
    std::string described;
    // A failure inside the lambda comes back as a code, which keeps three outcomes apart: a value,
    // a name the dictionary does not know, and a name it refuses. The text is assigned outside the
    // lambda's own scope because the value itself ends with it.
    const uint32_t error = ResultOf([&] {
        TExpressionValue value;
        if (!dictionary.VariableByName(String(name), value, nullptr, 0))
            described = "undefined";
        else
            described = value.ToText().TextView().ToUtf8();
    });
    return error == Result::Success ? described : "#" + std::to_string(error);
}

// A road (route bits 3) of type 10 at level 2, one-way forward, toll, 50 km/h,
// gradient class 5.
constexpr uint32_t KRoadWord = 3 | 2 << 2 | 10 << 6 | FeatureInfo::KOneWay | FeatureInfo::KToll | 50u << 15 | 5u << 23;
// A route one-way against its direction, driven on the left, closed to all but
// other traffic rules.
constexpr uint32_t KRestrictedWord =
    3 | FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward | FeatureInfo::KDriveOnLeft | FeatureInfo::KRoundabout |
    FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles | FeatureInfo::KNoMotorVehicles |
    FeatureInfo::KNoEmergencyVehicles | FeatureInfo::KOtherAccessRules;
// A non-route of a lettered type whose sub-type 2047 sets every high bit
// that routes use for flags; level field 15.
const uint32_t KNonRouteWord = uint32_t(FeatureType::FromLetters("pak")) << 6 | 2047u << 21 | 15 << 2;

// Each row decodes one variable from one word. The same high bits mean different things by kind:
// 50 << 15 sets bit 20 as part of a road's speed limit, while in the non-route word bit 20 is the
// top bit of type 16427. The non-route rows therefore guard against reading type or sub-type bits
// as flags.
TEST(MapObjectDictionaryTest, ReservedVariablesOfTheFeatureInfoWord) {
    struct TCase {
        const char* name;
        uint32_t word;
        std::u16string_view variable;
        const char* value;
    };
    // The low two bits pick the kind: 3 for the road, 1 for a bridge, 2 for a tunnel, 0 for a
    // non-route. The level is a signed four-bit field starting at bit 2, so 7 stays 7 but 15 reads
    // as -1. Non-routes answer with neutral values: no speed limit, no toll, access open, driving
    // on the right. Among the plain names, OsmType and FeatureType give the feature type, whereas
    // Type gives the sub-type and @type the object type. An unknown name after @ fails with a code
    // instead of being reported as undefined.
    const TCase cases[] = {
        {"road one-way", KRoadWord, u"@one_way", "1"},
        {"road one-way forward", KRoadWord, u"@one_way_forward", "1"},
        {"road not one-way backward", KRoadWord, u"@one_way_backward", "0"},
        {"road not wrong way", KRoadWord, u"@wrong_way", "0"},
        {"road speed limit", KRoadWord, u"@speed_limit", "50"},
        {"road gradient", KRoadWord, u"@gradient", "5"},
        {"road toll", KRoadWord, u"@toll", "1"},
        {"road no roundabout", KRoadWord, u"@roundabout", "0"},
        {"road level", KRoadWord, u"@level", "2"},
        {"road feature type", KRoadWord, u"@feature_type", "10"},
        {"road sub-type", KRoadWord, u"@sub_type", "0"},
        {"road not bridge", KRoadWord, u"@bridge", "0"},
        {"road drives on the right", KRoadWord, u"@drive_on_right", "1"},
        {"road not private", KRoadWord, u"@private", "0"},
        {"road open to pedestrians", KRoadWord, u"@pedestrian_access", "1"},
        {"restricted one-way backward", KRestrictedWord, u"@one_way_backward", "1"},
        {"restricted not one-way forward", KRestrictedWord, u"@one_way_forward", "0"},
        {"restricted wrong way", KRestrictedWord, u"@wrong_way", "1"},
        {"restricted drives on the left", KRestrictedWord, u"@drive_on_left", "1"},
        {"restricted not on the right", KRestrictedWord, u"@drive_on_right", "0"},
        {"restricted roundabout", KRestrictedWord, u"@roundabout", "1"},
        {"restricted private", KRestrictedWord, u"@private", "1"},
        {"restricted no pedestrians", KRestrictedWord, u"@pedestrian_access", "0"},
        {"restricted no cycles", KRestrictedWord, u"@cycle_access", "0"},
        {"restricted no motor vehicles", KRestrictedWord, u"@motor_vehicle_access", "0"},
        {"restricted no emergency vehicles", KRestrictedWord, u"@emergency_vehicle_access", "0"},
        {"restricted other access", KRestrictedWord, u"@other_access", "1"},
        {"bridge", 1 | 4 << 6, u"@bridge", "1"},
        {"bridge is no tunnel", 1 | 4 << 6, u"@tunnel", "0"},
        {"tunnel", 2 | 4 << 6, u"@tunnel", "1"},
        {"tunnel feature type", 2 | 4 << 6, u"@feature_type", "4"},
        {"level field 7", 7 << 2, u"@level", "7"},
        {"non-route level field 15", KNonRouteWord, u"@level", "-1"},
        {"non-route feature type", KNonRouteWord, u"@feature_type", "16427"},
        {"non-route sub-type", KNonRouteWord, u"@sub_type", "2047"},
        {"non-route speed limit", KNonRouteWord, u"@speed_limit", "0"},
        {"non-route toll", KNonRouteWord, u"@toll", "0"},
        {"non-route private", KNonRouteWord, u"@private", "0"},
        {"non-route one-way", KNonRouteWord, u"@one_way", "0"},
        {"non-route wrong way", KNonRouteWord, u"@wrong_way", "0"},
        {"non-route gradient", KNonRouteWord, u"@gradient", "0"},
        {"non-route pedestrian access", KNonRouteWord, u"@pedestrian_access", "1"},
        {"non-route cycle access", KNonRouteWord, u"@cycle_access", "1"},
        {"non-route motor vehicle access", KNonRouteWord, u"@motor_vehicle_access", "1"},
        {"non-route emergency vehicle access", KNonRouteWord, u"@emergency_vehicle_access", "1"},
        {"non-route other access", KNonRouteWord, u"@other_access", "0"},
        {"non-route drives on the right", KNonRouteWord, u"@drive_on_right", "1"},
        {"plain OsmType", KRoadWord, u"OsmType", "10"},
        {"plain FeatureType", KNonRouteWord, u"FeatureType", "16427"},
        {"plain Type", KNonRouteWord, u"Type", "2047"},
        {"$ before a plain name", KRoadWord, u"$OsmType", "10"},
        {"object type", KRoadWord, u"@type", "1"},
        {"object type by @ alone", KRoadWord, u"@", "1"},
        {"layer", KRoadWord, u"@layer", "roads"},
        {"identifier", KRoadWord, u"@id", "77"},
        {"unknown reserved name", KRoadWord, u"@colour", "#75"},
        {"reserved names are case-sensitive", KRoadWord, u"@Type", "#75"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The object type is fixed to a line for the whole table, which is why @type and @ alone
        // expect 1.
        const auto object = MakeDictionaryObject(MapObjectType::Line, row.word);
        // After the object come the known bounds, the name of the attribute to use as label, and
        // the projection; null leaves each one out.
        CMapObjectDictionary dictionary(*object, nullptr, nullptr, nullptr);
        EXPECT_EQ(Lookup(dictionary, row.variable), row.value);
    }
}

// Lookup turns any value into text, so it cannot show by itself that the name is a string. The
// second half compares it with a quoted literal inside an expression, the way a user of the
// language would.
TEST(MapObjectDictionaryTest, FeatureTypeNameIsAString) {
    const auto object = MakeDictionaryObject(MapObjectType::Line, KRoadWord);
    CMapObjectDictionary dictionary(*object, nullptr, nullptr, nullptr);
    EXPECT_EQ(Lookup(dictionary, u"@feature_type_name"), FeatureTypeName(10));
    CExpressionEvaluator evaluator(&dictionary);
    const String name(FeatureTypeName(10));
    EXPECT_TRUE(evaluator.EvaluateBoolean(String(u"@feature_type_name = '" + std::u16string(name.View()) + u"'")));
}

// Index order is part of the contract: object type, feature type, sub-type, then size. The
// polygon's box is 3200 by 2400 units, a diagonal of 4000, which gives 125 metres at 32 units to
// the metre.
TEST(MapObjectDictionaryTest, VariablesByIndex) {
    auto object = MakeDictionaryObject(MapObjectType::Polygon, KNonRouteWord);
    object->AppendContour(MakeContour({{0, 0}, {3200, 0}, {3200, 2400}}, true));
    CMapObjectDictionary dictionary(*object, nullptr, nullptr, nullptr);
    const char* expected[] = {"2", "16427", "2047", "125"};
    for (int32_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        TExpressionValue value;
        // Stops the test at once if an index is refused, since the value would then not hold an
        // answer worth comparing.
        ASSERT_TRUE(dictionary.VariableByIndex(index, value, nullptr, 0));
        EXPECT_EQ(value.ToText().TextView().ToUtf8(), expected[index]);
    }
    TExpressionValue value;
    // Indexes just outside 0 to 3 are refused through the return value, with no failure raised.
    EXPECT_FALSE(dictionary.VariableByIndex(4, value, nullptr, 0));
    EXPECT_FALSE(dictionary.VariableByIndex(-1, value, nullptr, 0));
}

// The diagonal is measured on the bounding box and scaled by 32 units per metre, without any
// projection. A point with no contour has size 0.
TEST(MapObjectDictionaryTest, SizeIsTheDiagonalInMetres) {
    const auto point = MakeDictionaryObject(MapObjectType::Point, 0);
    CMapObjectDictionary pointDictionary(*point, nullptr, nullptr, nullptr);
    EXPECT_EQ(Lookup(pointDictionary, u"@size"), "0");

    auto line = MakeDictionaryObject(MapObjectType::Line, 0);
    // The box starts away from the origin, so the result depends on the differences 3200 and 2400,
    // giving 4000 / 32 = 125, and not on the coordinates themselves.
    line->AppendContour(MakeContour({{100, 100}, {3300, 2500}}));
    CMapObjectDictionary lineDictionary(*line, nullptr, nullptr, nullptr);
    EXPECT_EQ(Lookup(lineDictionary, u"@size"), "125");

    // Bounds the caller knows win over the object's own box.
    const Rect bounds(0, 0, 640, 480);
    // The line's own box would give 125; the passed bounds give a diagonal of 800 units, and 800 /
    // 32 = 25.
    CMapObjectDictionary bounded(*line, &bounds, nullptr, nullptr);
    EXPECT_EQ(Lookup(bounded, u"@size"), "25");

    const String layer(u"roads");
    const String attributes;
    // This form is built from separate fields with no object behind it, so the bounds are its only
    // source for the size.
    CMapObjectDictionary fields(1, MapObjectType::Line, layer, FeatureInfo(), attributes, &bounds);
    EXPECT_EQ(Lookup(fields, u"@size"), "25");
    // With neither object nor bounds the size is 0 and not a failure, unlike area and length.
    CMapObjectDictionary noBounds(1, MapObjectType::Line, layer, FeatureInfo(), attributes, nullptr);
    EXPECT_EQ(Lookup(noBounds, u"@size"), "0");
}

// Expected values are taken from the object's own measuring methods, because ground measurements
// depend on the projection and are not round numbers. What is tested is that the dictionary passes
// the same figures on.
TEST(MapObjectDictionaryTest, AreaAndLengthNeedAnObjectAndAProjection) {
    const std::shared_ptr<const Projection> projection = MakeMercatorProjection(0);
    // Built directly because the shared helper leaves the projection null.
    auto square = NewBasicMapObject(DictionaryLayer("areas"), MapObjectType::Polygon, projection, 1, -1);
    square->AppendContour(MakeContour({{0, 0}, {32000, 0}, {32000, 32000}, {0, 32000}}, true));
    uint32_t error = 0;
    const double area = square->AreaInSquareMetres(error);
    const double length = square->LengthInMetres(error);
    ASSERT_EQ(error, Result::Success);
    // Guards against a comparison that would pass merely because both sides are zero.
    ASSERT_GT(area, 0);

    CMapObjectDictionary dictionary(*square, nullptr, nullptr, nullptr);
    // The expected number goes through NumberToText so that both sides are rounded and written by
    // the same rules.
    EXPECT_EQ(Lookup(dictionary, u"@area"), std::string(NumberToText(area).ToUtf8()));
    EXPECT_EQ(Lookup(dictionary, u"@length"), std::string(NumberToText(length).ToUtf8()));

    // Without a projection of its own the object needs one given.
    auto bare = NewBasicMapObject(DictionaryLayer("areas"), MapObjectType::Polygon, nullptr, 1, -1);
    bare->AppendContour(MakeContour({{0, 0}, {32000, 0}, {32000, 32000}, {0, 32000}}, true));
    CMapObjectDictionary withoutProjection(*bare, nullptr, nullptr, nullptr);
    // The name is known but cannot be computed, so the answer is a failure code and not
    // "undefined" or 0.
    EXPECT_EQ(Lookup(withoutProjection, u"@area"), "#75");
    // The contour and projection equal those of the first square, so the area must match whether
    // the projection comes from the object or from the dictionary's caller.
    CMapObjectDictionary withProjection(*bare, nullptr, nullptr, projection.get());
    EXPECT_EQ(Lookup(withProjection, u"@area"), std::string(NumberToText(area).ToUtf8()));

    const String layer(u"areas");
    const String attributes;
    // Without an object there is no contour to measure, so the length fails with the same code as
    // an area without a projection.
    CMapObjectDictionary fields(1, MapObjectType::Polygon, layer, FeatureInfo(), attributes, nullptr);
    EXPECT_EQ(Lookup(fields, u"@length"), "#75");
}

// Rows call the dictionary directly because they pass subscripts, which Lookup does not support.
// The first subscript is a field number counted from 0, the second the separator.
TEST(MapObjectDictionaryTest, AttributesAndSubscripts) {
    // Entries are split by null characters, and the first one, which has no equals sign, is the
    // label. The sv suffix is essential: a plain literal would convert up to its first null and
    // leave only "Main Street". An entry must not begin with an octal digit straight after \0, or
    // the digit would become part of the escape.
    const auto object =
        MakeDictionaryObject(MapObjectType::Line, KRoadWord, u"Main Street\0ref=A1;B2\0height=12\0RoadType=x"sv);
    CMapObjectDictionary dictionary(*object, nullptr, nullptr, nullptr);
    const TExpressionValue semicolon = TExpressionValue::FromText(Text(u";"));
    struct TCase {
        const char* name;
        std::u16string_view variable;
        std::vector<TExpressionValue> arguments;
        const char* value;
    };
    // Splitting "A1;B2" at the semicolon gives A1 for field 0 and B2 for field 1; fields 2 and -1
    // are empty strings, not undefined. With no separator given, the semicolon does not split, so
    // field 0 is the whole text. The $ prefix reaches an attribute by name, and alone it means the
    // label.
    const TCase cases[] = {
        {"attribute", u"ref", {}, "A1;B2"},
        {"first field", u"ref", {TExpressionValue::FromNumber(0), semicolon}, "A1"},
        {"second field", u"ref", {TExpressionValue::FromNumber(1), semicolon}, "B2"},
        {"missing field is empty", u"ref", {TExpressionValue::FromNumber(2), semicolon}, ""},
        {"negative field is empty", u"ref", {TExpressionValue::FromNumber(-1), semicolon}, ""},
        {"default separators", u"ref", {TExpressionValue::FromNumber(0)}, "A1;B2"},
        {"separator that is no string", u"ref", {TExpressionValue::FromNumber(1), TExpressionValue::FromNumber(1)}, ""},
        {"$ alone is the label", u"$", {}, "Main Street"},
        {"$ before an attribute", u"$ref", {}, "A1;B2"},
        {"empty name", u"", {}, "undefined"},
        {"missing attribute", u"colour", {}, "undefined"},
        {"RoadType is an attribute here", u"RoadType", {}, "x"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Stays "undefined" unless the dictionary accepts the name, which keeps an unknown
        // attribute distinct from one whose field is empty.
        std::string described = "undefined";
        TExpressionValue value;
        if (dictionary.VariableByName(String(row.variable), value, row.arguments.data(), row.arguments.size())) {
            EXPECT_TRUE(value.IsString());
            described = value.TextView().ToUtf8();
        }
        EXPECT_EQ(described, row.value);
    }

    CExpressionEvaluator evaluator(&dictionary);
    // Attribute text must be compared as a number here: as text, "12" sorts before "9" and the
    // result would be false.
    EXPECT_TRUE(evaluator.EvaluateBoolean(String(u"height > 9")));
    // The two subscripts arrive at the dictionary as the arguments 1 and ";", matching the "second
    // field" row above.
    EXPECT_TRUE(evaluator.EvaluateBoolean(String(u"ref[1][';'] = 'B2'")));
    // A missing plain attribute simply counts as false, so expressions may test for its presence.
    // An unknown name after @ raises a failure instead.
    EXPECT_FALSE(evaluator.EvaluateBoolean(String(u"colour")));
    EXPECT_EQ(ResultOf([&] { evaluator.EvaluateBoolean(String(u"@colour")); }), Result::VariableNotAllowed);
}

// The chosen attribute replaces the label only where it exists. An object lacking name:en falls
// back to its first entry, and one with no attributes has no label at all.
TEST(MapObjectDictionaryTest, LabelAttributeNameChoosesTheLabel) {
    const String nameEn(u"name:en");
    const auto translated = MakeDictionaryObject(MapObjectType::Point, 0, u"Ulmenweg\0name:en=Elm Road"sv);
    CMapObjectDictionary withTranslation(*translated, nullptr, &nameEn, nullptr);
    EXPECT_EQ(Lookup(withTranslation, u"$"), "Elm Road");

    const auto untranslated = MakeDictionaryObject(MapObjectType::Point, 0, u"Ulmenweg\0ref=7"sv);
    CMapObjectDictionary withoutTranslation(*untranslated, nullptr, &nameEn, nullptr);
    EXPECT_EQ(Lookup(withoutTranslation, u"$"), "Ulmenweg");

    const auto empty = MakeDictionaryObject(MapObjectType::Point, 0);
    CMapObjectDictionary noAttributes(*empty, nullptr, &nameEn, nullptr);
    EXPECT_EQ(Lookup(noAttributes, u"$"), "undefined");
    // Variables from the feature word do not depend on attributes: a zero word still answers 0,
    // not undefined.
    EXPECT_EQ(Lookup(noAttributes, u"OsmType"), "0");
}

// Object type, layer and feature type must agree first. After that, an equal non-empty label or an
// equal ref is enough.
TEST(MapObjectDictionaryTest, SameFeature) {
    struct TSide {
        MapObjectType type;
        const char* layer;
        uint32_t word;
        std::u16string_view attributes;
    };
    struct TCase {
        const char* name;
        TSide first;
        TSide second;
        bool same;
    };
    const uint32_t road = FeatureInfo(10).Word();
    const uint32_t path = FeatureInfo(18).Word();
    // A leading \0 makes the label empty while keeping the ref. Two empty labels do not count as a
    // match, so without a ref such objects stay different, and with refs A1 and A2 as well. "Elm
    // Road" and "Elm Rd" still match through their shared ref A1. Adding the toll flag to one word
    // changes nothing, so words must not be compared whole.
    const TCase cases[] = {
        {"empty labels, same ref",
         {MapObjectType::Line, "roads", road, u"\0ref=A1"sv},
         {MapObjectType::Line, "roads", road, u"\0ref=A1"sv},
         true},
        {"different labels, no ref",
         {MapObjectType::Line, "roads", road, u"Elm Road"sv},
         {MapObjectType::Line, "roads", road, u"Oak Road"sv},
         false},
        {"same labels",
         {MapObjectType::Line, "roads", road, u"Elm Road"sv},
         {MapObjectType::Line, "roads", road, u"Elm Road"sv},
         true},
        {"different labels, same ref",
         {MapObjectType::Line, "roads", road, u"Elm Road\0ref=A1"sv},
         {MapObjectType::Line, "roads", road, u"Elm Rd\0ref=A1"sv},
         true},
        {"empty labels, no ref",
         {MapObjectType::Line, "roads", road, u""sv},
         {MapObjectType::Line, "roads", road, u""sv},
         false},
        {"empty labels, different refs",
         {MapObjectType::Line, "roads", road, u"\0ref=A1"sv},
         {MapObjectType::Line, "roads", road, u"\0ref=A2"sv},
         false},
        {"different object types",
         {MapObjectType::Line, "roads", road, u"Elm Road"sv},
         {MapObjectType::Polygon, "roads", road, u"Elm Road"sv},
         false},
        {"different layers",
         {MapObjectType::Line, "roads", road, u"Elm Road"sv},
         {MapObjectType::Line, "paths", road, u"Elm Road"sv},
         false},
        {"different feature types",
         {MapObjectType::Line, "roads", road, u"Elm Road"sv},
         {MapObjectType::Line, "roads", path, u"Elm Road"sv},
         false},
        {"same feature type, other flags",
         {MapObjectType::Line, "roads", road, u"Elm Road"sv},
         {MapObjectType::Line, "roads", road | FeatureInfo::KToll, u"Elm Road"sv},
         true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Both sides are built separately, so a match can come only from their contents and not
        // from shared strings.
        const auto first = MakeDictionaryObject(row.first.type, row.first.word, row.first.attributes, row.first.layer);
        const auto second =
            MakeDictionaryObject(row.second.type, row.second.word, row.second.attributes, row.second.layer);
        EXPECT_EQ(first->SameFeature(*second), row.same);
    }
}

} // namespace
