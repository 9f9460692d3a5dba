/*
 * A condition text is turned either into a direct integer test on an object's type, feature type
 * or sub-type, or into a compiled expression, and these tests check that choice and that both
 * forms give the same answer. Conditions are then put into lists, where levels make a tree and the
 * walk returns the result index of the deepest match. Small helpers build the objects from a
 * feature word and an attribute block. Matching is tried on whole objects, through a dictionary
 * and on loose fields before an object exists; the integer array behind sets and ranges, the
 * written bytes and use on several threads are covered too.
 */
#include "mapdata/expressions/MapDataCondition.h"

#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/MapObjectDictionary.h"
#include "mapdata/expressions/SmallIntArray.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/OutlineTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;
using namespace std::literals;

namespace {

// The attribute block starts with the label, and each key=value pair follows a zero unit, so a
// block without a label begins with that zero. Callers with such literals use the sv suffix,
// because a view made from a plain literal would end at the first zero.
std::unique_ptr<CBasicMapObject> MakeConditionObject(MapObjectType type, uint32_t word,
                                                     std::u16string_view attributes = {}) {
    auto object = NewBasicMapObject(std::make_shared<const String>("layer"), type, nullptr, 1, -1);
    object->SetFeatureInfo(FeatureInfo::FromWord(word));
    object->SetStringAttributes(String(attributes));
    return object;
}

// The word of a non-route of the feature type with the sub-type.
uint32_t NonRouteWord(uint32_t featureType, uint32_t subType) { return featureType << 6 | subType << 21; }

std::vector<uint32_t> ValuesOf(const SmallIntArray& values) {
    return std::vector<uint32_t>(values.begin(), values.end());
}

// Four values fit inside the object and the fifth moves them all to the heap, so copying, moving
// and assigning have to work in both states.
TEST(SmallIntArrayTest, FourInlineThenTheHeap) {
    SmallIntArray values;
    EXPECT_TRUE(values.Empty());
    EXPECT_EQ(values.Size(), 0u);
    for (uint32_t i = 1; i <= 4; ++i)
        values.Append(i);
    EXPECT_FALSE(values.OnHeap());
    EXPECT_EQ(ValuesOf(values), (std::vector<uint32_t>{1, 2, 3, 4}));
    // The largest 32-bit value is the one that forces the move to the heap, which shows that the
    // full unsigned range is kept and no value is reserved as a marker.
    values.Append(0xFFFFFFFF);
    values.Append(6);
    EXPECT_TRUE(values.OnHeap());
    EXPECT_EQ(ValuesOf(values), (std::vector<uint32_t>{1, 2, 3, 4, 0xFFFFFFFF, 6}));

    SmallIntArray copy(values);
    // Appending to the source after the copy shows that the two do not share a heap block: the
    // copy stays at six.
    values.Append(7);
    EXPECT_EQ(copy.Size(), 6u);
    EXPECT_TRUE(copy.OnHeap());
    SmallIntArray assigned;
    assigned.Append(9);
    assigned = copy;
    EXPECT_EQ(ValuesOf(assigned), ValuesOf(copy));
    // Self-assignment must not release the heap block before its values have been read.
    assigned = assigned;
    EXPECT_EQ(assigned.Size(), 6u);

    // The source holds seven values by now. A moved-from array must be empty, which is more than
    // the valid but unspecified state usual for standard types.
    SmallIntArray moved(std::move(values));
    EXPECT_EQ(moved.Size(), 7u);
    EXPECT_TRUE(values.Empty());
    SmallIntArray small;
    small.Append(1);
    // An inline array is moved over one that holds seven heap values; none of the old values may
    // remain.
    moved = std::move(small);
    EXPECT_EQ(ValuesOf(moved), (std::vector<uint32_t>{1}));
    moved.Clear();
    EXPECT_TRUE(moved.Empty());
}

// The expected classification of one text. Only ValueEquals rows use value, and only set and range
// rows use values, a range being stored as its lower and upper bound; elsewhere they stay 0 and
// empty.
struct TClassCase {
    const char* name;
    std::u16string text;
    ConditionKind kind;
    // Also expected for rows that remain expressions: it names the feature type for @feature_type
    // notin {5}, and is ObjectType where no selector variable appears.
    ConditionSelector selector;
    int32_t value;
    std::vector<uint32_t> values;
    // True when a plain name has to be read from the object's attributes, even one inside a set,
    // as the x in {1, x}.
    bool needsAttributes;
    // True for @area and @length but not for @size.
    bool needsMeasures;
};

constexpr auto KExpression = ConditionKind::Expression;
constexpr auto KObjectType = ConditionSelector::ObjectType;
constexpr auto KFeatureType = ConditionSelector::FeatureType;
constexpr auto KSubType = ConditionSelector::SubType;

// A text becomes an integer test only if the selector variable comes first, a single test is made
// and its constants are whole numbers from 0 to 2147483647. 3000000000 is beyond that range and
// would turn negative in a 32-bit signed value. 'motorway' qualifies because a constant text is
// read as a feature-type name, here with the number 0. An empty text is Always, while spaces alone
// are compiled as an expression.
const TClassCase KClassCases[] = {
    {"empty text", u"", ConditionKind::Always, KObjectType, 0, {}, false, false},
    {"feature type equal", u"@feature_type = 5", ConditionKind::ValueEquals, KFeatureType, 5, {}, false, false},
    {"feature type in a set",
     u"@feature_type in {5, 7}",
     ConditionKind::ValueInSet,
     KFeatureType,
     0,
     {5, 7},
     false,
     false},
    {"sub-type in a range", u"@sub_type in [1, 5]", ConditionKind::ValueInRanges, KSubType, 0, {1, 5}, false, false},
    {"variable not first", u"5 = @feature_type", KExpression, KFeatureType, 0, {}, false, false},
    {"member not a constant", u"@feature_type in {1, x}", KExpression, KFeatureType, 0, {}, true, false},
    {"object type by @type", u"@type = 2", ConditionKind::ValueEquals, KObjectType, 2, {}, false, false},
    {"object type by @", u"@ = 2", ConditionKind::ValueEquals, KObjectType, 2, {}, false, false},
    {"attribute", u"name = 'x'", KExpression, KObjectType, 0, {}, true, false},
    {"attribute after $", u"$name = 'x'", KExpression, KObjectType, 0, {}, true, false},
    {"area", u"@area > 1000", KExpression, KObjectType, 0, {}, false, true},
    {"length", u"@length < 5", KExpression, KObjectType, 0, {}, false, true},
    {"size", u"@size > 100", KExpression, KObjectType, 0, {}, false, false},
    {"layer", u"@layer = 'roads'", KExpression, KObjectType, 0, {}, false, false},
    {"feature-type name", u"@feature_type = 'motorway'", ConditionKind::ValueEquals, KFeatureType, 0, {}, false, false},
    {"RoadType", u"RoadType = 4", ConditionKind::ValueEquals, KFeatureType, 4, {}, false, false},
    {"OsmType in a set", u"OsmType in {1, 2}", ConditionKind::ValueInSet, KFeatureType, 0, {1, 2}, false, false},
    {"Type", u"Type = 3", ConditionKind::ValueEquals, KSubType, 3, {}, false, false},
    {"not in a set", u"@feature_type notin {5}", KExpression, KFeatureType, 0, {}, false, false},
    {"two tests", u"@feature_type = 5 and @sub_type = 1", KExpression, KFeatureType, 0, {}, false, false},
    {"six members",
     u"@feature_type in {1, 2, 3, 4, 5, 6}",
     ConditionKind::ValueInSet,
     KFeatureType,
     0,
     {1, 2, 3, 4, 5, 6},
     false,
     false},
    {"empty set", u"@feature_type in {}", ConditionKind::ValueInSet, KFeatureType, 0, {}, false, false},
    {"spaces only", u"  ", KExpression, KObjectType, 0, {}, false, false},
    // Fault: constants were truncated to integers, so these became integer
    // tests that disagree with the expression.
    {"fraction stays an expression", u"@feature_type = 5.5", KExpression, KFeatureType, 0, {}, false, false},
    {"negative bound stays an expression", u"@sub_type in [-1, 5]", KExpression, KSubType, 0, {}, false, false},
    {"negative member stays an expression",
     u"@feature_type in {5, -2}",
     KExpression,
     KFeatureType,
     0,
     {},
     false,
     false},
    {"fractional object type stays an expression", u"@ = 1.5", KExpression, KObjectType, 0, {}, false, false},
    {"constant beyond 31 bits stays an expression",
     u"@feature_type = 3000000000",
     KExpression,
     KFeatureType,
     0,
     {},
     false,
     false},
    {"fractional bound stays an expression",
     u"@feature_type in [0.5, 2]",
     KExpression,
     KFeatureType,
     0,
     {},
     false,
     false},
};

TEST(MapDataConditionTest, Classification) {
    for (const TClassCase& row : KClassCases) {
        SCOPED_TRACE(row.name);
        const MapDataCondition condition(String(row.text), 4, 1);
        EXPECT_EQ(condition.ResultIndex(), 4);
        EXPECT_EQ(condition.Level(), 1);
        EXPECT_EQ(condition.Kind(), row.kind);
        EXPECT_EQ(condition.Selector(), row.selector);
        EXPECT_EQ(condition.Value(), row.value);
        EXPECT_EQ(ValuesOf(condition.Values()), row.values);
        EXPECT_EQ(condition.NeedsAttributes(), row.needsAttributes);
        EXPECT_EQ(condition.NeedsMeasures(), row.needsMeasures);
    }
}

TEST(MapDataConditionTest, SelectorsAndSizeAreLookedUpByIndex) {
    const MapDataCondition size(String(u"@size > 100"), 0, 0);
    ASSERT_GE(size.Program().Size(), 1u);
    // The first instruction is the variable itself, and its number is the index under which the
    // dictionary finds @size.
    EXPECT_EQ(size.Program()[0].Number(), 3);
    // In an evaluated program RoadType still means the feature type.
    const MapDataCondition road(String(u"RoadType = 4 or name = 'x'"), 0, 0);
    EXPECT_EQ(road.Kind(), KExpression);
    EXPECT_EQ(road.Program()[0].Number(), 1);
    // The object has the feature type 4, an attribute RoadType with the value 7 and no name. The
    // condition can only be true if RoadType reads the feature type; read as the attribute, 7 = 4
    // would be false and so would the second test.
    const auto object = MakeConditionObject(MapObjectType::Line, FeatureInfo(4).Word(), u"\0RoadType=7"sv);
    EXPECT_TRUE(road.Matches(*object, nullptr));
}

// Every optimised kind must agree with the expression it came from, over
// objects of several types, feature types and sub-types.
TEST(MapDataConditionTest, OptimisedConditionsAgreeWithTheirExpressions) {
    const std::u16string texts[] = {
        u"@feature_type = 5",
        u"@feature_type in {5, 7}",
        u"@sub_type in [1, 5]",
        u"@type = 2",
        u"@ = 1",
        u"@feature_type = 5.5",
        u"@sub_type in [-1, 5]",
        u"@feature_type in {5, -2}",
        u"@ = 1.5",
        u"@feature_type in [0.5, 2]",
        u"@feature_type = 3000000000",
        u"@feature_type = 'motorway'",
        u"OsmType in [10, 20]",
        u"Type = 3",
        u"@feature_type in {}",
    };
    // Three object types with eight feature types and six sub-types each make 42 objects, and each
    // of the 15 texts is tried on all of them. The numbers lie on and beside the bounds used in
    // the texts, such as 10, 20 and 21 for the range [10, 20].
    std::vector<std::unique_ptr<CBasicMapObject>> objects;
    for (MapObjectType type : {MapObjectType::Point, MapObjectType::Line, MapObjectType::Polygon}) {
        for (uint16_t featureType : std::initializer_list<uint16_t>{0, 1, 2, 5, 7, 10, 20, 21})
            objects.push_back(MakeConditionObject(type, FeatureInfo(featureType).Word()));
        // 2047 is the largest sub-type that fits: shifted left by 21 it fills the top eleven bits
        // of the word.
        for (uint32_t subType : {0u, 1u, 3u, 5u, 6u, 2047u})
            objects.push_back(MakeConditionObject(type, NonRouteWord(40, subType)));
    }
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(String(text).ToUtf8());
        const MapDataCondition condition{String(text), 0, 0};
        for (const auto& object : objects) {
            CMapObjectDictionary dictionary(*object, nullptr, nullptr, nullptr);
            CExpressionEvaluator evaluator(&dictionary);
            // The evaluator reads the original text, so this answer does not depend on how the
            // condition was classified.
            const bool expected = evaluator.EvaluateBoolean(String(text));
            EXPECT_EQ(condition.Matches(*object, nullptr), expected)
                << "object type " << int(object->ObjectType()) << ", word " << object->GetFeatureInfo().Word();
            // A new dictionary serves the second form of Matches, so nothing left in the first one
            // by the evaluator can influence it.
            CMapObjectDictionary again(*object, nullptr, nullptr, nullptr);
            EXPECT_EQ(condition.Matches(again), expected);
        }
    }
}

