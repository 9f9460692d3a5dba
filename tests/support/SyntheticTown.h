#pragma once

#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

// A small town for the junction, route-assembly, road-graph and router tests,
// in an in-memory data base with a spherical Mercator projection. It lies at
// the equator, so a map unit is 1/32 of a ground metre there.
//
// Plan in metres (y grows north; "->" is the stored direction of a way):
//
//                                      Manor Drive (private)
//                                      | (200,400)
//   Church Street (one-way ->)         |          Chapel Street (one-way, travel <-)
//            SN (200,200) ------------ MN (500,200) ------------ CE (800,200)
//   Station  |                         | Mill Lane
//   Road     |                         |
//  A0 ------ C (200,0) ----------------- T (500,0) ------------ B (800,0)   K (880,100) -- M (1100,100) -- RW
//  (0,0)     | signal                                             |   Main Street (primary) bends left at B,
//            SS (200,-200)                                        PS (800,-200)  Park Lane
//
// The four-arm roundabout (one closed one-way ring, anticlockwise, centre
// (1500,100), radius 50) has its arms at RW (1450,100, Main Street), RS
// (1500,50, South Road), RE (1550,100, East Road) and RN (1500,150, North
// Road). East Road runs on to HN (1800,100) and HS (1820,100), crossing the
// dual carriageway Harbour Avenue (trunk): the northbound carriageway x = 1800
// stored northwards, the southbound x = 1820 also stored northwards but
// one-way against that direction. Dock Road joins the carriageways' south ends
// HN0 (1800,-300) and HS0 (1820,-300) to Y (2250,-400), where the motorway
// link from the motorway M1 (one-way eastwards along y = -600) arrives. The
// link leaves M1 at X (2048,-600), which lies on a tile border (65536 map
// units) and carries the junction object "Harbour Interchange" ("_jr" 12).
// Near T, one map unit off the node, stand a decoy signal and a decoy junction
// object, which must not count for T.
namespace ZandrivelCore::Testing::Town {

// Metres to map units.
constexpr int32_t Units(int32_t metres) noexcept { return metres * 32; }
constexpr Point At(int32_t xMetres, int32_t yMetres) noexcept { return Point(Units(xMetres), Units(yMetres)); }

// -- Nodes, map units --

constexpr Point KMainWestEnd = At(0, 0);
// Main Street crossing Station Road, with a traffic signal.
constexpr Point KCrossroads = At(200, 0);
constexpr Point KStationSouthEnd = At(200, -200);
constexpr Point KStationNorth = At(200, 200);
// Mill Lane leaving Main Street northwards.
constexpr Point KTJunction = At(500, 0);
constexpr Point KMillNorth = At(500, 200);
// A place on Mill Lane between two of its vertices.
constexpr Point KMillMiddle = At(500, 100);
// Main Street bends left here, where Park Lane leaves southwards.
constexpr Point KBend = At(800, 0);
constexpr Point KParkSouthEnd = At(800, -200);
constexpr Point KMainKnee = At(880, 100);
// Where the two ways of Main Street meet, no other road with them.
constexpr Point KMainJoin = At(1100, 100);
constexpr Point KChapelEastEnd = At(800, 200);
constexpr Point KManorEnd = At(200, 400);
// The roundabout's arms.
constexpr Point KRoundaboutWest = At(1450, 100);
constexpr Point KRoundaboutSouth = At(1500, 50);
constexpr Point KRoundaboutEast = At(1550, 100);
constexpr Point KRoundaboutNorth = At(1500, 150);
constexpr Point KSouthRoadEnd = At(1500, -200);
constexpr Point KNorthRoadEnd = At(1500, 400);
// East Road crossing the two carriageways.
constexpr Point KHarbourNorthbound = At(1800, 100);
constexpr Point KHarbourSouthbound = At(1820, 100);
constexpr Point KHarbourNorthboundSouthEnd = At(1800, -300);
constexpr Point KHarbourSouthboundSouthEnd = At(1820, -300);
constexpr Point KHarbourNorthboundNorthEnd = At(1800, 500);
constexpr Point KHarbourSouthboundNorthEnd = At(1820, 500);
constexpr Point KDockEast = At(2250, -400);
// The motorway exit, on the tile border x = 65536.
constexpr Point KMotorwayExit = At(2048, -600);
constexpr Point KMotorwayWestEnd = At(1700, -600);
constexpr Point KMotorwayEastEnd = At(2400, -600);
constexpr Point KExitLinkBend = At(2150, -500);
// The decoys stand one map unit east and north of the T-junction.
constexpr Point KDecoySignal = Point(KTJunction.x + 1, KTJunction.y);
constexpr Point KDecoyJunction = Point(KTJunction.x, KTJunction.y + 1);

// -- Objects, by identifier --

enum class Object : uint64_t {
    // Primary road, A0 to C to T to B to the knee to M.
    MainStreetWest = 1,
    // Primary road, M to RW.
    MainStreetEast,
    // Residential, SS to C to SN.
    StationRoad,
    // Residential, T to MN.
    MillLane,
    // Residential, B to PS.
    ParkLane,
    // Residential one-way, SN to MN, travelled as stored.
    ChurchStreet,
    // Residential one-way, MN to CE, travelled against the stored direction.
    ChapelStreet,
    // Residential, closed to motor vehicles and cycles, SN to Manor Drive's end.
    ManorDrive,
    // Tertiary one-way roundabout ring from RW anticlockwise back to RW.
    Roundabout,
    // Residential, RS southwards.
    SouthRoad,
    // Secondary, RE to HN to HS.
    EastRoad,
    // Residential, RN northwards.
    NorthRoad,
    // Trunk one-way carriageways: northbound travelled as stored, southbound
    // stored northwards and travelled against that.
    HarbourNorthbound,
    HarbourSouthbound,
    // Tertiary, Y to HS0 to HN0.
    DockRoad,
    // Motorway one-way eastwards, ref "M1".
    Motorway,
    // Motorway link one-way, X to Y.
    ExitLink,
    // Layer "amenity/minor".
    CrossroadsSignal,
    InterchangeJunction,
    DecoySignal,
    DecoyJunction,
};

constexpr uint64_t Id(Object object) noexcept { return uint64_t(object); }

// Layers of the town.
constexpr std::u16string_view KRoadLayer = u"road";
constexpr std::u16string_view KMinorLayer = u"amenity/minor";

constexpr uint16_t KJunctionType = FeatureType::FromLetters("jct");
constexpr uint16_t KSignalType = FeatureType::FromLetters("trf");

// The word of a route type at ground level with the extra flag bits.
constexpr uint32_t RoadWord(uint16_t type, uint32_t flags = 0) noexcept { return FeatureInfo(type).Word() | flags; }

constexpr uint32_t KOneWayForward = FeatureInfo::KOneWay;
constexpr uint32_t KOneWayBackward = FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward;

inline void AddRoad(CMemoryMapDataBase& town, Object object, std::u16string_view attributes, uint32_t word,
                    std::initializer_list<Point> points) {
    Contour contour;
    for (const Point& point : points)
        contour.Points().push_back(OutlinePoint(point));
    uint64_t identifier = Id(object);
    town.InsertOrReplace(MapObjectType::Line, String(KRoadLayer), contour, String(attributes),
                         FeatureInfo::FromWord(word), identifier, ExistingObject::Replace);
}

inline void AddMinor(CMemoryMapDataBase& town, Object object, std::u16string_view attributes, uint16_t type,
                     const Point& point) {
    Contour contour;
    contour.Points().push_back(OutlinePoint(point));
    uint64_t identifier = Id(object);
    town.InsertOrReplace(MapObjectType::Point, String(KMinorLayer), contour, String(attributes), FeatureInfo(type),
                         identifier, ExistingObject::Replace);
}

// The town, a new data base each call.
inline std::shared_ptr<CMemoryMapDataBase> MakeSyntheticTown() {
    using namespace std::string_view_literals;
    MapDataBaseSpec spec;
    spec.projection = MakeMercatorProjection(0);
    spec.dataSetName = String("Synthetic town");
    auto town = std::make_shared<CMemoryMapDataBase>(spec);
    CMemoryMapDataBase& db = *town;
    const uint32_t primary = RoadWord(FeatureType::PrimaryRoad);
    const uint32_t residential = RoadWord(FeatureType::ResidentialRoad);
    AddRoad(db, Object::MainStreetWest, u"Main Street"sv, primary,
            {KMainWestEnd, KCrossroads, KTJunction, KBend, KMainKnee, KMainJoin});
    AddRoad(db, Object::MainStreetEast, u"Main Street"sv, primary, {KMainJoin, KRoundaboutWest});
    AddRoad(db, Object::StationRoad, u"Station Road"sv, residential, {KStationSouthEnd, KCrossroads, KStationNorth});
    AddRoad(db, Object::MillLane, u"Mill Lane"sv, residential, {KTJunction, KMillNorth});
    AddRoad(db, Object::ParkLane, u"Park Lane"sv, residential, {KBend, KParkSouthEnd});
    AddRoad(db, Object::ChurchStreet, u"Church Street"sv, residential | KOneWayForward, {KStationNorth, KMillNorth});
    AddRoad(db, Object::ChapelStreet, u"Chapel Street"sv, residential | KOneWayBackward, {KMillNorth, KChapelEastEnd});
    AddRoad(db, Object::ManorDrive, u"Manor Drive"sv,
            residential | FeatureInfo::KNoMotorVehicles | FeatureInfo::KNoCycles, {KStationNorth, KManorEnd});
    AddRoad(db, Object::Roundabout, u"Circus"sv,
            RoadWord(FeatureType::TertiaryRoad, KOneWayForward | FeatureInfo::KRoundabout),
            {KRoundaboutWest, At(1465, 65), KRoundaboutSouth, At(1535, 65), KRoundaboutEast, At(1535, 135),
             KRoundaboutNorth, At(1465, 135), KRoundaboutWest});
    AddRoad(db, Object::SouthRoad, u"South Road"sv, residential, {KRoundaboutSouth, KSouthRoadEnd});
    AddRoad(db, Object::EastRoad, u"East Road"sv, RoadWord(FeatureType::SecondaryRoad),
            {KRoundaboutEast, KHarbourNorthbound, KHarbourSouthbound});
    AddRoad(db, Object::NorthRoad, u"North Road"sv, residential, {KRoundaboutNorth, KNorthRoadEnd});
    AddRoad(db, Object::HarbourNorthbound, u"Harbour Avenue\0ref=A7"sv,
            RoadWord(FeatureType::TrunkRoad, KOneWayForward),
            {KHarbourNorthboundSouthEnd, KHarbourNorthbound, KHarbourNorthboundNorthEnd});
    AddRoad(db, Object::HarbourSouthbound, u"Harbour Avenue\0ref=A7"sv,
            RoadWord(FeatureType::TrunkRoad, KOneWayBackward),
            {KHarbourSouthboundSouthEnd, KHarbourSouthbound, KHarbourSouthboundNorthEnd});
    AddRoad(db, Object::DockRoad, u"Dock Road"sv, RoadWord(FeatureType::TertiaryRoad),
            {KDockEast, KHarbourSouthboundSouthEnd, KHarbourNorthboundSouthEnd});
    AddRoad(db, Object::Motorway, u"\0ref=M1"sv, RoadWord(FeatureType::Motorway, KOneWayForward),
            {KMotorwayWestEnd, KMotorwayExit, KMotorwayEastEnd});
    AddRoad(db, Object::ExitLink, u""sv, RoadWord(FeatureType::MotorwayLink, KOneWayForward),
            {KMotorwayExit, KExitLinkBend, KDockEast});
    AddMinor(db, Object::CrossroadsSignal, u""sv, KSignalType, KCrossroads);
    AddMinor(db, Object::InterchangeJunction, u"Harbour Interchange\0_jr=12"sv, KJunctionType, KMotorwayExit);
    AddMinor(db, Object::DecoySignal, u""sv, KSignalType, KDecoySignal);
    AddMinor(db, Object::DecoyJunction, u"Mill Corner\0_jr=3"sv, KJunctionType, KDecoyJunction);
    return town;
}

} // namespace ZandrivelCore::Testing::Town
