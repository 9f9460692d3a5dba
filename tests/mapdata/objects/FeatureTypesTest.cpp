/*
 * Checks the lookups around feature type numbers: names in both directions, rank, road group and
 * class, settlements and the order of two features, followed by gradient classes and speed texts.
 * Types 0 to 31 are routes, 32 is the unknown non-route, and the three-letter codes that Code
 * packs begin at 1057. Expected values come from the two tables below, one indexed by route type
 * and one turned into codes, and from short case lists for the edges. The tests share only these
 * constants and the helper, so they do not depend on their order.
 */
#include "mapdata/objects/FeatureTypes.h"

#include "foundation/core/String.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// The published tables, copied here on their own so that the engine's copies
// are checked against them rather than against themselves.
struct TRouteTypeRow {
    const char* name;
    // Higher ranks sort first in CompareFeatureInfo. A link has the rank of its road.
    int32_t rank;
    // Itself a route type number, shared by related types: 2 to 5, the trunk and primary roads
    // with their links, all have 4, the primary road.
    uint16_t group;
    bool road;
    bool link;
    // No row sets both this and road; ferries, railways, the aerial way, the waterway and the
    // unknown route set neither.
    bool nonMotor;
};

// The index is the type number, so the order of the rows is part of the data and a row put in
// between shifts all types after it. Sorting by rank would break it: the track is type 11 with
// rank 12, the service road type 12 with rank 13.
const TRouteTypeRow KRouteTypes[32] = {
    {"motorway", 20, 0, true, false, false},
    {"motorway link", 20, 0, true, true, false},
    {"trunk road", 19, 4, true, false, false},
    {"trunk road link", 19, 4, true, true, false},
    {"primary road", 18, 4, true, false, false},
    {"primary road link", 18, 4, true, true, false},
    {"secondary road", 17, 6, true, false, false},
    {"secondary road link", 17, 6, true, true, false},
    {"tertiary road", 16, 6, true, false, false},
    {"unclassified road", 15, 9, true, false, false},
    {"residential road", 14, 9, true, false, false},
    {"track", 12, 9, true, false, false},
    {"service road", 13, 9, true, false, false},
    {"pedestrian road", 11, 13, true, false, false},
    {"vehicular ferry", 9, 14, false, false, false},
    {"passenger ferry", 9, 15, false, false, false},
    {"living street", 11, 13, true, false, false},
    {"cycleway", 6, 17, false, false, true},
    {"path", 5, 18, false, false, true},
    {"footway", 5, 18, false, false, true},
    {"bridleway", 5, 20, false, false, true},
    {"steps", 5, 18, false, false, true},
    {"road", 15, 9, true, false, false},
    {"unpaved road", 12, 9, true, false, false},
    {"railway", 10, 24, false, false, false},
    {"light railway", 10, 25, false, false, false},
    {"subway", 10, 26, false, false, false},
    {"aerial way", 10, 27, false, false, false},
    {"ski downhill", 7, 18, false, false, true},
    {"ski nordic", 7, 18, false, false, true},
    {"waterway", 0, 30, false, false, false},
    {"unknown route", 0, 31, false, false, false},
};

struct TThreeLetterRow {
    // Has to be three lowercase letters, as Code reads them without a check.
    const char* letters;
    const char* name;
};

