/*
 * Writes route profiles as XML and reads them back. The writer leaves out road types and gradient
 * classes whose values are all zero, which works because the reader starts from a default profile
 * where they are zero. Reading runs a SAX parser over a CRouteProfileHandler, whose flags record
 * the open elements so that misplaced ones can be refused, and whose Start methods store
 * attributes straight into the profile. An unnamed profile gets its name after parsing, when its
 * vehicle and speeds are known.
 */
#include "mapdata/routes/RouteProfileXml.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/OutputStream.h"
#include "foundation/xml/XmlReader.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteProfileHandler.h"

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// Pairs a vehicle bit with its word in the document, for both writing and reading.
struct TVehicleWord {
    uint32_t bit;
    const char* word;
};

// The words the writer uses, in the order it writes them.
constexpr TVehicleWord KVehicleWords[] = {
    {VehicleType::KPedestrian, "pedestrian"},
    {VehicleType::KBicycle, "bicycle"},
    {VehicleType::KMotorVehicle, "motor_vehicle"},
    {VehicleType::KEmergencyVehicle, "emergency"},
    {VehicleType::KOther, "other"},
};

// The vehicle bit of a word of a type attribute; 0 for a word it does not know.
uint32_t VehicleBitOfWord(const MString& word) {
    // This stands for three bits at once and includes neither emergency nor other vehicles.
    if (word.Equals("all"))
        return VehicleType::KPedestrian | VehicleType::KBicycle | VehicleType::KMotorVehicle;
    // Several words are read as a motor vehicle, but the writer uses just motor_vehicle, so a
    // document that said car comes back with the other word.
    if (word.Equals("motor_vehicle") || word.Equals("all_motor") || word.Equals("car"))
        return VehicleType::KMotorVehicle;
    for (const TVehicleWord& entry : KVehicleWords)
        if (word.Equals(entry.word))
            return entry.bit;
    return 0;
}

// The test is exact: True, YES and 1 all count as no.
bool IsYes(const MString& value) { return value.Equals("true") || value.Equals("yes"); }

const char* TrueOrFalse(bool value) { return value ? "true" : "false"; }

void Write(OutputStream& stream, std::string_view text) { stream.Write(text.data(), text.size()); }

// Writes one element per bit set, which the reader joins again with OR. The one-way bit has no
// word in the table and travels as an obey_one_way attribute instead.
void WriteVehicleTypes(OutputStream& stream, const char* element, uint32_t flags) {
    for (const TVehicleWord& entry : KVehicleWords)
        if (flags & entry.bit)
            Write(stream, fmt::format("<{} type='{}'/>\n", element, entry.word));
}

void WriteVehicle(OutputStream& stream, VehicleType vehicle) {
    // The vehicle is passed by value, so normalising it here leaves the caller's profile as it
    // was.
    vehicle.Normalize();
    WriteVehicleTypes(stream, "vehicle", vehicle.AccessFlags);
    // The dimensions follow the "other" line with no line feed of their own,
    // as in every profile file written so far.
    if (vehicle.AccessFlags & VehicleType::KOther)
        Write(stream, fmt::format("<vehicle weight='{}' axleload='{}' doubleaxleload='{}' tripleaxleload='{}' "
                                  "height='{}' width='{}' length='{}' hazmat='{}'/>",
                                  vehicle.Weight, vehicle.AxleLoad, vehicle.DoubleAxleLoad, vehicle.TripleAxleLoad,
                                  vehicle.Height, vehicle.Width, vehicle.Length, TrueOrFalse(vehicle.HazMat)));
}

// A road type takes one of three forms: with overrides an element that can hold children, with
// just a speed or bonus an empty element, and with neither nothing at all.
void WriteRoad(OutputStream& stream, const RouteProfile& profile, size_t index) {
    const double speed = profile.Speed[index];
    const double bonus = profile.Bonus[index];
    // The table holds signed words; the bits are tested and combined unsigned.
    const uint32_t overrideWord = uint32_t(profile.RestrictionOverride[index]);
    const std::string name = RouteTypeName(uint16_t(index));
    if (overrideWord != 0) {
        // The override bit means that one-way rules are ignored, so the attribute is its opposite:
        // a set bit writes false. If it is the sole bit, the road element has no override
        // children.
        Write(stream, fmt::format("<road type='{}' speed='{}' bonus='{}' obey_one_way='{}'>\n", name, speed, bonus,
                                  TrueOrFalse(!(overrideWord & VehicleType::KObeysOneWay))));
        // Without dimensions the "other" bit normalises away: overrides never name it.
        VehicleType overridden;
        overridden.AccessFlags = overrideWord;
        overridden.Normalize();
        WriteVehicleTypes(stream, "override", overridden.AccessFlags);
        Write(stream, "</road>\n");
    } else if (speed != 0 || bonus != 0) {
        Write(stream, fmt::format("<road type='{}' speed='{}' bonus='{}'/>\n", name, speed, bonus));
    }
}

