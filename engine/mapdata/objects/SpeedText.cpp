/*
 * Turns a speed text into km/h. A text that starts with a number is scaled by the unit after it,
 * and one without a number is looked up whole in a sorted table of zone names. Empty text, unknown
 * zones and unknown units give 0, the same result as a stated speed of 0.
 */
#include "foundation/core/String.h"
#include "mapdata/objects/FeatureTypes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ZandrivelCore {

namespace {

struct TSpeedZone {
    const char* name;
    double kmh;
};

// 70 mph and 60 mph in km/h.
constexpr double KSeventyMph = 112.65408;
constexpr double KSixtyMph = 96.56064;

// Implicit limits of zone texts as maps tag them, in sorted order for the search.
constexpr TSpeedZone KSpeedZones[] = {
    {"AT:motorway", 130},
    {"AT:rural", 100},
    {"AT:urban", 50},
    {"BG:rural", 90},
    {"BG:urban", 50},
    {"BY:rural", 90},
    {"BY:urban", 60},
    {"CZ:rural", 90},
    {"CZ:urban", 50},
    {"DE:rural", 100},
    {"DE:urban", 50},
    {"ES:rural", 90},
    {"FR:rural", 80},
    {"FR:urban", 50},
    {"GB:motorway", KSeventyMph},
    {"GB:nsl_dual", KSeventyMph},
    {"GB:nsl_single", KSixtyMph},
    {"GR:rural", 90},
    {"GR:urban", 50},
    {"IT:motorway", 130},
    {"IT:rural", 90},
    {"IT:urban", 50},
    {"RO:motorway", 130},
    {"RO:rural", 90},
    {"RO:trunk", 100},
    {"RO:urban", 50},
    {"RU:living street", 20},
    {"RU:motorway", 110},
    {"RU:rural", 90},
    {"RU:urban", 60},
    {"UA:living street", 20},
    {"UA:motorway", 130},
    {"UA:rural", 90},
    {"UA:trunk", 110},
    {"UA:urban", 50},
    {"UK:motorway", KSeventyMph},
    {"UK:nsl_dual", KSeventyMph},
    {"UK:nsl_single", KSixtyMph},
};

double ZoneSpeed(const std::string& zone) {
    const auto* end = std::end(KSpeedZones);
    const auto* found =
        std::lower_bound(std::begin(KSpeedZones), end, zone, [](const TSpeedZone& entry, const std::string& name) {
            return std::strcmp(entry.name, name.c_str()) < 0;
        });
    // The search yields the first entry not below the zone, which may be another name or the end,
    // so both are checked: "DE:motorway" lands on "DE:rural" and gives 0.
    return found != end && zone == found->name ? found->kmh : 0;
}

// km/h per unit of a speed.
double UnitFactor(const Text& unit) {
    if (unit.Empty() || unit.Equals("kph") || unit.Equals("km/h"))
        return 1;
    if (unit.Equals("mph"))
        return 1.609344;
    if (unit.Equals("knots"))
        return 1.852;
    // A factor of 0 cancels the number, so an unknown unit is not mistaken for km/h.
    return 0;
}

} // namespace

double ParseSpeedText(const MString& text) {
    if (text.Empty())
        return 0;
    size_t used = 0;
    const double number = text.ToDouble(&used);
    if (used == 0)
        return ZoneSpeed(text.ToUtf8());
    // Spaces and underscores may part number and unit: in "30 mph" the unit starts at index 3,
    // giving 30 * 1.609344 = 48.28032.
    while (used < text.Length() && (text[used] == u' ' || text[used] == u'_'))
        ++used;
    return number * UnitFactor(text.Mid(used, text.Length() - used));
}

} // namespace ZandrivelCore