// A name must be unique once its spaces are gone, because it has to lead back to its own code. A
// new row also needs a new count in EveryThreeLetterNameGoesBothWays.
const TThreeLetterRow KThreeLetterTypes[] = {
    {"aaa", "admin area 1"},
    {"aab", "admin area 2"},
    {"aac", "admin area 3"},
    {"aad", "admin area 4"},
    {"aae", "admin area 5"},
    {"aaf", "admin area 6"},
    {"aag", "admin area 7"},
    {"aah", "admin area 8"},
    {"aai", "admin area 9"},
    {"aaj", "admin area 10"},
    {"add", "address"},
    {"aer", "aerodrome"},
    {"agt", "airport gate"},
    {"ahp", "airport holding position"},
    {"air", "airport"},
    {"all", "allotments"},
    {"alp", "alpine hut"},
    {"amb", "ambulance station"},
    {"apr", "airport apron"},
    {"apy", "aerial way pylon"},
    {"art", "artwork"},
    {"ast", "aerial way station"},
    {"ate", "air terminal"},
    {"atm", "cash dispenser"},
    {"att", "attraction"},
    {"bar", "bar"},
    {"bas", "basin"},
    {"bay", "bay"},
    {"bea", "beach"},
    {"bec", "beacon"},
    {"bed", "bed and breakfast"},
    {"ben", "bench"},
    {"bnk", "bank"},
    {"boa", "boatyard"},
    {"bor", "borough"},
    {"bou", "boundary"},
    {"bpk", "bicycle parking"},
    {"brc", "bare rock"},
    {"bre", "bicycle rental"},
    {"brk", "barracks"},
    {"bro", "brownfield"},
    {"bsp", "bus stop"},
    {"bst", "bus station"},
    {"buf", "buffer stop"},
    {"bui", "building"},
    {"bun", "bunker"},
    {"cab", "cabin"},
    {"caf", "cafe"},
    {"cam", "camp site"},
    {"can", "canal"},
    {"cav", "cave entrance"},
    {"ccr", "cable car"},
    {"cdc", "cable distribution cabinet"},
    {"cem", "cemetery"},
    {"cha", "chairlift"},
    {"che", "checkpoint"},
    {"chl", "chalet"},
    {"cib", "civil boundary"},
    {"cin", "cinema"},
    {"cit", "city"},
    {"clf", "cliff"},
    {"cli", "clinic"},
    {"cmr", "commercial area"},
    {"cns", "construction site"},
    {"cnv", "conservation area"},
    {"coa", "coastline"},
    {"col", "college"},
    {"com", "common"},
    {"con", "continent"},
    {"cou", "county"},
    {"cpk", "car park"},
    {"cre", "car rental"},
    {"cro", "crossing"},
    {"cry", "country"},
    {"csh", "car sharing"},
    {"cut", "cut line"},
    {"cvn", "caravan site"},
    {"cwa", "car wash"},
    {"cyr", "cycling route"},
    {"dam", "dam"},
    {"dan", "danger area"},
    {"den", "dentist"},
    {"dis", "disused"},
    {"dit", "ditch"},
    {"doc", "dock"},
    {"dog", "dog park"},
    {"dra", "drain"},
    {"drg", "drag lift"},
    {"drs", "doctors"},
    {"dst", "district"},
    {"evc", "electric vehicle charging"},
    {"far", "farm"},
    {"fay", "farmyard"},
    {"fel", "fell"},
    {"fet", "ferry terminal"},
    {"ffd", "fast food"},
    {"fie", "fire extnguisher"},
    {"fif", "fire flapper"},
    {"fih", "fire hose"},
    {"fis", "fire station"},
    {"fit", "fitness station"},
    {"fiy", "fire hydrant"},
    {"for", "forestry"},
    {"fsh", "fishing"},
    {"fue", "fuel station"},
    {"fun", "funicular"},
    {"gar", "garages"},
    {"gat", "gate"},
    {"gdn", "garden"},
    {"gen", "generator"},
    {"gho", "greenhouse"},
    {"gla", "glacier"},
    {"gol", "golf course"},
    {"gon", "gondola"},
    {"goo", "goods aerial way"},
    {"gra", "grass"},
    {"grb", "grit bin"},
    {"gre", "greenfield"},
    {"gry", "graveyard"},
    {"gue", "guest house"},
    {"hal", "halt"},
    {"ham", "hamlet"},
    {"han", "hangar"},
    {"hea", "heath"},
    {"hel", "helipad"},
    {"hik", "hiking route"},
    {"hlt", "railway halt"},
    {"hor", "horse riding"},
    {"hos", "hospital"},
    {"hot", "hotel"},
    {"hrr", "horse riding route"},
    {"hst", "hostel"},
    {"ice", "ice rink"},
    {"ind", "industrial area"},
    {"inf", "information"},
    {"isl", "island"},
    {"iso", "isolated dwelling"},
    {"jct", "junction"},
    {"kin", "kindergarten"},
    {"lan", "landfill"},
    {"lev", "level crossing"},
    {"lib", "library"},
    {"lnd", "land"},
    {"loc", "locality"},
    {"lok", "lock gate"},
    {"mab", "maritime boundary"},
    {"mal", "mall"},
    {"mar", "marsh"},
    {"mea", "meadow"},
    {"mil", "military"},
    {"mna", "marina"},
    {"mot", "motel"},
    {"mpl", "minor power line"},
    {"mrg", "miniature golf"},
    {"mry", "miniature railway"},
    {"mud", "mud"},
    {"mun", "municipality"},
    {"mus", "museum"},
    {"nap", "national park"},
    {"nat", "nature reserver"},
    {"nav", "naval base"},
    {"nei", "neighborhood"},
    {"nur", "nursing home"},
    {"oce", "ocean"},
    {"orc", "orchard"},
    {"pap", "precision approach path indicator"},
    {"par", "park"},
    {"pbu", "public building"},
    {"pbx", "postbox"},
    {"pco", "postcode"},
    {"pct", "picnic table"},
    {"pea", "peak"},
    {"pha", "pharmacy"},
    {"pho", "telephone"},
    {"pic", "picnic site"},
    {"pie", "pier"},
    {"pip", "pipeline"},
    {"pke", "parking entrance"},
    {"pkg", "parking"},
    {"pks", "parking space"},
    {"pla", "plant nursery"},
    {"plf", "platform"},
    {"plw", "place of worship"},
    {"ply", "playground"},
    {"pof", "post office"},
    {"pol", "police station"},
    {"pos", "position"},
    {"pra", "protected area"},
    {"pss", "power substation"},
    {"pub", "pub"},
    {"pwl", "power line"},
    {"pwp", "power pole"},
    {"pws", "power station"},
    {"pwt", "power tower"},
    {"qar", "quarry"},
    {"qay", "quay"},
    {"qrt", "quarter"},
    {"ran", "range"},
    {"rap", "rapids"},
    {"rcy", "recycling"},
    {"rec", "recreation ground"},
    {"ree", "reef"},
    {"reg", "region"},
    {"ret", "retail area"},
    {"rij", "ridge"},
    {"riv", "river"},
    {"roc", "rock"},
    {"rou", "roundhouse"},
    {"rsd", "residential area"},
    {"rst", "restaurant"},
    {"rsv", "reservoir"},
    {"run", "runway"},
    {"rut", "route"},
    {"rvb", "riverbank"},
    {"sal", "salt pond"},
    {"san", "sand"},
    {"sau", "sauna"},
    {"scb", "scrub"},
    {"sch", "school"},
    {"scr", "scree"},
    {"sea", "sea"},
    {"ses", "state emergency service station"},
    {"sho", "shop"},
    {"skr", "ski route"},
    {"sli", "slipway"},
    {"spo", "sports center"},
    {"spp", "sports pitch"},
    {"spr", "spring"},
    {"spt", "sports track"},
    {"sta", "state"},
    {"stm", "stadium"},
    {"stn", "railway station"},
    {"sto", "stone"},
    {"stp", "stop position"},
    {"str", "stream"},
    {"stt", "strait"},
    {"sub", "suburb"},
    {"sup", "supermarket"},
    {"sur", "survey point"},
    {"swe", "subway entrance"},
    {"swi", "swimming pool"},
    {"tan", "tank"},
    {"tax", "taxi"},
    {"tci", "turning circle"},
    {"the", "theatre"},
    {"thp", "theme park"},
    {"toi", "toilet"},
    {"tow", "town"},
    {"tpt", "turning point"},
    {"tra", "tramway"},
    {"tre", "tree"},
    {"trf", "traffic signals"},
    {"trp", "trackpoint"},
    {"trr", "row of trees"},
    {"trs", "tram stop"},
    {"tur", "turntable"},
    {"twr", "tower"},
    {"twy", "taxiway"},
    {"uni", "university"},
    {"vas", "visual approach slope indicator"},
    {"vig", "village green"},
    {"vil", "village"},
    {"vin", "vineyard"},
    {"viw", "viewpoint"},
    {"vol", "volcano"},
    {"waf", "waterfall"},
    {"wap", "water park"},
    {"wat", "water"},
    {"wer", "weir"},
    {"wet", "wetland"},
    {"wil", "wilderness hut"},
    {"wis", "windsock"},
    {"wlk", "walking route"},
    {"woo", "wood"},
    {"wor", "works"},
    {"wpt", "waypoint"},
    {"wtt", "water tower"},
    {"wtw", "water well"},
    {"zoo", "zoo"},
};