void WriteGradientsApplyTo(OutputStream& stream, uint64_t roadTypes) {
    // All 64 bits together have a short form, which StartGradientsApplyTo turns back into the same
    // full mask.
    if (roadTypes == ~uint64_t(0)) {
        Write(stream, "<gradients_apply_to type='all'/>\n");
        return;
    }
    for (size_t index = 0; index < RouteProfile::KRoadTypeCount; ++index)
        if (roadTypes & (uint64_t(1) << index))
            Write(stream, fmt::format("<gradients_apply_to type='{}'/>\n", RouteTypeName(uint16_t(index))));
}

void WriteProfile(const RouteProfile& profile, OutputStream& stream) {
    Write(stream, "<ZandrivelRouteProfile name='");
    // The name is free text and so goes through the stream's XML text writer, unlike the numbers
    // and fixed words formatted below.
    stream.WriteXmlText(String(profile.Name));
    Write(stream,
          fmt::format("' turn_time='{}' u_turn_time='{}' cross_traffic_turn_time='{}' traffic_light_time='{}' "
                      "shortest='{}' shortest_by_time='{}' obey_one_way='{}' toll_penalty='{}'>\n",
                      profile.TurnTime, profile.UTurnTime, profile.CrossTrafficTurnTime, profile.TrafficLightTime,
                      TrueOrFalse(profile.Shortest), TrueOrFalse(profile.ShortestByTime),
                      TrueOrFalse(profile.Vehicle.AccessFlags & VehicleType::KObeysOneWay), profile.TollPenalty));
    WriteVehicle(stream, profile.Vehicle);
    for (size_t index = 0; index < RouteProfile::KRoadTypeCount; ++index)
        WriteRoad(stream, profile, index);
    // No element is needed for an empty mask, because StartRoot clears the mask before any such
    // element is read.
    if (profile.GradientsApplyTo != 0)
        WriteGradientsApplyTo(stream, profile.GradientsApplyTo);
    for (size_t g = 0; g < RouteProfile::KGradientCount; ++g)
        if (profile.GradientSpeed[g] != 0 || profile.GradientBonus[g] != 0)
            Write(stream, fmt::format("<gradient type='{}' speed='{}' bonus='{}'/>\n", GradientName(Gradient(g)),
                                      profile.GradientSpeed[g], profile.GradientBonus[g]));
    Write(stream, "</ZandrivelRouteProfile>\n");
}

[[noreturn]] void Misplaced() { throw Result(Result::Corrupt); }

} // namespace

uint32_t WriteRouteProfileXml(const RouteProfile& profile, OutputStream& stream) {
    return ResultOf([&] { WriteProfile(profile, stream); });
}

RouteProfile ReadRouteProfile(InputStream& stream) {
    RouteProfile profile;
    // The handler keeps a pointer to the local profile, so the profile is declared first and
    // outlives it.
    CRouteProfileHandler handler(profile);
    Sax::CXmlReader reader;
    reader.SetContentHandler(&handler);
    reader.Parse(stream);
    // This must wait until parsing is over: the name depends on the vehicle bits and road speeds,
    // which come in elements after the root's attributes.
    handler.NameUnnamedProfile();
    return profile;
}

uint32_t ReadRouteProfileFromStream(RouteProfile& profile, InputStream& stream) {
    // The assignment happens after a complete read, so when reading throws, the caller's profile
    // keeps its former contents.
    return ResultOf([&] { profile = ReadRouteProfile(stream); });
}

// -- The reader's handler --

void CRouteProfileHandler::StartElement(const Text&, const Text&, const Text& qName,
                                        const Sax::MAttributes& attributes) {
    // Each known element checks its place, sets its flag and then reads its attributes. An unknown
    // element sets no flag, so known elements inside it are judged as if it were not there.
    if (qName.Equals("ZandrivelRouteProfile")) {
        // The root may not appear inside any known element, itself included.
        if (AnyOpen())
            Misplaced();
        m_root = true;
        StartRoot(attributes);
    } else if (qName.Equals("vehicle")) {
        RequireRootAlone();
        m_vehicle = true;
        StartVehicle(attributes);
    } else if (qName.Equals("road")) {
        RequireRootAlone();
        m_road = true;
        StartRoad(attributes);
    } else if (qName.Equals("override")) {
        // An override adds to the road type that StartRoad stored in m_roadType, so it needs an
        // open road element.
        if (!m_road)
            Misplaced();
        m_override = true;
        StartOverride(attributes);
    } else if (qName.Equals("gradients_apply_to")) {
        RequireRootAlone();
        m_gradientsApplyTo = true;
        StartGradientsApplyTo(attributes);
    } else if (qName.Equals("gradient")) {
        RequireRootAlone();
        m_gradient = true;
        StartGradient(attributes);
    }
}