// Fault: the two named cases of the truncating optimisation.
TEST(MapDataConditionTest, FractionsAndNegativeBoundsMatchAsTheExpressionDoes) {
    const auto type5 = MakeConditionObject(MapObjectType::Line, FeatureInfo(5).Word());
    // Cut to an integer, 5.5 would become 5 and wrongly match this object.
    EXPECT_FALSE(MapDataCondition(String(u"@feature_type = 5.5"), 0, 0).Matches(*type5, nullptr));
    const auto subType3 = MakeConditionObject(MapObjectType::Polygon, NonRouteWord(40, 3));
    // As an unsigned number the bound -1 would be 4294967295 and shut out the sub-type 3, which
    // lies inside the range.
    EXPECT_TRUE(MapDataCondition(String(u"@sub_type in [-1, 5]"), 0, 0).Matches(*subType3, nullptr));
}

TEST(MapDataConditionTest, RangesIncludeTheirBounds) {
    const MapDataCondition condition(String(u"@feature_type in [10, 20]"), 0, 0);
    // Makes sure the rows below exercise the integer range test and not the expression behind it.
    ASSERT_EQ(condition.Kind(), ConditionKind::ValueInRanges);
    struct TCase {
        uint16_t featureType;
        bool matches;
    };
    for (const TCase& row : {TCase{9, false}, TCase{10, true}, TCase{15, true}, TCase{20, true}, TCase{21, false}}) {
        SCOPED_TRACE(row.featureType);
        EXPECT_EQ(
            condition.Matches(*MakeConditionObject(MapObjectType::Line, FeatureInfo(row.featureType).Word()), nullptr),
            row.matches);
    }
}