// Packs three lowercase letters into 15 bits, five for each, with a = 1 and z = 26: "cit" gives 3
// * 1024 + 9 * 32 + 20 = 3380. The range runs from 1057 for "aaa" to 27482 for "zzz", so no code
// meets the route types or 32. Other characters are not caught and give a number without meaning.
uint16_t Code(const char* letters) {
    return uint16_t((letters[0] - 'a' + 1) * 1024 + (letters[1] - 'a' + 1) * 32 + (letters[2] - 'a' + 1));
}

// The general functions and the route functions must agree on 0 to 31. The way back also shows
// that spaces do no harm, as in "motorway link".
TEST(FeatureTypesTest, EveryRouteTypeNameGoesBothWays) {
    for (uint16_t type = 0; type < 32; ++type) {
        const char* name = KRouteTypes[type].name;
        SCOPED_TRACE(name);
        EXPECT_EQ(FeatureTypeName(type), name);
        EXPECT_EQ(RouteTypeName(type), name);
        EXPECT_EQ(FeatureTypeFromName(String(name)), type);
        EXPECT_EQ(RouteTypeFromName(String(name)), type);
    }
    // 32 lies outside the table but has a name of its own here, while RouteTypeName reads the same
    // number as "custom0".
    EXPECT_EQ(FeatureTypeName(32), "unknown non-route");
    EXPECT_EQ(FeatureTypeFromName(String("unknown non-route")), 32);
}