// Clearing the flag lets the next sibling pass RequireRootAlone; without it a second road after
// the first would be refused as nested.
void CRouteProfileHandler::EndElement(const Text&, const Text&, const Text& qName) {
    if (qName.Equals("ZandrivelRouteProfile"))
        m_root = false;
    else if (qName.Equals("vehicle"))
        m_vehicle = false;
    else if (qName.Equals("road"))
        m_road = false;
    else if (qName.Equals("override"))
        m_override = false;
    else if (qName.Equals("gradients_apply_to"))
        m_gradientsApplyTo = false;
    else if (qName.Equals("gradient"))
        m_gradient = false;
}

// Vehicles, roads and gradient elements are direct children of the root, so any other open element
// makes them misplaced.
void CRouteProfileHandler::RequireRootAlone() const {
    if (!m_root || m_vehicle || m_road || m_override || m_gradientsApplyTo || m_gradient)
        Misplaced();
}

void CRouteProfileHandler::StartRoot(const Sax::MAttributes& attributes) {
    RouteProfile& profile = *m_profile;
    // A document names every vehicle type it means and every road type with a
    // gradient adjustment; what it leaves out is not meant.
    profile.Vehicle.AccessFlags = 0;
    profile.GradientsApplyTo = 0;
    // Attributes that are absent keep the profile's present values. The yes-or-no ones can only
    // switch something on: obey_one_way with the value no changes nothing, as the bit was cleared
    // above.
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name.Equals("name"))
            profile.Name = value.ToUtf8();
        else if (name.Equals("turn_time"))
            profile.TurnTime = value.ToInt32();
        else if (name.Equals("u_turn_time"))
            profile.UTurnTime = value.ToInt32();
        else if (name.Equals("cross_traffic_turn_time"))
            profile.CrossTrafficTurnTime = value.ToInt32();
        else if (name.Equals("traffic_light_time"))
            profile.TrafficLightTime = value.ToInt32();
        else if (name.Equals("shortest") && IsYes(value))
            profile.Shortest = true;
        else if (name.Equals("shortest_by_time") && IsYes(value))
            profile.ShortestByTime = true;
        else if (name.Equals("obey_one_way") && IsYes(value))
            profile.Vehicle.AccessFlags |= VehicleType::KObeysOneWay;
        else if (name.Equals("toll_penalty"))
            profile.TollPenalty = value.ToDouble();
    }
}

// Runs once per vehicle element. Type bits add up, so a pedestrian element followed by a bicycle
// element gives both, while a dimension given again replaces the earlier one.
void CRouteProfileHandler::StartVehicle(const Sax::MAttributes& attributes) {
    VehicleType& vehicle = m_profile->Vehicle;
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name.Equals("type"))
            vehicle.AccessFlags |= VehicleBitOfWord(value);
        else if (name.Equals("weight"))
            vehicle.Weight = value.ToDouble();
        else if (name.Equals("axleload"))
            vehicle.AxleLoad = value.ToDouble();
        else if (name.Equals("doubleaxleload"))
            vehicle.DoubleAxleLoad = value.ToDouble();
        else if (name.Equals("tripleaxleload"))
            vehicle.TripleAxleLoad = value.ToDouble();
        else if (name.Equals("height"))
            vehicle.Height = value.ToDouble();
        else if (name.Equals("width"))
            vehicle.Width = value.ToDouble();
        else if (name.Equals("length"))
            vehicle.Length = value.ToDouble();
        else if (name.Equals("hazmat") && IsYes(value))
            vehicle.HazMat = true;
    }
    // Elements arrive one at a time with no sign of which is the last, so the vehicle is
    // normalised after each.
    vehicle.Normalize();
}