TEST(MapDataConditionTest, ConstantConditions) {
    const auto object = MakeConditionObject(MapObjectType::Point, 0);
    EXPECT_TRUE(MapDataCondition(String(), 0, 0).Matches(*object, nullptr));
    EXPECT_TRUE(MapDataCondition::Constant(true, 0, 0).Matches(*object, nullptr));
    EXPECT_FALSE(MapDataCondition::Constant(false, 0, 0).Matches(*object, nullptr));
    EXPECT_EQ(MapDataCondition::Constant(false, 0, 0).Kind(), ConditionKind::Never);
}

TEST(MapDataConditionTest, FailuresOfBuildingAndMatching) {
    struct TCase {
        const char* name;
        std::u16string text;
        uint32_t error;
    };
    // Names and syntax are checked while the condition is built, but a division by zero depends on
    // the object and can only show when matching. The list constructor must pass out the same
    // codes as a single condition.
    const TCase cases[] = {
        {"unknown reserved name", u"@colour = 1", Result::VariableNotAllowed},
        {"unknown reserved name inside", u"name = 'x' or @colour", Result::VariableNotAllowed},
        {"operator at the end", u"1 +", Result::Corrupt},
        {"left-over text", u"@type = 1 )", Result::Corrupt},
        {"division by zero compiles", u"1 / @sub_type > 0", Result::Success},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResultOf([&] { MapDataCondition condition(String(row.text), 0, 0); }), row.error);
        EXPECT_EQ(ResultOf([&] { MapDataConditionList list{String(row.text)}; }), row.error);
    }
    const MapDataCondition division(String(u"1 / @sub_type > 0"), 0, 0);
    // The sub-type 0 makes the condition 1 / 0, so the text that compiled above now fails.
    const auto object = MakeConditionObject(MapObjectType::Point, NonRouteWord(40, 0));
    EXPECT_EQ(ResultOf([&] { division.Matches(*object, nullptr); }), Result::DivideByZero);
}

