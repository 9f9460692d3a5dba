/*
 * Checks map projections between degrees, projected metres and map units of 1/32 metre. Rows from
 * a reference file drive Forward and Inverse, and the built-in web Mercator is also compared with
 * PROJ. Other tests cover error codes, the count of live PROJ objects, scale, headings, outlines,
 * input transforms, concurrent use and the reading of parameters from bytes. ResultOf runs a
 * callable and yields its result code, so a failure can be compared like a value. The grid
 * projection is one object for the whole process, which the tests use without owning it.
 */
#include "geometry/projection/Projection.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/BritishNationalGrid.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <proj.h>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// One position in degrees with its projected x and y. The reference test uses the row in both
// directions, swapping input and expected output for Inverse.
struct ReferenceCase {
    double longitude;
    double latitude;
    double x;
    double y;
};

struct ReferenceProjection {
    std::string definition;
    std::vector<ReferenceCase> cases;
};

// The table written by tools/make_projection_cases.py from cs2cs output.
std::map<std::string, ReferenceProjection> ReadReferenceTable() {
    // A file that cannot be opened gives an empty table, which the reference test catches by its
    // check for 8 entries.
    std::ifstream file(std::string(ZC_SOURCE_DIR) + "/tests/geometry/data/projection_cases.txt");
    std::map<std::string, ReferenceProjection> table;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // A row starting with this word declares a projection: its name comes next and the rest of
        // the line is the definition. Other rows start with the name of the projection they belong
        // to.
        if (name == "projection") {
            // Blanks after the name are skipped because the definition is later compared character
            // by character with TargetText.
            fields >> name >> std::ws;
            std::getline(fields, table[name].definition);
            continue;
        }
        ReferenceCase c{};
        fields >> c.longitude >> c.latitude >> c.x >> c.y;
        table[name].cases.push_back(c);
    }
    return table;
}

// The process-wide grid projection is not owned by the caller.
std::shared_ptr<const Projection> BuildNamed(const std::string& name, const std::string& definition) {
    // The deleter does nothing, so dropping the last shared_ptr leaves the process-wide object
    // alive; the default one would call delete on it.
    if (name == "british-national-grid")
        return std::shared_ptr<const Projection>(&BritishNationalGridProjection(), [](const Projection*) {});
    if (name == "web-mercator")
        return MakeMercatorProjection(0);
    if (name == "mercator-10.5")
        return MakeMercatorProjection(10.5);
    if (name == "miller--2.5")
        return MakeMillerProjection(-2.5);
    if (name == "eqc-15-30")
        return MakeEqcProjection({15, 30});
    if (name == "utm-32-north-wgs84")
        return MakeUtmProjection({32, true, 0});
    if (name == "utm-33-south-wgs72")
        return MakeUtmProjection({33, false, 1});
    if (name == "utm-19-south-wgs66")
        return MakeUtmProjection({19, false, 7});
    // A name without a builder above is made from the table's own text.
    return MakeProjection(String(definition));
}

TEST(Projection, BritishNationalGridIsMadeOnceForTheProcess) {
    EXPECT_EQ(BritishNationalGridProjection().TargetText().ToUtf8(), BritishNationalGridText);
    // Equal addresses show that repeated calls give the same object.
    EXPECT_EQ(&BritishNationalGridProjection(), &BritishNationalGridProjection());
    EXPECT_FALSE(BritishNationalGridProjection().IsBuiltIn());
}

