/*
 * Checks the text that DescriptionText makes of a map object, compared character by character. It
 * begins with identifier, name, layer, object type and feature type, goes on with items decoded
 * from the feature word, and then lists the attributes after a semicolon. Object builds the source
 * from a raw word and an attribute block, in which zero units separate the name and the
 * attributes. Route and Member pack the bits of routes and turn restrictions by hand.
 */
#include "mapdata/objects/BasicMapObject.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace std::literals;

namespace {

// Status is in bits 0-1 and the type starts at bit 6. The level in bits 2-5 has no parameter and
// is passed within flags, as in 1u << 2 for level 1.
constexpr uint32_t Route(uint32_t status, uint32_t type, uint32_t flags = 0) { return status | type << 6 | flags; }
constexpr uint32_t Bit(int n) { return 1u << n; }

// Takes a view so that zero units in the block survive. The identifier is fixed at 5, which is why
// the expected texts for these objects start with "id=5".
std::unique_ptr<CBasicMapObject> Object(MapObjectType type, uint32_t word, std::u16string_view attributes,
                                        const char* layer = "road/main") {
    auto object = NewBasicMapObject(std::make_shared<const String>(layer), type, nullptr, 5, -1);
    object->SetFeatureInfo(FeatureInfo::FromWord(word));
    object->SetStringAttributes(String(attributes));
    return object;
}

// Two UTF-16 units of a turn-restriction member: the way identifier shifted
// left by 3 with its role (bit 0 via, bit 1 to) and bit 2 for a positive
// restriction, spread over the units' upper 15 bits; the low bits of the
// units carry nothing.
std::u16string Member(uint32_t id, uint32_t roleBits) {
    const uint32_t v = id << 3 | roleBits;
    // Setting the low bit keeps a unit from being zero, which would end the attribute early: for
    // identifier 5 the upper 15 bits are all 0. Example: 70000 with role bits 6 gives v = 560006,
    // split into 17 and 2950 and stored as 35 and 5901.
    return {char16_t((v >> 15) << 1 | 1), char16_t((v & 0x7FFF) << 1 | 1)};
}

TEST(MapObjectDescriptionTest, RoadsAndOtherFeatures) {
    struct Case {
        const char* name;
        MapObjectType type;
        uint32_t word;
        std::u16string_view attributes;
        const char* expected;
    };
    // The speed limit starts at bit 15. One-way hides the side of driving, a railway gets neither,
    // and a level of 14 in four signed bits is -2. Two units of 1 decode to v = 0, that is
    // identifier 0 with role "from", while an empty _R value gives neither the "restricted turn"
    // item nor an attribute.
    const Case cases[] = {
        {"a one-way motorway with a speed limit", MapObjectType::Line, Route(3, 0, Bit(11) | 120u << 15),
         u"A1 Autobahn",
         "id=5, A1 Autobahn, layer=road/main, object type=line, feature type=motorway, speed limit=120 kph, one-way"},
        {"a two-way road driving on the left", MapObjectType::Line, Route(3, 10, Bit(12)), u"",
         "id=5, layer=road/main, object type=line, feature type=residential road, drive on left"},
        {"a two-way road driving on the right", MapObjectType::Line, Route(3, 10), u"",
         "id=5, layer=road/main, object type=line, feature type=residential road, drive on right"},
        {"one-way comes before drive on left", MapObjectType::Line, Route(3, 9, Bit(11) | Bit(12)), u"",
         "id=5, layer=road/main, object type=line, feature type=unclassified road, one-way"},
        {"a railway has no direction", MapObjectType::Line, Route(3, 24, Bit(11)), u"",
         "id=5, layer=road/main, object type=line, feature type=railway"},
        {"tunnel, toll, roundabout, restricted turn", MapObjectType::Line, Route(2, 4, Bit(13) | Bit(14)),
         u"\0_R=\u0001\u0001"sv,
         "id=5, layer=road/main, object type=line, feature type=primary road, tunnel, toll, roundabout, restricted "
         "turn, drive on right; _R=[id=0 role=from]"},
        {"a bridge at level 1 with an empty restriction", MapObjectType::Line, Route(1, 10, 1u << 2), u"\0_R="sv,
         "id=5, layer=road/main, object type=line, feature type=residential road, level=1, bridge, drive on right"},
        {"a city with a sub-type below ground", MapObjectType::Point,
         uint32_t(3 * 1024 + 9 * 32 + 20) << 6 | 4u << 21 | 14u << 2, u"Berlin\0population=3500000"sv,
         "id=5, Berlin, layer=road/main, object type=point, feature type=city, sub-type=4, level=-2; "
         "population=3500000"},
        {"the default word", MapObjectType::Polygon, 2048, u"",
         "id=5, layer=road/main, object type=polygon, feature type=unknown non-route"},
        {"an invalid object type", MapObjectType(7), 2048, u"",
         "id=5, layer=road/main, object type= [invalid object type], feature type=unknown non-route"},
        {"empty attribute values are left out", MapObjectType::Point, 2048, u"\0a=\0b\0c=1\0d="sv,
         "id=5, layer=road/main, object type=point, feature type=unknown non-route; c=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Object(c.type, c.word, c.attributes)->DescriptionText(), c.expected);
    }
}

TEST(MapObjectDescriptionTest, AccessItems) {
    struct Case {
        uint32_t bits;
        const char* item;
    };
    // Bits 27, 28 and 29 deny pedestrians, cycles and motor vehicles. The three are read together
    // and give one item: 27 with 28 leaves motor vehicles only, all three leave no normal access.
    // Bits 30 and 31 each add an item of their own.
    const Case cases[] = {
        {0, ""},
        {Bit(27), ", no access for pedestrians"},
        {Bit(28), ", no access for cycles"},
        {Bit(27) | Bit(28), ", motor vehicle access only"},
        {Bit(29), ", pedestrian and cycle access only"},
        {Bit(27) | Bit(29), ", cycle access only"},
        {Bit(28) | Bit(29), ", pedestrian access only"},
        {Bit(27) | Bit(28) | Bit(29), ", no normal access"},
        {Bit(30), ", no access for emergency vehicles"},
        {Bit(31) | Bit(29), ", pedestrian and cycle access only, other access rules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A ferry is no road: no direction item comes between.
        const std::string expected =
            std::string("id=5, layer=road/main, object type=line, feature type=vehicular ferry") + c.item;
        EXPECT_EQ(Object(MapObjectType::Line, Route(3, 14, c.bits), u"")->DescriptionText(), expected);
    }
}

TEST(MapObjectDescriptionTest, TurnRestrictionsAndOtherAttributesInTheirOrder) {
    // 70000 shifted by 3 no longer fits into 15 bits, so this member also tests the upper unit,
    // which the two small identifiers leave at 0. No role bit set means "from".
    const std::u16string members = Member(1234, 1) + Member(70000, 2 | 4) + Member(5, 0);
    // The s suffix makes the first operand a string, so that each zero is appended as a unit of
    // its own and the block keeps its full length.
    const std::u16string block = u"Ring Road"s + u'\0' + u"_R=" + members + u'\0' + u"ref=A1";
    const auto object = Object(MapObjectType::Line, Route(3, 6), block);
    EXPECT_EQ(object->DescriptionText(),
              "id=5, Ring Road, layer=road/main, object type=line, feature type=secondary road, restricted turn, "
              "drive on right; _R=[id=1234 role=via, id=70000 role=to positive, id=5 role=from], ref=A1");
}

// Members take two units each: an unpaired last unit is no member, and the
// unit after the value (here the zero unit before ref) is never read as its
// partner.
TEST(MapObjectDescriptionTest, AnUnpairedLastTurnRestrictionUnitIsIgnored) {
    // Read together with the zero unit after it, 0x0101 would give v = 128 << 15 and appear as a
    // further member with identifier 524288, and the separator before ref would be lost.
    const std::u16string block = u"\0_R="s + Member(42, 1) + u'\u0101' + u'\0' + u"ref=B2";
    // Type 24 is a railway, so the expected text has neither a "restricted turn" item nor a
    // direction, although the _R value is still listed.
    const auto object = Object(MapObjectType::Line, Route(3, 24), block);
    EXPECT_EQ(object->DescriptionText(),
              "id=5, layer=road/main, object type=line, feature type=railway; _R=[id=42 role=via], ref=B2");
}

TEST(MapObjectDescriptionTest, ArraysEndWithTheirBitmapSize) {
    // No feature info is set here, so the text also shows what a new array object has by default:
    // "unknown non-route".
    auto array = NewArrayMapObject(std::make_shared<const String>("terrain"), nullptr, 3, -1);
    array->SetArrayData(Bitmap(BitmapType::Alpha16, 3, 2));
    array->SetStringAttributes(String(u"\0source=survey"sv));
    // The bitmap size follows the attributes after a semicolon of its own, width before height.
    EXPECT_EQ(array->DescriptionText(), "id=3, layer=terrain, object type=array, feature type=unknown non-route; "
                                        "source=survey; bitmap width=3, height=2");
}

} // namespace