TEST(FeatureTypesTest, EveryThreeLetterNameGoesBothWays) {
    // Without this count a row lost by accident would only narrow the test and go unnoticed.
    ASSERT_EQ(std::size(KThreeLetterTypes), 279u);
    // Three-letter texts that stand for a route type although they could be packed as a code. Only
    // "tra" is also a row of the table, so it alone takes the second value below: its letters give
    // 25, the light railway, while its name "tramway" gives its code.
    const std::map<std::string, uint16_t> legacyWays = {
        {"bri", 20}, {"cyc", 17}, {"foo", 19}, {"lir", 25}, {"mon", 25}, {"nar", 25},
        {"pry", 24}, {"rly", 24}, {"ste", 21}, {"swy", 26}, {"tra", 25},
    };
    std::map<uint16_t, std::string> named;
    for (const TThreeLetterRow& row : KThreeLetterTypes) {
        SCOPED_TRACE(row.letters);
        const uint16_t code = Code(row.letters);
        named[code] = row.name;
        EXPECT_EQ(FeatureTypeName(code), row.name);
        EXPECT_EQ(FeatureTypeFromName(String(row.name)), code) << row.name;
        const auto legacy = legacyWays.find(row.letters);
        EXPECT_EQ(FeatureTypeFromName(String(row.letters)), legacy == legacyWays.end() ? code : legacy->second);
        // The route lookup does not know these names, so it answers with the unknown route and not
        // with the code.
        EXPECT_EQ(RouteTypeFromName(String(row.name)), FeatureType::UnknownRoute);
    }
    // No other code has a name of its own: the rest are letters or numbers.
    for (uint32_t type = 33; type <= 0xFFFF; ++type) {
        if (named.count(uint16_t(type)))
            continue;
        const std::string name = FeatureTypeName(uint16_t(type));
        // The length is tested first because Code needs three characters. Letters count only if
        // they pack back to the same number, so letters that belong to another code are caught.
        const bool letters = name.size() == 3 && Code(name.c_str()) == type;
        // ASSERT ends the test at the first miss; with EXPECT one broken rule could report tens of
        // thousands of types.
        ASSERT_TRUE(letters || name == std::to_string(type)) << type << " is named " << name;
    }
}