// Records of the list "a", "b", ... at the levels, whose result indices are
// their positions; each is true when the object has that attribute.
MapDataConditionList Tree(std::initializer_list<int32_t> levels) {
    std::vector<MapDataCondition> conditions;
    // Letters and indices advance together: the levels 0, 1, 1 give a with index 0, b with index 1
    // and c with index 2. Each text is just the name, which is true for a non-empty attribute and
    // false for one the object lacks.
    char16_t name = u'a';
    int32_t index = 0;
    for (int32_t level : levels)
        conditions.emplace_back(String(std::u16string(1, name++)), index++, level);
    return MapDataConditionList(std::move(conditions));
}

// An object with an attribute for each letter.
std::unique_ptr<CBasicMapObject> WithAttributeText(const char16_t* letters) {
    std::u16string block;
    for (const char16_t* letter = letters; *letter; ++letter) {
        // The zero is appended as a single unit, since appending a literal that starts with a zero
        // would add nothing. The letters ac give a block with a=1 and c=1, each behind its own
        // zero.
        block += u'\0';
        block += *letter;
        block += u"=1";
    }
    return MakeConditionObject(MapObjectType::Point, 0, block);
}

// A match is remembered and the walk goes on among its children; a record that fails is skipped
// with everything below it. With the levels 0, 1, 2, 1, 0 and the attributes abde, a and b match
// and the grandchild c fails, so the result is b with index 1, and its later sibling d is not
// tried. With bcde the first record fails, its three descendants are passed over and e gives 4.
TEST(MapDataConditionTest, ListsReportTheDeepestMatchOfTheFirstMatchingPath) {
    struct TCase {
        const char* name;
        std::initializer_list<int32_t> levels;
        const char16_t* attributes;
        int32_t result;
    };
    const TCase cases[] = {
        {"first and third match", {0, 1, 1, 0}, u"ac", 2},
        {"only the first matches", {0, 1, 1, 0}, u"a", 0},
        {"a failed parent skips its children", {0, 1, 1, 0}, u"bd", 3},
        {"nothing matches", {0, 1, 1, 0}, u"", -1},
        {"first matching sibling wins", {0, 0}, u"ab", 0},
        {"matching child with a failing grandchild", {0, 1, 2, 1, 0}, u"abde", 1},
        {"failing child skips its grandchild", {0, 1, 2, 1, 0}, u"acd", 3},
        {"three levels deep", {0, 1, 2, 1, 0}, u"abc", 2},
        {"later top-level record", {0, 1, 2, 1, 0}, u"bcde", 4},
        {"levels need not start at 0", {2, 3, 2}, u"c", 2},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const MapDataConditionList list = Tree(row.levels);
        const auto object = WithAttributeText(row.attributes);
        EXPECT_EQ(list.MatchObject(*object, nullptr, nullptr), row.result);
        const MapDataCondition* begin = list.Conditions().data();
        CMapObjectDictionary dictionary(*object, nullptr, nullptr, nullptr);
        // Takes the records as a half-open range and returns a pointer into it, or null for no
        // match, which is mapped to the -1 that MatchObject returns.
        const MapDataCondition* found = FindMatchingCondition(dictionary, begin, begin + list.Conditions().size());
        EXPECT_EQ(found ? found->ResultIndex() : -1, row.result);
    }
}