void CRouteProfileHandler::StartRoad(const Sax::MAttributes& attributes) {
    // A road element without a type attribute is stored under the unknown route type.
    uint32_t index = FeatureType::UnknownRoute;
    // The values are gathered first and stored after the loop, because speed or bonus may come
    // before the type that says where they belong.
    double speed = 0;
    double bonus = 0;
    bool ignoresOneWay = false;
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name.Equals("type"))
            index = RouteTypeFromName(value);
        else if (name.Equals("speed"))
            speed = value.ToDouble();
        else if (name.Equals("bonus"))
            bonus = value.ToDouble();
        else if (name.Equals("obey_one_way"))
            ignoresOneWay = value.Equals("false") || value.Equals("no");
    }
    RouteProfile& profile = *m_profile;
    // Kept for the override elements inside this road, which do not repeat the type.
    m_roadType = index;
    profile.Speed[index] = speed;
    profile.Bonus[index] = bonus;
    // When a road type appears twice, the later speed and bonus replace the earlier ones, but the
    // vehicle bits of earlier overrides stay. The one-way bit is set anew each time, and a road
    // without obey_one_way clears it.
    const uint32_t overrideWord = uint32_t(profile.RestrictionOverride[index]);
    profile.RestrictionOverride[index] =
        int32_t(ignoresOneWay ? overrideWord | VehicleType::KObeysOneWay : overrideWord & ~VehicleType::KObeysOneWay);
}

void CRouteProfileHandler::StartOverride(const Sax::MAttributes& attributes) {
    // A road element of an unknown type lands on the catch-all type; overrides
    // meant for some other type must not widen that one.
    if (m_roadType == FeatureType::UnknownRoute)
        return;
    // Bits are added to those already present, so several overrides in one road combine; an
    // unknown word adds 0 and changes nothing.
    int32_t& overrideWord = m_profile->RestrictionOverride[m_roadType];
    for (int i = 0; i < attributes.Count(); ++i)
        if (attributes.QName(i).Equals("type"))
            overrideWord = int32_t(uint32_t(overrideWord) | VehicleBitOfWord(attributes.Value(i)));
}

// Each element adds to the mask that StartRoot emptied. A type with index 14 sets bit 14, the
// value 16384; the shift is done in 64 bits because custom route types use indices 32 to 63.
void CRouteProfileHandler::StartGradientsApplyTo(const Sax::MAttributes& attributes) {
    for (int i = 0; i < attributes.Count(); ++i) {
        if (!attributes.QName(i).Equals("type"))
            continue;
        const Text value = attributes.Value(i);
        if (value.Equals("all"))
            m_profile->GradientsApplyTo = ~uint64_t(0);
        else
            m_profile->GradientsApplyTo |= uint64_t(1) << RouteTypeFromName(value);
    }
}

void CRouteProfileHandler::StartGradient(const Sax::MAttributes& attributes) {
    // One past the last class means that no class has been found yet.
    size_t found = RouteProfile::KGradientCount;
    double speed = 0;
    double bonus = 0;
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name.Equals("type")) {
            // The gradient names come from the same function the writer uses, so written names
            // match; here letter case does not matter.
            for (size_t g = 0; g < RouteProfile::KGradientCount; ++g)
                if (value.EqualsCaseInsensitive(GradientName(Gradient(g)).c_str()))
                    found = g;
        } else if (name.Equals("speed")) {
            speed = value.ToDouble();
        } else if (name.Equals("bonus")) {
            bonus = value.ToDouble();
        }
    }
    // A missing or unknown class drops the whole element, whereas a road without a known type
    // still lands on the unknown route type.
    if (found == RouteProfile::KGradientCount)
        return;
    m_profile->GradientSpeed[found] = speed;
    m_profile->GradientBonus[found] = bonus;
}

// Leaves a name from the document alone. Otherwise the first matching vehicle bit decides, in the
// order tested, so a profile for all three common vehicles is named cycle.
void CRouteProfileHandler::NameUnnamedProfile() {
    RouteProfile& profile = *m_profile;
    if (!profile.Name.empty())
        return;
    const uint32_t flags = profile.Vehicle.AccessFlags;
    if (flags & VehicleType::KBicycle) {
        profile.Name = "cycle";
    } else if (flags & VehicleType::KMotorVehicle) {
        profile.Name = "car";
    } else if (flags & VehicleType::KPedestrian) {
        // Hikers are told from walkers by whether paths outweigh unclassified roads. The built-in
        // hike figures give 5 + 3 = 8 against 5 + 1 = 6, hence hike; the walk figures give 5
        // against 5, and a tie means walk.
        const double pathWeighting = profile.Speed[FeatureType::Path] + profile.Bonus[FeatureType::Path];
        const double unclassifiedWeighting =
            profile.Speed[FeatureType::UnclassifiedRoad] + profile.Bonus[FeatureType::UnclassifiedRoad];
        profile.Name = pathWeighting > unclassifiedWeighting ? "hike" : "walk";
    } else if (flags & VehicleType::KEmergencyVehicle) {
        profile.Name = "emergency";
    } else {
        profile.Name = "other";
    }
}

} // namespace ZandrivelCore