// A type without a name is shown as letters only if each of its three groups of five bits is
// between 1 and 26. 1056 splits into 1, 1, 0 and 27483 into 26, 26, 27, so both are shown as
// numbers, as is 32767 with 31, 31, 31. 40000 does not fit into 15 bits at all.
TEST(FeatureTypesTest, FeatureTypeNameFallsBackToLettersOrNumbers) {
    struct Case {
        const char* name;
        uint16_t type;
        const char* expected;
    };
    const Case cases[] = {
        {"route type", 0, "motorway"},
        {"named three-letter code", 1059, "admin area 3"},
        {"unnamed three-letter code", Code("qqq"), "qqq"},
        {"zzz is the last three-letter code", 27482, "zzz"},
        {"a letter 0 before aaa", 1056, "1056"},
        {"a letter 27 after zzz", 27483, "27483"},
        {"the missing type, whose letters would be 31", 32767, "32767"},
        {"beyond 15 bits", 40000, "40000"},
        {"a letter 0 in the middle", 33, "33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeatureTypeName(c.type), c.expected);
    }
}

// The text is reduced to a key of lowercase letters and digits: spaces and hyphens vanish, and a
// capital, an underscore or a letter outside a to z makes the lookup fail with 32767, the missing
// type. A known key goes before a code, so "foo" is the footway and not three packed letters,
// while "zzz" has no name and is packed to 27482. Fewer than three units fail, and so does "a1b",
// as a code takes letters only.
TEST(FeatureTypesTest, FeatureTypeFromNameReducesNamesToKeys) {
    struct Case {
        const char* name;
        const char16_t* text;
        uint16_t expected;
    };
    const Case cases[] = {
        {"a capital letter is no key", u"Motorway", 32767},
        {"hyphens are skipped", u"motorway-link", 1},
        {"spaces are skipped", u"motorway link", 1},
        {"runs of spaces and hyphens", u" motor - way  link ", 1},
        {"two units are too short", u"ab", 32767},
        {"empty", u"", 32767},
        {"foo is the footway by name", u"foo", 19},
        {"tra is a light railway", u"tra", 25},
        {"a code without a name", u"zzz", 27482},
        {"spare route type", u"other3", 27},
        {"short road name", u"trunk", 2},
        {"short link name", u"secondarylink", 7},
        {"underscore", u"admin_area_1", 32767},
        {"digits among three units", u"a1b", 32767},
        {"digit name", u"admin area 10", Code("aaj")},
        {"unknown word", u"motorcar", 32767},
        {"non-Latin letter", u"stra\u00dfe", 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeatureTypeFromName(String(c.text)), c.expected);
    }
    // Keys that the table names do not reduce to. "other" with a digit is a second name for 24
    // plus that digit, so "other7" is 31; "other3" is among the cases above. Road names also work
    // without the word "road": "primarylink" gives 5 just as "primary road link" does.
    const std::pair<const char*, uint16_t> extras[] = {
        {"other0", 24},   {"other1", 25},      {"other2", 26},      {"other4", 28},
        {"other5", 29},   {"other6", 30},      {"other7", 31},      {"pedestrian", 13},
        {"service", 12},  {"residential", 10}, {"unclassified", 9}, {"tertiary", 8},
        {"secondary", 6}, {"primary", 4},      {"primarylink", 5},  {"trunklink", 3},
    };
    for (const auto& [key, type] : extras) {
        SCOPED_TRACE(key);
        EXPECT_EQ(FeatureTypeFromName(String(key)), type);
    }
}

// Custom types take 32 to 63, so "custom5" is 32 + 5 = 37 and 40 is named "custom8". A number
// above 31 gives 31, the unknown route, and so does "custom-1", where dropping the hyphen would
// have led to 33. Above 31 the numbers mean something else here than in the general functions, so
// a custom type must not be passed to FeatureTypeName.
TEST(FeatureTypesTest, RouteTypeNamesCoverCustomTypes) {
    struct NameCase {
        const char16_t* text;
        uint16_t expected;
    };
    const NameCase fromName[] = {
        {u"custom5", 37},  {u"custom0", 32}, {u"custom31", 63}, {u"custom32", 31}, {u"custom40", 31},
        {u"custom-1", 31}, {u"trunk", 2},    {u"motorway", 0},  {u"address", 31},  {u"", 31},
    };
    for (const NameCase& c : fromName) {
        SCOPED_TRACE(String(c.text).ToUtf8());
        EXPECT_EQ(RouteTypeFromName(String(c.text)), c.expected);
    }
    struct TypeCase {
        uint16_t type;
        const char* expected;
    };
    // From 64 on the name is "invalid", whereas FeatureTypeName falls back to letters or the
    // number itself.
    const TypeCase names[] = {{31, "unknown route"}, {32, "custom0"}, {40, "custom8"},   {63, "custom31"},
                              {64, "invalid"},       {70, "invalid"}, {65535, "invalid"}};
    for (const TypeCase& c : names) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(RouteTypeName(c.type), c.expected);
    }
}