TEST(MapDataConditionTest, EmptyListsMatchNothing) {
    const auto object = MakeConditionObject(MapObjectType::Point, 0);
    // An empty text gives a list without conditions, which matches nothing, whereas a single
    // MapDataCondition built from an empty text is Always and matches.
    const MapDataConditionList fromText{String()};
    EXPECT_TRUE(fromText.Empty());
    EXPECT_EQ(fromText.MatchObject(*object, nullptr, nullptr), -1);
    EXPECT_EQ(
        MapDataConditionList().MatchFields(1, MapObjectType::Point, String(u"x"), FeatureInfo(), String(), nullptr),
        -1);
    // One condition from a text: result index 0 at level 0.
    const auto shared = MapDataConditionList::NewShared(String(u"@type = 0"));
    ASSERT_EQ(shared->Conditions().size(), 1u);
    EXPECT_EQ(shared->MatchObject(*object, nullptr, nullptr), 0);
}

TEST(MapDataConditionTest, ListFlagsCombineTheirConditions) {
    std::vector<MapDataCondition> conditions;
    conditions.emplace_back(String(u"@feature_type = 1"), 0, 0);
    // The vector is passed as a copy source and not moved, because more conditions are added to it
    // below.
    EXPECT_FALSE(MapDataConditionList(conditions).NeedsAttributes());
    conditions.emplace_back(String(u"name = 'x'"), 1, 0);
    const MapDataConditionList withAttributes(conditions);
    EXPECT_TRUE(withAttributes.NeedsAttributes());
    EXPECT_FALSE(withAttributes.NeedsMeasures());
    // This condition sits at level 1, so the flags have to take in children as well as top-level
    // records.
    conditions.emplace_back(String(u"@length > 10"), 2, 1);
    const MapDataConditionList withMeasures(conditions);
    EXPECT_TRUE(withMeasures.NeedsAttributes());
    EXPECT_TRUE(withMeasures.NeedsMeasures());
    const MapDataConditionList measuresOnly{String(u"@area > 1")};
    EXPECT_FALSE(measuresOnly.NeedsAttributes());
    EXPECT_TRUE(measuresOnly.NeedsMeasures());
}