TEST(Projection, AgreesWithCs2csReferenceTable) {
    const auto table = ReadReferenceTable();
    ASSERT_EQ(table.size(), 8u);
    for (const auto& [name, reference] : table) {
        SCOPED_TRACE(name);
        const auto projection = BuildNamed(name, reference.definition);
        EXPECT_EQ(projection->TargetText().ToUtf8(), reference.definition);
        EXPECT_EQ(projection->IsBuiltIn(), name == "web-mercator");
        ASSERT_FALSE(reference.cases.empty());
        for (const ReferenceCase& c : reference.cases) {
            SCOPED_TRACE(testing::Message() << c.longitude << " " << c.latitude);
            const Point2<double> projected = projection->Forward({c.longitude, c.latitude});
            EXPECT_NEAR(projected.x, c.x, 1e-6);
            EXPECT_NEAR(projected.y, c.y, 1e-6);
            // The inverse Helmert shift of the grid's datum is not an exact
            // inverse: it comes back within about 1.5 mm.
            const Point2<double> back = projection->Inverse({c.x, c.y});
            // Inverse starts from the table's x and y, not from the result of Forward, so errors
            // of the two cannot cancel. 1e-7 degree is about 11 mm of latitude, wide enough for
            // the datum shift.
            EXPECT_NEAR(back.x, c.longitude, 1e-7);
            EXPECT_NEAR(back.y, c.latitude, 1e-7);
        }
    }
}

TEST(Projection, BuiltInWebMercatorMatchesProjAndStopsNearThePole) {
    const auto builtIn = MakeMercatorProjection(0);
    // A trailing blank is enough to send the same text through PROJ.
    const Projection viaProj(String(std::string(Projection::WebMercatorText) + " "));
    ASSERT_TRUE(builtIn->IsBuiltIn());
    ASSERT_FALSE(viaProj.IsBuiltIn());
    // Covers 21 latitudes and 9 longitudes. The bound lies 0.01 above 85.05 so that the rounding
    // gathered over 20 additions cannot drop the last latitude.
    for (double latitude = -85.05; latitude < 85.06; latitude += 8.505) {
        for (double longitude = -180; longitude <= 180; longitude += 45) {
            SCOPED_TRACE(testing::Message() << longitude << " " << latitude);
            const Point2<double> ours = builtIn->Forward({longitude, latitude});
            const Point2<double> theirs = viaProj.Forward({longitude, latitude});
            EXPECT_NEAR(ours.x, theirs.x, 1e-6);
            EXPECT_NEAR(ours.y, theirs.y, 1e-6);
            // The built-in inverse is fed PROJ's output, so it is checked against PROJ and not
            // just against its own Forward.
            const Point2<double> back = builtIn->Inverse(theirs);
            EXPECT_NEAR(back.x, longitude, 1e-9);
            EXPECT_NEAR(back.y, latitude, 1e-9);
        }
    }
    // Near the pole tan() is ill-conditioned and the two formulae part slightly.
    for (double latitude : {-89.99, 89.99}) {
        const double ours = builtIn->Forward({0, latitude}).y;
        EXPECT_NEAR(ours, viaProj.Forward({0, latitude}).y, std::fabs(ours) * 1e-13);
    }
    EXPECT_NEAR(builtIn->Forward({0, 0}).x, 0, 1e-6);
    EXPECT_NEAR(builtIn->Forward({0, 0}).y, 0, 1e-6);
    EXPECT_DOUBLE_EQ(builtIn->Forward({180, 0}).x, 20037508.342789244);
    // The built-in conversion accepts 89.99 degrees but refuses 89.999 in both hemispheres,
    // whereas PROJ still converts the latter.
    EXPECT_EQ(ResultOf([&] { builtIn->Forward({0, 89.999}); }), Result::ProjectionOverflow);
    EXPECT_EQ(ResultOf([&] { builtIn->Forward({0, -89.999}); }), Result::ProjectionOverflow);
    EXPECT_EQ(ResultOf([&] { viaProj.Forward({0, 89.999}); }), Result::Success);
}