TEST(FeatureTypesTest, RouteTypeClassesFollowTheTable) {
    for (uint16_t type = 0; type < 32; ++type) {
        const TRouteTypeRow& row = KRouteTypes[type];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FeatureTypeRank(type), row.rank);
        EXPECT_EQ(RoadTypeGroup(type), row.group);
        EXPECT_EQ(IsRoadRouteType(type), row.road);
        EXPECT_EQ(RoadLinkCode(type), row.link);
        EXPECT_EQ(IsNonMotorRouteType(type), row.nonMotor);
    }
    // Past the table the answers match those for the unknown route: group 31 and false for each
    // class. The three samples are the first number after the routes, a letter code and a number
    // beyond 15 bits.
    for (const uint16_t type : {uint16_t(32), Code("cit"), uint16_t(65535)}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(RoadTypeGroup(type), 31);
        EXPECT_FALSE(IsRoadRouteType(type));
        EXPECT_FALSE(RoadLinkCode(type));
        EXPECT_FALSE(IsNonMotorRouteType(type));
    }
}

// The codes go to FeatureTypeRank without a name lookup, so "tra" has rank 0 here although as text
// it means the light railway, which has rank 10. "cyc", "foo" and "bri" do carry the ranks of the
// cycleway, footway and bridleway.
TEST(FeatureTypesTest, RanksOfThreeLetterTypes) {
    const std::pair<int32_t, const char*> ranks[] = {
        {45, "con"},
        {44, "aaa"},
        {43, "cry"},
        {42, "aab"},
        {41, "aac"},
        {40, "aad sta"},
        {39, "aae reg"},
        {38, "aaf cou"},
        {37, "cit"},
        {36, "tow"},
        {35, "isl"},
        {34, "sub"},
        {33, "vil"},
        {32, "nei"},
        {31, "ham"},
        {30, "hlt loc"},
        {29, "aag bor dst"},
        {28, "aah mun"},
        {27, "aai"},
        {26, "aaj"},
        {25, "pco"},
        {24, "bas bay can dit doc dra rap riv rsv rvb sea spr str wat wet"},
        {23, "aer air all art att bea cem clf com cpk cvn fel fet for gar gdn gla gol gry hea inf kin lnd mar mea "
             "nat nav orc par pea pic pkg ply qar rec spo spp spt stm swi thp tre vig viw woo zoo"},
        {22, "cyr"},
        {21, "hik"},
        {10, "mry"},
        {8, "wlk"},
        {6, "cyc"},
        {5, "bri foo"},
        {4, "far fay"},
        {3, "alp ate bar bed bnk boa bui cab caf chl cin cli col ffd fis fue gho gue han hos hot hst iso lib mot "
            "mus nur pbu pha plf plw pof pol pub rst sch sho stn sup the uni"},
        {2, "add"},
        {1, "pos"},
        {0, "qqq zzz lir rly tra"},
    };
    for (const auto& [rank, codes] : ranks) {
        const std::string list(codes);
        // Three letters and a space make four characters, and the step relies on it. A list split
        // over two literals therefore needs the space at the end of the first, or the codes after
        // it are read out of step.
        for (size_t at = 0; at < list.size(); at += 4) {
            const std::string letters = list.substr(at, 3);
            SCOPED_TRACE(letters);
            EXPECT_EQ(FeatureTypeRank(Code(letters.c_str())), rank);
        }
    }
    // 0 is the answer for types without a rank, and also the rank of the waterway and the unknown
    // route.
    EXPECT_EQ(FeatureTypeRank(32), 0);
    EXPECT_EQ(FeatureTypeRank(32767), 0);
}

// Membership does not follow from the rank: "isl" with 35 lies between "tow" with 36 and "sub"
// with 34, and "dst" shares 29 with "bor", yet neither is a settlement.
TEST(FeatureTypesTest, SettlementsAreBoroughsToVillages) {
    for (const char* letters : {"bor", "cit", "ham", "mun", "nei", "sub", "tow", "vil"}) {
        SCOPED_TRACE(letters);
        EXPECT_TRUE(IsSettlementFeatureType(Code(letters)));
    }
    for (const char* letters : {"isl", "loc", "dst", "cou", "aaa"}) {
        SCOPED_TRACE(letters);
        EXPECT_FALSE(IsSettlementFeatureType(Code(letters)));
    }
    EXPECT_FALSE(IsSettlementFeatureType(0));
}