// MatchFields decides from separate fields, here the identifier 9, a line on the layer roads and
// its attribute block. Bounds may be null, in which case @size reads 0. Area and length need the
// object's geometry and fail with VariableNotAllowed even when bounds are given.
TEST(MapDataConditionTest, MatchFieldsBeforeDecoding) {
    const String layer(u"roads");
    const String attributes(u"Elm Road\0ref=A1"sv);
    const Rect bounds(0, 0, 3200, 2400);
    const FeatureInfo road(10);
    struct TCase {
        const char* name;
        std::u16string text;
        const Rect* bounds;
        // The result index, or the Result code as a negative number.
        int64_t result;
    };
    const TCase cases[] = {
        {"feature type", u"@feature_type = 10", nullptr, 0},
        {"object type", u"@type = 1", nullptr, 0},
        {"attribute", u"ref = 'A1'", nullptr, 0},
        {"label", u"$ = 'Elm Road'", nullptr, 0},
        {"layer", u"@layer = 'roads'", nullptr, 0},
        {"identifier", u"@id = 9", nullptr, 0},
        {"size from the bounds", u"@size = 125", &bounds, 0},
        {"size without bounds", u"@size = 0", nullptr, 0},
        {"no match", u"@feature_type = 11", nullptr, -1},
        {"area needs the object", u"@area > 0", &bounds, -int64_t(Result::VariableNotAllowed)},
        {"length needs the object", u"@length > 0", nullptr, -int64_t(Result::VariableNotAllowed)},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const MapDataConditionList list{String(row.text)};
        int64_t result = 0;
        const uint32_t error =
            ResultOf([&] { result = list.MatchFields(9, MapObjectType::Line, layer, road, attributes, row.bounds); });
        // A throwing call leaves result at its starting 0, so the error is looked at first and
        // shown as its negated code.
        EXPECT_EQ(error == Result::Success ? result : -int64_t(error), row.result);
    }
}