TEST(Projection, MapsProjErrorsOntoResults) {
    // The table pairs a plain UTM projection with the grid, whose conversion includes a datum
    // shift: the same kind of bad input must give the same code through both.
    const auto utm = MakeUtmProjection({32, true, 0});
    const Projection* bng = &BritishNationalGridProjection();
    struct Case {
        const char* name;
        std::function<void()> operation;
        uint32_t code;
    } cases[] = {
        // PROJ_ERR_COORD_TRANSFM_INVALID_COORD
        {"latitude 91",
         [&] {
             utm->Forward({9, 91});
         },
         Result::ProjectionOverflow},
        {"latitude -91 with datum shift",
         [&] {
             bng->Forward({-2, -91});
         },
         Result::ProjectionOverflow},
        // PROJ_ERR_COORD_TRANSFM_OUTSIDE_PROJECTION_DOMAIN
        {"inverse far outside",
         [&] {
             utm->Inverse({1e30, 1e30});
         },
         Result::ProjectionError},
        {"inverse far outside with datum shift",
         [&] {
             bng->Inverse({1e30, -1e30});
         },
         Result::ProjectionError},
        {"valid position",
         [&] {
             utm->Forward({9, 45});
         },
         Result::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultOf(c.operation), c.code);
    }
    // The error state does not stick to the projection.
    EXPECT_NEAR(utm->Forward({9, 0}).x, 500000, 1e-6);
}