// A negative result puts x first. The first key that differs decides, and the difference itself is
// returned: y minus x for route flags and rank, so the larger goes first, and x minus y for the
// sub-type, so the smaller does. City against town gives 36 - 37 = -1, and "aab" with sub-types 7
// and 2 gives 5.
TEST(FeatureTypesTest, CompareFeatureInfoOrdersByRouteFlagsThenRankThenSubType) {
    // The flags have to be given in word position, since only the type is shifted, to bit 6.
    const auto route = [](uint32_t status, uint32_t type, uint32_t flags = 0) {
        return FeatureInfo::FromWord(status | type << 6 | flags);
    };
    // Status and level stay 0, which makes the word a non-route. The sub-type follows the 15 bits
    // of the type, hence bit 21.
    const auto place = [](const char* letters, uint32_t subType = 0) {
        return FeatureInfo::FromWord(uint32_t(Code(letters)) << 6 | subType << 21);
    };
    struct Case {
        const char* name;
        FeatureInfo x;
        FeatureInfo y;
        int32_t expected;
    };
    // The flag values match those of CompactRouteFlags: 2 << 27 for a bridge, 1 << 27 for a tunnel
    // and 0 for a plain route. They outweigh the rank, so a residential road in a tunnel comes
    // before a motorway. A non-route has 0 too, which leaves a city and a plain motorway to their
    // ranks, 37 and 20.
    const Case cases[] = {
        {"a tunnel before a plain route", route(2, 10), route(3, 0), -(1 << 27)},
        {"a bridge before a tunnel", route(1, 10), route(2, 10), -(1 << 27)},
        {"one-way flags make the larger key", route(3, 10, 1u << 11), route(3, 10), -(1 << 11)},
        {"the level is no part of the key", route(3, 0, 5u << 2), route(3, 0), 0},
        {"a higher rank first", route(3, 0), route(3, 10), 14 - 20},
        {"a city before a town", place("cit"), place("tow"), 36 - 37},
        {"a plain route and a non-route compare by rank", place("cit"), route(3, 0), 20 - 37},
        {"then the smaller sub-type", place("aab", 7), place("aab", 2), 5},
        {"equal", place("aab", 7), place("aab", 7), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompareFeatureInfo(c.x, c.y), c.expected);
        // Swapping the arguments has to negate the result, or a sort that uses it would have no
        // consistent order.
        EXPECT_EQ(CompareFeatureInfo(c.y, c.x), -c.expected);
    }
}

// The class follows from (end - start) / length, with limits at 0.01, 0.04 and 0.08. A value right
// on a limit belongs to the gentler class: 4 / 100 is Up1 and -4 / 100 is Down1, while 9 / 100 is
// Up3. Below zero even the smallest slope is a down class, so -1 / 1000 is Down0. A negative
// length turns the sign: 10 / -100 = -0.1 is Down3.
TEST(FeatureTypesTest, GradientClassBoundaries) {
    struct Case {
        const char* name;
        // Start and end are cut to 16 signed bits, and -32768 means that there is no height, which
        // gives Up0. 32768 wraps to that marker. 65636 wraps to 100, so a rise to 200 over 2000 is
        // 0.05 and the class is Up2.
        int32_t start;
        int32_t end;
        // 0 cannot be divided by and gives Up0, even with a rise of 50.
        int32_t length;
        Gradient expected;
    };
    const Case cases[] = {
        {"level", 100, 100, 100, Gradient::Up0},
        {"1 in 100 is still up0", 100, 101, 100, Gradient::Up0},
        {"just above 0.01", 0, 10001, 1000000, Gradient::Up1},
        {"0.04 is up1", 100, 104, 100, Gradient::Up1},
        {"0.08 is up2", 100, 108, 100, Gradient::Up2},
        {"above 0.08", 100, 109, 100, Gradient::Up3},
        {"just below level", 0, -1, 1000, Gradient::Down0},
        {"-0.01 is down0", 100, 99, 100, Gradient::Down0},
        {"-0.04 is not below -0.04", 100, 96, 100, Gradient::Down1},
        {"-0.08 is down2", 100, 92, 100, Gradient::Down2},
        {"below -0.08", 100, 91, 100, Gradient::Down3},
        {"a negative length turns the sign", 0, 10, -100, Gradient::Down3},
        {"no start height", -32768, 500, 100, Gradient::Up0},
        {"no end height", 0, -32768, 100, Gradient::Up0},
        {"heights are 16-bit: 32768 is -32768", 0, 32768, 100, Gradient::Up0},
        {"heights are 16-bit: 65636 is 100", 65636, 200, 2000, Gradient::Up2},
        {"zero length", 0, 50, 0, Gradient::Up0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GradientClass(c.start, c.end, c.length), c.expected);
    }
    // In the order of the enum, since the index is the value. Up classes are 0 to 3 and down
    // classes 4 to 7, so changing 4 in the value is enough to swap the direction and keep the
    // steepness.
    const char* names[] = {"up0", "up1", "up2", "up3", "down0", "down1", "down2", "down3"};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(GradientName(Gradient(i)), names[i]);
    EXPECT_EQ(GradientName(Gradient(8)), "invalid gradient");
}

