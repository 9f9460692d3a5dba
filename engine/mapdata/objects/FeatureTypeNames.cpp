/*
 * Translates feature types to names and back. Code to name goes through an ordered table of route
 * names and three-letter types; name to code first reduces the text to a bare key, then reads a
 * three-letter key as a code and looks up longer ones in a hash table derived from the same names.
 * Both tables are built on first use and stay unchanged afterwards. The route-type pair at the end
 * adds the numbered custom types 32 to 63, which exist only in those two functions.
 */
#include "foundation/core/String.h"
#include "mapdata/objects/FeatureTypes.h"

#include <map>
#include <string_view>
#include <unordered_map>

namespace ZandrivelCore {

namespace {

// Names of the route types 0 to 31.
constexpr const char* KRouteTypeNames[32] = {
    "motorway",
    "motorway link",
    "trunk road",
    "trunk road link",
    "primary road",
    "primary road link",
    "secondary road",
    "secondary road link",
    "tertiary road",
    "unclassified road",
    "residential road",
    "track",
    "service road",
    "pedestrian road",
    "vehicular ferry",
    "passenger ferry",
    "living street",
    "cycleway",
    "path",
    "footway",
    "bridleway",
    "steps",
    "road",
    "unpaved road",
    "railway",
    "light railway",
    "subway",
    "aerial way",
    "ski downhill",
    "ski nordic",
    "waterway",
    "unknown route",
};

// One three-letter type and its display name. The name also serves, reduced, as a lookup key, so
// changing it changes what FeatureTypeFromName accepts.
struct TThreeLetterName {
    // Three lower-case letters and the terminator, the array size FromLetters takes.
    char letters[4];
    const char* name;
};

// Stored files and style sheets use these names, spelling mistakes included
// ("fire extnguisher", "nature reserver"): they must stay exactly as they are.
constexpr TThreeLetterName KThreeLetterNames[] = {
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

// Keys that name route types beside the table's names: the older short forms
// of road names and the numbered spare route types.
constexpr std::pair<const char*, uint16_t> KExtraKeys[] = {
    {"other0", 24},      {"other1", 25},      {"other2", 26},  {"other3", 27},     {"other4", 28},
    {"other5", 29},      {"other6", 30},      {"other7", 31},  {"pedestrian", 13}, {"service", 12},
    {"residential", 10}, {"unclassified", 9}, {"tertiary", 8}, {"secondary", 6},   {"secondarylink", 7},
    {"primary", 4},      {"primarylink", 5},  {"trunk", 2},    {"trunklink", 3},
};

// Three-letter codes of ways in older data that name route types.
struct TLegacyWayCode {
    char letters[4];
    uint16_t routeType;
};
// These take precedence over the plain letter code. "tra" is the one to watch: as a name it gives
// the light railway, 25, while the full name "tramway" gives the letter code of "tra", 21057.
constexpr TLegacyWayCode KLegacyWayCodes[] = {
    {"bri", FeatureType::Bridleway},    {"cyc", FeatureType::Cycleway},     {"foo", FeatureType::Footway},
    {"lir", FeatureType::LightRailway}, {"mon", FeatureType::LightRailway}, {"nar", FeatureType::LightRailway},
    {"pry", FeatureType::Railway},      {"rly", FeatureType::Railway},      {"ste", FeatureType::Steps},
    {"swy", FeatureType::Subway},       {"tra", FeatureType::LightRailway},
};

// Reduced keys are at most this long; a longer one names nothing.
constexpr size_t KMaxKeyLength = 34;

// Ordered by code, which matters to KeyTable: it walks the entries in this order and keeps the
// first type for a key, so if two names reduced to the same key, the lower code would win and
// route types would come before three-letter types.
const std::map<uint16_t, const char*>& NameTable() {
    static const std::map<uint16_t, const char*> table = [] {
        std::map<uint16_t, const char*> names;
        for (uint16_t type = 0; type < 32; ++type)
            names.emplace(type, KRouteTypeNames[type]);
        // Code 32 is neither a route type nor a letter code, so neither array supplies it.
        names.emplace(FeatureType::UnknownNonRoute, "unknown non-route");
        // emplace keeps an existing entry, so a repeated code in the array would keep its first
        // name.
        for (const TThreeLetterName& entry : KThreeLetterNames)
            names.emplace(FeatureType::FromLetters(entry.letters), entry.name);
        return names;
    }();
    return table;
}

// The key of a name: its digits and letters a-z, spaces and hyphens dropped;
// empty when it holds any other unit or grows too long.
template <typename TUnit>
std::string ReducedKey(const TUnit* units, size_t length) {
    std::string key;
    for (size_t i = 0; i < length; ++i) {
        // Compared in its own type and narrowed only after the test below, so a wide unit whose
        // low byte happens to be a letter is not mistaken for that letter.
        const TUnit unit = units[i];
        // Skipped before the length test, so separators do not count towards the limit: "motorway
        // link" and "motorway-link" both become "motorwaylink".
        if (unit == ' ' || unit == '-')
            continue;
        // Upper-case letters are rejected, not folded, so "Motorway" gives an empty key. The size
        // is tested before the unit is added: 34 units fit and the 35th empties the result. The
        // limit must stay at or above the longest table name once reduced, or that name could no
        // longer be found.
        if (!((unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'z')) || key.size() == KMaxKeyLength)
            return std::string();
        key.push_back(char(unit));
    }
    return key;
}

// Maps reduced names to types, built once from NameTable and the extra keys. Names go through the
// same ReducedKey as the caller's text, which is what makes the two sides meet.
const std::unordered_map<std::string, uint16_t>& KeyTable() {
    static const std::unordered_map<std::string, uint16_t> table = [] {
        std::unordered_map<std::string, uint16_t> keys;
        for (const auto& [type, name] : NameTable()) {
            const std::string_view text(name);
            const std::string key = ReducedKey(text.data(), text.size());
            // Rejected names share the empty key, so entering them would tie that key to an
            // arbitrary type.
            if (!key.empty())
                keys.emplace(key, type);
        }
        // Added as they stand, without reduction, so they must be written in reduced form, without
        // spaces or hyphens. They come last and do not replace an entry: a key already taken by a
        // full name keeps its type.
        for (const auto& [key, type] : KExtraKeys)
            keys.emplace(key, type);
        return keys;
    }();
    return table;
}

// Digits do not count, so a key such as "a1b" goes to the table lookup instead of being packed
// into a code that would not decode to letters.
bool IsThreeLetterKey(const std::string& key) {
    if (key.size() != 3)
        return false;
    for (const char letter : key)
        if (letter < 'a' || letter > 'z')
            return false;
    return true;
}

// Needs a key that passed IsThreeLetterKey. Letters without a table entry still give a code: "xyz"
// becomes 24 << 10 | 25 << 5 | 26 = 25402, which FeatureTypeName turns back into "xyz". Types
// unknown to the tables thus survive a round trip through their text.
uint16_t ThreeLetterType(const std::string& key) {
    for (const TLegacyWayCode& legacy : KLegacyWayCodes)
        if (key == legacy.letters)
            return legacy.routeType;
    const char letters[4] = {key[0], key[1], key[2], 0};
    return FeatureType::FromLetters(letters);
}

} // namespace

// Falls back in steps: the table name, then the three letters packed in the code, then the decimal
// number. The number is for display only, since FeatureTypeFromName does not read it back into its
// type.
std::string FeatureTypeName(uint16_t type) {
    const auto& table = NameTable();
    const auto found = table.find(type);
    if (found != table.end())
        return found->second;
    // Undoes FromLetters, five bits a letter: 25402 splits into 24, 25 and 26.
    const uint32_t letters[3] = {uint32_t(type >> 10) & 31, uint32_t(type >> 5) & 31, uint32_t(type) & 31};
    const auto isLetter = [](uint32_t letter) { return letter >= 1 && letter <= 26; };
    // The range test is needed besides the letter tests because the split ignores bit 15: 0x8421
    // would otherwise read as "aaa", the name of 0x0421. The letter tests catch gaps inside the
    // range: 2048 splits into 2, 0 and 0 and so is printed as a number.
    const bool lettered = type >= FeatureType::FromLetters("aaa") && type <= FeatureType::FromLetters("zzz") &&
                          isLetter(letters[0]) && isLetter(letters[1]) && isLetter(letters[2]);
    if (!lettered)
        return std::to_string(type);
    return {char('a' - 1 + letters[0]), char('a' - 1 + letters[1]), char('a' - 1 + letters[2])};
}

uint16_t FeatureTypeFromName(const MString& name) {
    const std::string key = ReducedKey(name.Data(), name.Length());
    // Covers the empty key too, which is how text with a forbidden character or too many units
    // ends up as Missing.
    if (key.size() <= 2)
        return FeatureType::Missing;
    // Comes before the table so that the older way codes apply and unlisted letter codes are
    // accepted. Table names of three letters, such as "bar" or "zoo", lose nothing by it, because
    // each is also its own code. A three-letter key therefore never gives Missing.
    if (IsThreeLetterKey(key))
        return ThreeLetterType(key);
    const auto& table = KeyTable();
    const auto found = table.find(key);
    return found == table.end() ? uint16_t(FeatureType::Missing) : found->second;
}

// Here 32 to 63 are custom route types, printed with their offset: 40 is "custom8".
// FeatureTypeName reads the same number 32 as the unknown non-route, so the two functions are not
// interchangeable from 32 up.
std::string RouteTypeName(uint16_t type) {
    if (type < 32)
        return KRouteTypeNames[type];
    if (type < 64)
        return "custom" + std::to_string(type - 32);
    return "invalid";
}

// The inverse of RouteTypeName for types below 64. Text that names a non-route, such as "city", or
// nothing at all ends as the unknown route, so the caller cannot tell a bad name from "unknown
// route".
uint16_t RouteTypeFromName(const MString& name) {
    const uint16_t type = FeatureTypeFromName(name);
    // Standard names and older short forms are settled here. "custom8" is in neither table, so it
    // comes back as Missing and goes on to the prefix test.
    if (type < 32)
        return type;
    // The length test comes first so that First(6) and the subtraction below stay within the name.
    // This works on the raw text, not the reduced key. "custom8" gives 32 + 8 = 40, while
    // "custom40" is out of range and falls through to the unknown route.
    if (name.Length() >= 6 && name.First(6).Equals("custom")) {
        // Compared unsigned, so a negative number is no custom type either.
        const uint32_t number = uint32_t(name.Mid(6, name.Length() - 6).ToInt32());
        if (number < 32)
            return uint16_t(32 + number);
    }
    return FeatureType::UnknownRoute;
}

} // namespace ZandrivelCore