// Area needs a projection. The list call accepts one as its last argument and passes it on; with
// null there and none in the object, @area is refused with VariableNotAllowed and does not read as
// 0.
TEST(MapDataConditionTest, MeasuresUseTheGivenProjection) {
    const std::shared_ptr<const Projection> projection = MakeMercatorProjection(0);
    auto square = NewBasicMapObject(std::make_shared<const String>("areas"), MapObjectType::Polygon, nullptr, 1, -1);
    square->AppendContour(MakeContour({{0, 0}, {32000, 0}, {32000, 32000}, {0, 32000}}, true));
    const MapDataConditionList list{String(u"@area > 100000")};
    EXPECT_EQ(list.MatchObject(*square, nullptr, projection.get()), 0);
    EXPECT_EQ(ResultOf([&] { list.MatchObject(*square, nullptr, nullptr); }), Result::VariableNotAllowed);
    // A single condition has no projection: the object's own is needed.
    EXPECT_EQ(ResultOf([&] { list.Conditions()[0].Matches(*square, nullptr); }), Result::VariableNotAllowed);
}

TEST(MapDataConditionTest, CopiesKeepAllMembers) {
    const MapDataCondition original(String(u"@feature_type in {1, 2, 3, 4, 5, 6}"), 3, 2);
    // Six values exceed the four kept inline, so the copies below have to duplicate a heap block
    // and not just the object.
    ASSERT_TRUE(original.Values().OnHeap());
    const MapDataCondition copy = original;
    EXPECT_EQ(ValuesOf(copy.Values()), ValuesOf(original.Values()));
    const MapDataConditionList list(std::vector<MapDataCondition>{original, copy});
    const auto type6 = MakeConditionObject(MapObjectType::Line, FeatureInfo(6).Word());
    // Both records match and stand on the same level, so the first one decides, and its result
    // index 3 is returned rather than its position 0.
    EXPECT_EQ(list.MatchObject(*type6, nullptr, nullptr), 3);
    const MapDataConditionList listCopy = list;
    EXPECT_EQ(ValuesOf(listCopy.Conditions()[1].Values()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

// The bytes are compared exactly, so a change to the order or encoding of the written fields fails
// here even if writing and reading still agree with each other.
TEST(MapDataConditionTest, BinaryForm) {
    const auto bytesOf = [](const MapDataCondition& condition) {
        MemoryOutputStream stream;
        WriteMapDataCondition(condition, stream);
        return stream.Bytes();
    };
    std::vector<uint8_t> featureType = {0x0E, 0x01, 0x03, 0x15, 0x02, 13};
    // The variable's name is written as one byte per character.
    for (char c : std::string("@feature_type"))
        featureType.push_back(uint8_t(c));
    featureType.insert(featureType.end(), {0x01, 0x0A, 0x80, 0x01});
    EXPECT_EQ(bytesOf(MapDataCondition(String(u"@feature_type = 5"), 7, 1)), featureType);
    EXPECT_EQ(bytesOf(MapDataCondition::Constant(true, -1, 2)), (std::vector<uint8_t>{0x01, 0x02, 0x01, 0x01, 0x02}));
    EXPECT_EQ(bytesOf(MapDataCondition::Constant(false, 3, 0)), (std::vector<uint8_t>{0x06, 0x00, 0x01, 0x00}));
    EXPECT_EQ(bytesOf(MapDataCondition(String(), 0, 0)), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x01, 0x02}));
}

// Conditions are compiled and tested on several threads at once; the shared
// sample object is only read.
TEST(MapDataConditionTest, BuildingAndMatchingOnSeveralThreads) {
    const auto road = MakeConditionObject(MapObjectType::Line, FeatureInfo(4).Word(), u"Elm\0ref=A1"sv);
    // Each thread counts in an element of its own, so the counters need no lock.
    std::vector<int> matches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < matches.size(); ++t) {
        // The index is captured by value because the loop goes on changing t while the thread
        // runs. The rest is captured by reference, so the threads must be joined before these
        // locals go out of scope.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The list is built anew in each round, so compiling as well as matching overlaps
                // between threads. All three tests hold for the sample: feature type 4, ref A1 and
                // a size not below 0.
                const MapDataConditionList list{String(u"@feature_type in [1, 5] and ref = 'A1' and @size >= 0")};
                matches[t] += list.MatchObject(*road, nullptr, nullptr) == 0 ? 1 : 0;
            }
        });
    }
    // Joining also makes the counts written by the threads visible here, so they are read only
    // afterwards.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : matches)
        EXPECT_EQ(count, 50);
}

} // namespace