TEST(Projection, RefusedDefinitionsAreUnimplementedAndLeaveNothingLive) {
    // The count is compared with this starting value because the process-wide grid projection may
    // already be alive, depending on which tests ran before. A refused definition must not leave
    // the count higher.
    const int before = Projection::LiveProjCount();
    const String source("+proj=latlong +datum=WGS84");
    // Paired with a good target, this shows that a bad source alone is enough for a refusal.
    const String nonsenseSource("+proj=nonsense");
    const struct {
        const char* name;
        std::function<void()> operation;
    } cases[] = {
        {"empty", [] { Projection p(String("")); }},
        {"unknown projection", [] { Projection p(String("+proj=nonsense +ellps=WGS84")); }},
        {"unknown ellipsoid", [] { Projection p(String("+proj=merc +ellps=nowhere")); }},
        {"zone 0 from a map file",
         [] {
             MakeUtmProjection({0, true, 0});
         }},
        {"zone 255 from a map file",
         [] {
             MakeUtmProjection({255, false, 3});
         }},
        {"refused source", [&] { Projection p(String("+proj=merc +ellps=WGS84"), &nonsenseSource); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultOf(c.operation), Result::Unimplemented);
        EXPECT_EQ(Projection::LiveProjCount(), before);
    }
    {
        // A projection through PROJ counts as one live object, also when it has its own source
        // text.
        Projection withSource(String("+proj=merc +ellps=WGS84"), &source);
        EXPECT_EQ(withSource.SourceText(), source);
        EXPECT_EQ(Projection::LiveProjCount(), before + 1);
        // The count stays the same here because the built-in web Mercator holds no PROJ object.
        const auto builtIn = MakeMercatorProjection(0);
        EXPECT_TRUE(builtIn->SourceText().Empty());
        EXPECT_EQ(Projection::LiveProjCount(), before + 1);
    }
    EXPECT_EQ(Projection::LiveProjCount(), before);
}

TEST(Projection, GeographicTargetAndSourceWorkInDegrees) {
    const String wgs84("+proj=latlong +datum=WGS84 +ellps=WGS84");
    const Projection identity(wgs84);
    // An angle left in radians on one side would show as a factor of about 57.3: 12.5 would come
    // back as 0.218 or 716.
    const Point2<double> same = identity.Forward({12.5, -40.25});
    EXPECT_NEAR(same.x, 12.5, 1e-12);
    EXPECT_NEAR(same.y, -40.25, 1e-12);
    // Source and target swapped: a projected source, a geographic target.
    const String utmText("+proj=utm +zone=32 +ellps=WGS84");
    const Projection reversed(wgs84, &utmText);
    // Forward runs from metres to degrees here. An easting of 500000 lies on the central meridian
    // of zone 32, at 32 * 6 - 183 = 9 degrees.
    const Point2<double> degrees = reversed.Forward({500000, 5316300.224451495});
    EXPECT_NEAR(degrees.x, 9, 1e-9);
    EXPECT_NEAR(degrees.y, 48, 1e-9);
}

TEST(Projection, MapUnitConversions) {
    const auto webMercator = MakeMercatorProjection(0);
    const Point2<double> oneDegree = webMercator->DegreesToMapUnits({1, 0});
    // One degree along the equator is about 111319.49 m, and a metre has 32 map units.
    EXPECT_NEAR(oneDegree.x, 111319.490793274 * 32, 1e-5);
    EXPECT_NEAR(oneDegree.y, 0, 1e-6);
    const Point2<double> back = webMercator->MapUnitsToDegrees(webMercator->DegreesToMapUnits({1, 1}));
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // Fixed degrees count 2^21 = 2097152 to the degree, so a signed 32-bit value ends just short
    // of 1024 degrees.
    EXPECT_EQ(webMercator->MapUnitsToFixedDegrees(webMercator->DegreesToMapUnits({1, 1})), Point(2097152, 2097152));
    EXPECT_EQ(webMercator->MapUnitsToFixedDegrees(webMercator->DegreesToMapUnits({-1, -1})), Point(-2097152, -2097152));
    // Longitudes beyond 1024 degrees do not fit 32 bits of 2^-21 degree.
    EXPECT_EQ(ResultOf([&] { webMercator->MapUnitsToFixedDegrees({1e13, 0}); }), Result::ProjectionOverflow);
    // NaN compares false with both limits, so a check that rejects values below or above them
    // would let it through; it has to be refused as well.
    EXPECT_EQ(ResultOf([&] { webMercator->MapUnitsToFixedDegrees({std::nan(""), 0}); }), Result::ProjectionOverflow);

    // This is the north-western quarter of the web Mercator square, whose top edge lies at about
    // 85.05 degrees.
    const RectFP box = webMercator->MapRectToLatLong(RectFP(-20037508.34278922 * 32, 0, 0, 20037508.34278922 * 32));
    EXPECT_NEAR(box.minX, -180, 1e-9);
    EXPECT_NEAR(box.minY, 0, 1e-9);
    EXPECT_NEAR(box.maxX, 0, 1e-9);
    EXPECT_NEAR(box.maxY, 85.0511287798066, 1e-9);
}

TEST(Projection, ScaleAtOnTheWebMercatorSphere) {
    const auto webMercator = MakeMercatorProjection(0);
    // Mercator stretches both directions by 1 / cos(latitude): 1 at the equator and 1 / 0.5 = 2 at
    // 60 degrees.
    const Point2<double> equator = webMercator->ScaleAt({0, 0});
    EXPECT_NEAR(equator.x, 1, 0.01);
    EXPECT_NEAR(equator.y, 1, 0.01);
    const Point2<double> sixty = webMercator->ScaleAt({20, 60});
    EXPECT_NEAR(sixty.x, 2, 0.01);
    EXPECT_NEAR(sixty.y, 2, 0.01);
    // Positions beyond the poles and the antimeridian are held just inside them.
    EXPECT_EQ(webMercator->ScaleAt({0, 95}), webMercator->ScaleAt({0, 89.99}));
    EXPECT_EQ(webMercator->ScaleAt({-200, 10}), webMercator->ScaleAt({-179.995, 10}));
}

// On the WGS84 ellipsoid the scale is the projection's own, which PROJ reports
// as its parallel and meridian scale factors; grid x and y run along the
// parallel and the meridian only up to the meridian convergence.
TEST(Projection, ScaleAtAgreesWithProjFactorsOnWgs84) {
    const auto utm = MakeUtmProjection({32, true, 0});
    PJ_CONTEXT* context = proj_context_create();
    PJ* conversion = proj_create(context, "+proj=utm +zone=32 +ellps=WGS84");
    ASSERT_NE(conversion, nullptr);
    const Point2<double> positions[] = {{9, 45}, {6, 50}, {11.5, 30}, {3, 70}, {14, -20}};
    for (const Point2<double>& degrees : positions) {
        SCOPED_TRACE(testing::Message() << degrees.x << " " << degrees.y);
        // proj_factors takes the position in radians, hence proj_torad, and returns the
        // convergence in radians too.
        const PJ_FACTORS factors =
            proj_factors(conversion, proj_coord(proj_torad(degrees.x), proj_torad(degrees.y), 0, 0));
        const Point2<double> scale = utm->ScaleAt(degrees);
        // This is the cosine of the convergence, not the angle. The grid turns a step along the
        // parallel by that angle, and its cosine part is what shows in x. At (9, 45), on the
        // central meridian, the angle is 0 and the factor 1.
        const double convergence = std::cos(factors.meridian_convergence);
        EXPECT_NEAR(scale.x, factors.parallel_scale * convergence, 1e-7);
        EXPECT_NEAR(scale.y, factors.meridional_scale * convergence, 1e-7);
    }
    // The conversion was created in the context, so it is destroyed before it.
    proj_destroy(conversion);
    proj_context_destroy(context);
}

TEST(Projection, SharedProjectionConvertsOnManyThreadsAtOnce) {
    const auto table = ReadReferenceTable();
    const ReferenceProjection& reference = table.at("british-national-grid");
    // Each thread counts in its own element, so no lock is needed, and the counts are read after
    // the joins.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            // Asking for the projection inside the thread lets its first creation happen
            // concurrently too, if nothing has used it before.
            const Projection* projection = &BritishNationalGridProjection();
            for (int round = 0; round < 200; ++round) {
                for (const ReferenceCase& c : reference.cases) {
                    const Point2<double> p = projection->Forward({c.longitude, c.latitude});
                    if (std::fabs(p.x - c.x) > 1e-6 || std::fabs(p.y - c.y) > 1e-6)
                        ++failures[t];
                    const Point2<double> q = projection->Inverse({c.x, c.y});
                    if (std::fabs(q.x - c.longitude) > 1e-7 || std::fabs(q.y - c.latitude) > 1e-7)
                        ++failures[t];
                }
                // In rounds 0, 50, 100 and 150 each thread provokes an error while the others may
                // be converting. The error must reach the thread that caused it and must not
                // disturb the results elsewhere.
                if (round % 50 == 0 && ResultOf([&] { projection->Forward({0, 91}); }) != Result::ProjectionOverflow)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < failures.size(); ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// The texts are compared character by character, numbers included, so 1e-07 and 0.1 must not gain
// digits. The eqc parameter holds the longitude first and the latitude second, although the text
// has lat_ts before lon_0. The southern hemisphere adds +south; the northern one adds nothing.
TEST(ProjectionBuilders, DefinitionTexts) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<Projection>()> build;
        const char* text;
    } cases[] = {
        {"eqc",
         [] {
             return MakeEqcProjection({-2.5, 1e-07});
         },
         "+proj=eqc +lat_ts=1e-07 +lon_0=-2.5 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs"},
        {"mercator", [] { return MakeMercatorProjection(0.1); },
         "+proj=merc +lon_0=0.1 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs"},
        {"miller", [] { return MakeMillerProjection(0); },
         "+proj=mill +lon_0=0 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs"},
        {"utm north WGS72",
         [] {
             return MakeUtmProjection({5, true, 1});
         },
         "+proj=utm +zone=5 +ellps=WGS72 +no_defs"},
        {"utm south, other ellipsoid code",
         [] {
             return MakeUtmProjection({32, false, 7});
         },
         "+proj=utm +zone=32 +south +ellps=WGS66 +no_defs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build()->TargetText().ToUtf8(), c.text);
    }
    // A central meridian of 0 must give exactly this text, since even one more blank sends the
    // projection through PROJ.
    EXPECT_EQ(MakeMercatorProjection(0)->TargetText().ToUtf8(), Projection::WebMercatorText);
}

TEST(Projection, InputTransformActsBeforeProjectingAndItsInverseAfter) {
    // Positions given in half degrees, shifted by one degree east.
    const AffineTransform halfDegrees(0.5, 0, 0, 0.5, 1, 0);
    const String utmText("+proj=utm +zone=32 +ellps=WGS84 +no_defs");
    const Projection shifted(utmText, nullptr, &halfDegrees);
    const Projection plain(utmText);
    // The transform gives 16 * 0.5 + 1 = 9 and 96 * 0.5 = 48, the position passed to the plain
    // projection. On the way back the shift is undone before the scale: (9 - 1) / 0.5 = 16.
    const Point2<double> a = shifted.Forward({16, 96});
    const Point2<double> b = plain.Forward({9, 48});
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    const Point2<double> back = shifted.Inverse(b);
    EXPECT_NEAR(back.x, 16, 1e-9);
    EXPECT_NEAR(back.y, 96, 1e-9);
    // The determinant is 1 * 4 - 2 * 2 = 0, so Inverse could not undo this transform, and the
    // constructor already refuses it.
    const AffineTransform singular(1, 2, 2, 4, 0, 0);
    EXPECT_EQ(ResultOf([&] { Projection p(utmText, nullptr, &singular); }), Result::NoInverse);
}

TEST(Projection, ContourToLatLongConvertsInPlaceUntilAPointIsOutOfRange) {
    const auto webMercator = MakeMercatorProjection(0);
    const Point2<double> oneOne = webMercator->DegreesToMapUnits({1, 1});
    const Point2<double> minusTwo = webMercator->DegreesToMapUnits({-2, 0.5});
    Contour contour;
    // This point starts with type 1 and is expected with type 0 below: ContourToLatLong does not
    // keep the type.
    contour.AppendPoint(OutlinePoint(RoundHalfAway(oneOne.x), RoundHalfAway(oneOne.y), 1));
    contour.AppendPoint(OutlinePoint(RoundHalfAway(minusTwo.x), RoundHalfAway(minusTwo.y)));
    webMercator->ContourToLatLong(contour);
    ASSERT_EQ(contour.PointCount(), 2u);
    // One map unit is about 2^-22 degree at the equator, so the rounding of the
    // map units shows only in the last unit.
    EXPECT_NEAR(contour.Point(0).x, 2097152, 1);
    EXPECT_NEAR(contour.Point(0).y, 2097152, 1);
    EXPECT_EQ(contour.Point(0).type, 0);
    EXPECT_NEAR(contour.Point(1).x, -4194304, 1);
    EXPECT_NEAR(contour.Point(1).y, 1048576, 1);

    // Through an input transform of half degrees, positions come back doubled,
    // and far east beyond 1024 degrees: that point fails, the first stays converted.
    const AffineTransform halfDegrees(0.5, 0, 0, 0.5, 0, 0);
    const Projection doubled(String(Projection::WebMercatorText), nullptr, &halfDegrees);
    ASSERT_TRUE(doubled.IsBuiltIn());
    Contour far;
    far.AppendPoint(OutlinePoint(32 * 1000, 32 * 1000));
    // 2000000000 / 32 is 62.5 million metres, about 561 degrees, which would still fit; the
    // transform doubles it to about 1123, past the limit of 1024.
    far.AppendPoint(OutlinePoint(2000000000, 0));
    far.AppendPoint(OutlinePoint(32, 32));
    // Points are converted in order and nothing is rolled back: after the error the first point is
    // in degrees while the last is still in map units. A caller that goes on after this error
    // holds a mixed contour.
    EXPECT_EQ(ResultOf([&] { doubled.ContourToLatLong(far); }), Result::ProjectionOverflow);
    EXPECT_NE(far.Point(0).x, 32 * 1000);
    EXPECT_EQ(far.Point(2), OutlinePoint(32, 32));
}

// Headings run clockwise from north and the vector is 1024 long: 225 degrees gives 1024 * sin(225)
// = -724 in x, and the same in y. A heading of -360 is accepted, but 400 gives the zero vector, as
// do positions in display pixels or map metres.
TEST(Projection, HeadingVector) {
    const auto webMercator = MakeMercatorProjection(0);
    const Point2<double> map = webMercator->DegreesToMapUnits({10, 86});
    const struct {
        const char* name;
        Point2<double> position;
        CoordType type;
        double heading;
        Point vector;
    } cases[] = {
        {"north", {0, 0}, CoordType::Degrees, 0, {0, 1024}},
        {"east", {0, 0}, CoordType::Degrees, 90, {1024, 0}},
        {"south-west", {0, 0}, CoordType::Degrees, 225, {-724, -724}},
        {"a full turn back", {0, 0}, CoordType::Degrees, -360, {0, 1024}},
        {"heading beyond a turn", {0, 0}, CoordType::Degrees, 400, {0, 0}},
        {"display pixels", {0, 0}, CoordType::DisplayPixels, 0, {0, 0}},
        {"map metres", {0, 0}, CoordType::MapMetres, 0, {0, 0}},
        {"map units", {1e6, 2e6}, CoordType::MapUnits, 90, {1024, 0}},
        {"near the pole in degrees", {10, 86}, CoordType::Degrees, 0, {0, 1024}},
        // North must still point north when the position lies beyond the
        // latitude where the northward step is held back.
        {"near the pole in map units", map, CoordType::MapUnits, 0, {0, 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(webMercator->HeadingVector(c.position.x, c.position.y, c.type, c.heading), c.vector);
    }
    double angle = -1;
    webMercator->HeadingVector(0, 0, CoordType::Degrees, 90, &angle);
    // East is a quarter turn clockwise from north, which is 1.5 pi when counted anticlockwise from
    // north.
    EXPECT_NEAR(angle, 1.5 * std::numbers::pi, 1e-12);
    // On a UTM grid, west of the central meridian in the north, true north leans
    // towards the central meridian (east) by the meridian convergence.
    const auto utm = MakeUtmProjection({32, true, 0});
    // Longitude 6 is 3 degrees west of the central meridian, where the convergence at latitude 50
    // is about 3 * sin(50) = 2.3 degrees, so the vector is near (41, 1023). The absolute value
    // taken below drops PROJ's sign, because the lean expected here is towards positive x.
    const Point vector = utm->HeadingVector(6, 50, CoordType::Degrees, 0);
    PJ_CONTEXT* context = proj_context_create();
    PJ* conversion = proj_create(context, "+proj=utm +zone=32 +ellps=WGS84");
    const double convergence =
        std::fabs(proj_factors(conversion, proj_coord(proj_torad(6), proj_torad(50), 0, 0)).meridian_convergence);
    proj_destroy(conversion);
    proj_context_destroy(context);
    EXPECT_NEAR(vector.x, 1024 * std::sin(convergence), 1);
    EXPECT_NEAR(vector.y, 1024 * std::cos(convergence), 1);
}

TEST(Projection, OutlineConvertsBetweenFixedDegreesAndMapUnits) {
    const Projection& grid = BritishNationalGridProjection();
    Outline outline;
    Contour& contour = outline.AppendContour();
    // London and Edinburgh in units of 2^-22 degree, as callers keep them.
    contour.AppendPoint(OutlinePoint(RoundHalfAway(-0.1275 * 4194304), RoundHalfAway(51.5072 * 4194304)));
    contour.AppendPoint(OutlinePoint(RoundHalfAway(-3.1883 * 4194304), RoundHalfAway(55.9533 * 4194304), 2));
    // An empty contour must survive the conversion and still be counted.
    outline.AppendContour();
    const Outline original = outline;
    // The number is the count of fraction bits in the fixed degrees, 22 for units of 2^-22 degree.
    // It must match the scale used when the points were made.
    outline.DegreesToMapUnits(grid, 22);
    ASSERT_EQ(outline.ContourCount(), 2u);
    // The cs2cs values of the reference table, in 1/32 metre.
    EXPECT_NEAR(outline.Contour(0).At(0).x, 530050.124975368 * 32, 1);
    EXPECT_NEAR(outline.Contour(0).At(0).y, 180358.708573969 * 32, 1);
    EXPECT_NEAR(outline.Contour(0).At(1).x, 325897.228893652 * 32, 1);
    EXPECT_NEAR(outline.Contour(0).At(1).y, 674001.475809903 * 32, 1);
    // Unlike ContourToLatLong, this conversion keeps the type of a point.
    EXPECT_EQ(outline.Contour(0).At(1).type, 2);
    outline.MapUnitsToDegrees(grid, 22);
    for (size_t i = 0; i < 2; ++i) {
        // A map unit of 1/32 metre is less than 2^-22 degree.
        EXPECT_NEAR(outline.Contour(0).At(i).x, original.Contour(0).At(i).x, 2);
        EXPECT_NEAR(outline.Contour(0).At(i).y, original.Contour(0).At(i).y, 2);
    }
}

TEST(ProjectionBuilders, ReadMapFileParameters) {
    // A parameter record opens with 32 bytes that the readers pass over. The filler 0xAB would
    // spoil a value wrongly taken from them.
    std::vector<uint8_t> block(32, 0xAB);
    const auto withTail = [&](std::initializer_list<uint8_t> tail) {
        std::vector<uint8_t> bytes = block;
        bytes.insert(bytes.end(), tail);
        return bytes;
    };
    {
        // -25000000 in units of 10^-7 degree.
        const auto bytes = withTail({0xFE, 0x82, 0x87, 0xC0, 0x77});
        MemoryInputStream stream(bytes.data(), bytes.size());
        // 0xFE8287C0 is read as a signed big-endian number, -25000000, and scaled by 10^-7. Four
        // bytes are taken after the block, so the position is 32 + 4 = 36 and the fifth byte stays
        // unread.
        EXPECT_EQ(ReadCentralMeridianProjectionParam(stream), -2.5);
        EXPECT_EQ(stream.Position(), 36);
    }
    {
        const auto bytes = withTail({32, 0, 7});
        MemoryInputStream stream(bytes.data(), bytes.size());
        const UtmProjectionParam param = ReadUtmProjectionParam(stream);
        // The three bytes after the block are the zone, the hemisphere and the ellipsoid code; a
        // hemisphere of 0 means south.
        EXPECT_EQ(param.zone, 32);
        EXPECT_FALSE(param.north);
        EXPECT_EQ(param.ellipsoidCode, 7);
        EXPECT_EQ(MakeUtmProjection(param)->TargetText().ToUtf8(), "+proj=utm +zone=32 +south +ellps=WGS66 +no_defs");
    }
    {
        const auto bytes = withTail({255, 2, 1});
        MemoryInputStream stream(bytes.data(), bytes.size());
        const UtmProjectionParam param = ReadUtmProjectionParam(stream);
        // Reading does not check the zone: 255 passes here and is refused later by
        // MakeUtmProjection. A hemisphere byte of 2 counts as north, just as 1 would.
        EXPECT_EQ(param.zone, 255);
        EXPECT_TRUE(param.north);
        EXPECT_EQ(param.ellipsoidCode, 1);
    }
    {
        MemoryInputStream stream(block.data(), block.size());
        Point2<double> param(0, 0);
        // The eqc reader takes nothing beyond the 32 bytes, and the parameter is (0, 0)
        // afterwards.
        ReadEqcProjectionParam(stream, param);
        EXPECT_EQ(param, Point2<double>(0, 0));
        EXPECT_EQ(stream.Position(), 32);
        MemoryInputStream other(block.data(), block.size());
        SkipProjectionParam(other);
        EXPECT_EQ(other.Position(), 32);
    }
    const struct {
        const char* name;
        size_t length;
        std::function<void(InputStream&)> read;
    } truncated[] = {
        {"eight words cut short", 31, [](InputStream& s) { SkipProjectionParam(s); }},
        {"no central longitude", 34, [](InputStream& s) { ReadCentralMeridianProjectionParam(s); }},
        {"UTM without its ellipsoid byte", 34, [](InputStream& s) { ReadUtmProjectionParam(s); }},
    };
    // The rows share these 36 bytes, but each stream sees only the given length: 31 is one byte
    // short of the block, and 34 leaves two of the four longitude bytes, or a zone and hemisphere
    // without the ellipsoid.
    const auto bytes = withTail({32, 1, 0, 0});
    for (const auto& c : truncated) {
        SCOPED_TRACE(c.name);
        MemoryInputStream stream(bytes.data(), c.length);
        EXPECT_EQ(ResultOf([&] { c.read(stream); }), uint32_t(Result::EndOfData));
    }
}

} // namespace
} // namespace ZandrivelCore