// Results are in km/h. A number may stand alone or have a unit after it, with spaces and
// underscores between them skipped: "30 mph" is 30 * 1.609344 = 48.28032 and "10_knots" is 10 *
// 1.852 = 18.52. The unit must match to its last character and in case, so "50 mi", "50 MPH" and
// "50 mph " with a space at the end give 0, not 50.
TEST(FeatureTypesTest, ParseSpeedTextReadsNumbersUnitsAndZones) {
    struct Case {
        const char16_t* text;
        double expected;
    };
    // Zone names are matched whole and with their case, so "de:urban" and "DE:urban " with its
    // last space give 0. Empty and unknown texts give 0 too, and the caller cannot tell them
    // apart. GB and UK lead to the same limits, 70 mph = 112.65408 and 60 mph = 96.56064.
    const Case cases[] = {
        {u"", 0},
        {u"50", 50},
        {u"30 mph", 48.28032},
        {u"10_knots", 18.52},
        {u"50 km/h", 50},
        {u"50kph", 50},
        {u"50 _ mph", 80.4672},
        {u"50 mi", 0},
        {u"50 mph ", 0},
        {u"50 MPH", 0},
        {u"7.5", 7.5},
        {u"de:urban", 0},
        {u"walk", 0},
        {u"DE:urban ", 0},
        {u"AT:motorway", 130},
        {u"AT:rural", 100},
        {u"AT:urban", 50},
        {u"BG:rural", 90},
        {u"BG:urban", 50},
        {u"BY:rural", 90},
        {u"BY:urban", 60},
        {u"CZ:rural", 90},
        {u"CZ:urban", 50},
        {u"DE:rural", 100},
        {u"DE:urban", 50},
        {u"ES:rural", 90},
        {u"FR:rural", 80},
        {u"FR:urban", 50},
        {u"GB:motorway", 112.65408},
        {u"GB:nsl_dual", 112.65408},
        {u"GB:nsl_single", 96.56064},
        {u"GR:rural", 90},
        {u"GR:urban", 50},
        {u"IT:motorway", 130},
        {u"IT:rural", 90},
        {u"IT:urban", 50},
        {u"RO:motorway", 130},
        {u"RO:rural", 90},
        {u"RO:trunk", 100},
        {u"RO:urban", 50},
        {u"RU:living street", 20},
        {u"RU:motorway", 110},
        {u"RU:rural", 90},
        {u"RU:urban", 60},
        {u"UA:living street", 20},
        {u"UA:motorway", 130},
        {u"UA:rural", 90},
        {u"UA:trunk", 110},
        {u"UA:urban", 50},
        {u"UK:motorway", 112.65408},
        {u"UK:nsl_dual", 112.65408},
        {u"UK:nsl_single", 96.56064},
    };
    for (const Case& c : cases) {
        const String text(c.text);
        SCOPED_TRACE(text.ToUtf8());
        // Allows a few units in the last place, because products such as 30 * 1.609344 need not be
        // exact in binary.
        EXPECT_DOUBLE_EQ(ParseSpeedText(text), c.expected);
    }
}

} // namespace
