/*
 * Checks how well a route point fits a road line. DistanceToRoad takes the line, optionally the
 * road's map object and a preferred name, and returns a score in metres where lower is better: the
 * plain distance, made smaller when the heading agrees with the road and scaled by the name beyond
 * the location accuracy. The largest double means that the line doesn't qualify. An optional
 * RoadMatch receives the nearest point, the change made to the distance, the side of the line and
 * the direction of travel. The limits come from the point's match parameters, where 0 selects a
 * default.
 */
#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/RoutePoint.h"

#include <limits>
#include <memory>
#include <string_view>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

constexpr double KLargestDistance = std::numeric_limits<double>::max();

TEST(LocationMatchParamTest, Normalize) {
    struct TCase {
        const char* name;
        LocationMatchParam given;
        LocationMatchParam expected;
    };
    // Zero has to be replaced before the values are limited to their ranges: limited first, an
    // accuracy of 0 would become 1 instead of 8. Negative values are not taken as unset, so -3
    // does become 1. The three fields are handled independently.
    const TCase cases[] = {
        {"zeros are the defaults", {0, 0, 0}, {8, 22.5, 100}},
        {"below the ranges", {0.5, 0.05, 4}, {1, 0.1, 5}},
        {"above the ranges", {1001, 91, 10001}, {1000, 90, 10000}},
        {"negative values go to the lower bound", {-3, -1, -100}, {1, 0.1, 5}},
        {"within the ranges", {12, 45, 250}, {12, 45, 250}},
        {"the bounds themselves", {1, 0.1, 5}, {1, 0.1, 5}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        LocationMatchParam param = row.given;
        param.Normalize();
        EXPECT_EQ(param.LocationAccuracy, row.expected.LocationAccuracy);
        EXPECT_EQ(param.HeadingAccuracy, row.expected.HeadingAccuracy);
        EXPECT_EQ(param.MaxRoadDistance, row.expected.MaxRoadDistance);
    }
}

OnCurveContour LineOf(std::initializer_list<Point> points) {
    OnCurveContour contour;
    // The points are assigned as given, so a line of one point or of the same point twice can be
    // built for the cases that must not match.
    contour.Points().assign(points);
    return contour;
}

// There are 32 map units to a metre, so 3 m is 96 units. The cast drops a fraction of a unit,
// which the whole metres used here don't have.
constexpr int32_t MetresInUnits(double metres) { return int32_t(metres * 32); }

// Gives a line its road attributes: the word holds the road type and the one-way and driving-side
// flags, and the label holds the name compared with the preferred one. Tests pass the same path to
// DistanceToRoad, so geometry and object agree.
std::unique_ptr<CBasicMapObject> RoadObject(const OnCurveContour& path, uint32_t word, std::u16string_view label) {
    auto road =
        std::make_unique<CBasicMapObject>(std::make_shared<const String>("road"), MapObjectType::Line, nullptr, 0, 0);
    Contour contour(path);
    road->AppendContour(std::move(contour));
    road->SetFeatureInfo(FeatureInfo::FromWord(word));
    road->SetStringAttributes(String(label));
    return road;
}

// A heading of (0, 0) means that none is known; the score then has no heading bonus.
RoutePoint PointAt(int32_t x, int32_t y, Point heading = Point(0, 0)) {
    RoutePoint point;
    point.Position = Point(x, y);
    point.HeadingVector = heading;
    return point;
}

// Road A runs east along y = 0; road B north along x = 3 m. The point is 5 m
// north of A and 3 m west of B.
TEST(RoutePointDistanceToRoadTest, HeadingAlongAFartherRoadWins) {
    const OnCurveContour roadA = LineOf({{MetresInUnits(-100), 0}, {MetresInUnits(100), 0}});
    const OnCurveContour roadB =
        LineOf({{MetresInUnits(3), MetresInUnits(-100)}, {MetresInUnits(3), MetresInUnits(100)}});
    const RoutePoint east = PointAt(0, MetresInUnits(5), Point(1024, 0));
    RoadMatch match;
    // The point heads along road A, so its 5 m are divided by 20 to 0.25, and Adjustment is the
    // difference 0.25 - 5 = -4.75. Road B is nearer but lies across the heading and keeps its 3 m,
    // so A wins.
    EXPECT_NEAR(east.DistanceToRoad(roadA, nullptr, nullptr, &match), 0.25, 1e-9);
    EXPECT_NEAR(match.Adjustment, -4.75, 1e-9);
    EXPECT_NEAR(east.DistanceToRoad(roadB, nullptr, nullptr), 3, 1e-9);

    // Without a heading both plain distances stand and the nearer road B has the lower score.
    const RoutePoint noHeading = PointAt(0, MetresInUnits(5));
    EXPECT_NEAR(noHeading.DistanceToRoad(roadA, nullptr, nullptr), 5, 1e-9);
    EXPECT_NEAR(noHeading.DistanceToRoad(roadB, nullptr, nullptr), 3, 1e-9);
}

TEST(RoutePointDistanceToRoadTest, OneWayRoadsMatchOnlyTheirDirectionOfTravel) {
    const OnCurveContour northwards = LineOf({{0, MetresInUnits(-100)}, {0, MetresInUnits(100)}});
    const uint32_t residential = FeatureInfo(FeatureType::ResidentialRoad).Word();
    // The line is stored northwards, and the backward flag turns its only direction of travel to
    // the south.
    const auto against = RoadObject(northwards, residential | FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward, u"");
    const auto along = RoadObject(northwards, residential | FeatureInfo::KOneWay, u"");
    const auto twoWay = RoadObject(northwards, residential, u"");
    struct TCase {
        const char* name;
        const MapObject* road;
        Point heading;
        double score;
    };
    // The point is 2 m from the line, so the score is 2 / 20 = 0.1 when the heading fits and 2
    // when it doesn't. A two-way road fits in both directions. The last heading is 30 degrees from
    // north, beyond the default heading accuracy of 22.5 degrees, and gets no bonus.
    const TCase cases[] = {
        {"against the stored direction, heading south", against.get(), Point(0, -1024), 0.1},
        {"against the stored direction, heading north", against.get(), Point(0, 1024), 2},
        {"along the stored direction, heading north", along.get(), Point(0, 1024), 0.1},
        {"along the stored direction, heading south", along.get(), Point(0, -1024), 2},
        {"two-way, heading south", twoWay.get(), Point(0, -1024), 0.1},
        {"two-way, heading north", twoWay.get(), Point(0, 1024), 0.1},
        {"heading 30 degrees off", twoWay.get(), Point(512, 887), 2},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const RoutePoint point = PointAt(MetresInUnits(2), 0, row.heading);
        EXPECT_NEAR(point.DistanceToRoad(northwards, row.road, nullptr), row.score, 1e-9);
    }
}

TEST(RoutePointDistanceToRoadTest, PreferredNameBeyondTheAccuracy) {
    const OnCurveContour path = LineOf({{MetresInUnits(-100), 0}, {MetresInUnits(100), 0}});
    const auto road = RoadObject(path, FeatureInfo(FeatureType::ResidentialRoad).Word(), u"Main Street");
    // At 20 m the point is beyond the default accuracy of 8 m, so names count: the same name gives
    // 20 / 2 = 10 and another one 20 * 1.5 = 30. Upper and lower case make no difference.
    const RoutePoint point = PointAt(0, MetresInUnits(20));
    const String same("MAIN street");
    const String other("Mill Lane");
    const String empty;
    EXPECT_NEAR(point.DistanceToRoad(path, road.get(), &same), 10, 1e-9) << "halved";
    EXPECT_NEAR(point.DistanceToRoad(path, road.get(), &other), 30, 1e-9) << "half again";
    EXPECT_NEAR(point.DistanceToRoad(path, road.get(), &empty), 20, 1e-9) << "no name given";
    EXPECT_NEAR(point.DistanceToRoad(path, nullptr, &same), 20, 1e-9) << "no road object";
    const RoutePoint near = PointAt(0, MetresInUnits(6));
    EXPECT_NEAR(near.DistanceToRoad(path, road.get(), &other), 6, 1e-9) << "within the accuracy names do not count";
}

TEST(RoutePointDistanceToRoadTest, NoLineQualifies) {
    const RoutePoint point = PointAt(0, MetresInUnits(120));
    RoadMatch match;
    // Set to a value other than 0 to prove that a failed match resets it and leaves nothing from
    // an earlier call.
    match.Adjustment = 3;
    EXPECT_EQ(
        point.DistanceToRoad(LineOf({{MetresInUnits(-100), 0}, {MetresInUnits(100), 0}}), nullptr, nullptr, &match),
        KLargestDistance)
        << "beyond the default 100 m";
    EXPECT_EQ(match.NearestPoint.x, KLargestDistance);
    EXPECT_EQ(match.Adjustment, 0);
    EXPECT_EQ(point.DistanceToRoad(LineOf({{5, 5}}), nullptr, nullptr), KLargestDistance) << "one point";
    EXPECT_EQ(point.DistanceToRoad(LineOf({{5, 5}, {5, 5}}), nullptr, nullptr), KLargestDistance)
        << "a line of no length";
    RoutePoint farther = point;
    // A limit of 130 m admits the line at 120 m that the default of 100 m turned away, and the
    // score is the distance itself.
    farther.MatchParam.MaxRoadDistance = 130;
    EXPECT_NEAR(farther.DistanceToRoad(LineOf({{MetresInUnits(-100), 0}, {MetresInUnits(100), 0}}), nullptr, nullptr),
                120, 1e-9);
}

// The travel vector keeps a vehicle on its side of a two-way road: north of
// an eastward road, driving on the right, it points west.
TEST(RoutePointDistanceToRoadTest, TravelVectorAndSide) {
    const OnCurveContour path = LineOf({{0, 0}, {1000, 0}});
    const uint32_t residential = FeatureInfo(FeatureType::ResidentialRoad).Word();
    struct TCase {
        const char* name;
        uint32_t word;
        int32_t y;
        Point vector;
        uint8_t onLeft;
    };
    // PointOnLeft is judged against the stored direction of the line, not the direction of travel:
    // in the last row travel is westward, yet the point south of the eastward line has 0. On the
    // two-way rows the side and the driving rule together choose the sign of the vector; on the
    // one-way row the flags alone do.
    const TCase cases[] = {
        {"north side, driving on the right", residential, 100, Point(-1000, 0), 1},
        {"south side, driving on the right", residential, -100, Point(1000, 0), 0},
        {"north side, driving on the left", residential | FeatureInfo::KDriveOnLeft, 100, Point(1000, 0), 1},
        {"one-way against its storage", residential | FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward, -100,
         Point(-1000, 0), 0},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto road = RoadObject(path, row.word, u"");
        RoadMatch match;
        PointAt(500, row.y).DistanceToRoad(path, road.get(), nullptr, &match);
        EXPECT_EQ(match.TravelVector, row.vector);
        EXPECT_EQ(match.PointOnLeft, row.onLeft);
        EXPECT_EQ(match.NearestPoint.x, 500);
        EXPECT_EQ(match.NearestPoint.y, 0);
    }
}

// A segment spanning more than 2^31 map units still gives the direction of
// travel; its vector once overflowed a coordinate and pointed the wrong way.
TEST(RoutePointDistanceToRoadTest, TravelVectorAlongASegmentWiderThanAPointHolds) {
    // The segment is 4000000000 units wide, more than an int32_t coordinate holds, so the vector
    // is scaled down with its direction kept. The factor is 2147483647 / 4000000000, about 0.537,
    // which turns the height of 2000 into 1073.7.
    const OnCurveContour path = LineOf({{-2000000000, 0}, {2000000000, 2000}});
    const uint32_t residential = FeatureInfo(FeatureType::ResidentialRoad).Word();
    struct TCase {
        const char* name;
        int32_t y;
        int32_t sign;
    };
    // At x 0 the line passes y 1000, so both points are 1100 units away, about 34 m and within the
    // default limit of 100 m.
    const TCase cases[] = {
        {"south side, eastward", -100, 1},
        {"north side, westward", 2100, -1},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const auto road = RoadObject(path, residential, u"");
        RoadMatch match;
        PointAt(0, row.y).DistanceToRoad(path, road.get(), nullptr, &match);
        EXPECT_NEAR(match.TravelVector.x, row.sign * 2147483647.0, 1);
        EXPECT_NEAR(match.TravelVector.y, row.sign * 1073.7, 1);
    }
}

} // namespace
