/*
 * Checks how the projection table of a map file turns into a PROJ parameter text, a display name
 * and a working projection. Each test puts a projection type and its parameter block into an
 * otherwise valid small file, writes it and opens it. The results are read from the database's
 * MetaData and GetProjection, or, for blocks that cannot be used, from the code that opening
 * returns. Some types have a fixed text, others build theirs from the block, and one carries the
 * PROJ text itself.
 */
#include "datasources/zrm1/Zrm1ProjectionTable.h"

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::OpenZrm1;
using Testing::OpenZrm1Result;
using Testing::WriteZrm1;
using Testing::Zrm1ProjectionSpec;
using Testing::Zrm1Spec;

// These texts are compared character by character with what the map reports, so the order and
// spacing of the parameters matter. A PROJ text equal to one of them gets that projection's own
// name rather than the general name of its +proj identifier.
const std::string WebMercator = "+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs";
const std::string Miller = "+proj=mill +lon_0=0 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";
const std::string BritishNationalGrid =
    "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 "
    "+towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs";
// Types 4 and 9 both give this text but differ in name, so the name cannot be derived from the
// text alone.
const std::string PlateCarree = "+proj=eqc +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs";

// Only the projection differs from the small file that is known to open, so a failure points to
// it.
Zrm1Spec WithProjection(const Zrm1ProjectionSpec& projection) {
    Zrm1Spec spec = Testing::SmallZrm1Spec();
    spec.projection = projection;
    return spec;
}

TEST(Zrm1ProjectionTable, EveryTypeWithItsName) {
    // The central meridian is stored in units of 1e-7 degree: 105000000 becomes +lon_0=10.5 and
    // -50000000 becomes +lon_0=-5. The arguments of Utm are zone, hemisphere byte and ellipsoid
    // byte. In the ellipsoid byte 0 gives WGS84 and 1 gives WGS72, while the larger values tried,
    // 2 and 7, give WGS66. A type's name holds even when its text varies: type 6 off Greenwich is
    // still Web Mercator, whereas a PROJ text that differs from web Mercator is plain Mercator.
    const struct {
        const char* name;
        Zrm1ProjectionSpec projection;
        std::string parameters;
        std::string projectionName;
    } cases[] = {
        {"equidistant cylindrical, its block ignored", Zrm1ProjectionSpec::WithBlock(4), PlateCarree,
         "Cylindrical Equidistant"},
        {"UTM north on WGS84", Zrm1ProjectionSpec::Utm(33, 1, 0), "+proj=utm +zone=33 +ellps=WGS84 +no_defs",
         "Universal Transverse Mercator"},
        {"UTM, hemisphere byte 0 is south", Zrm1ProjectionSpec::Utm(56, 0, 1),
         "+proj=utm +zone=56 +south +ellps=WGS72 +no_defs", "Universal Transverse Mercator"},
        {"UTM, any non-zero hemisphere byte is north", Zrm1ProjectionSpec::Utm(1, 200, 0),
         "+proj=utm +zone=1 +ellps=WGS84 +no_defs", "Universal Transverse Mercator"},
        {"UTM, ellipsoid byte 2 is WGS66", Zrm1ProjectionSpec::Utm(30, 1, 2),
         "+proj=utm +zone=30 +ellps=WGS66 +no_defs", "Universal Transverse Mercator"},
        {"UTM, ellipsoid byte 7 is WGS66", Zrm1ProjectionSpec::Utm(30, 1, 7),
         "+proj=utm +zone=30 +ellps=WGS66 +no_defs", "Universal Transverse Mercator"},
        {"spherical Mercator", Zrm1ProjectionSpec::CentralMeridian(6, 0), WebMercator, "Web Mercator"},
        {"spherical Mercator off Greenwich", Zrm1ProjectionSpec::CentralMeridian(6, 105000000),
         "+proj=merc +lon_0=10.5 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs", "Web Mercator"},
        {"Miller", Zrm1ProjectionSpec::CentralMeridian(7, -50000000),
         "+proj=mill +lon_0=-5 +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs", "Miller Cylindrical"},
        {"British National Grid", Zrm1ProjectionSpec::WithBlock(8), BritishNationalGrid,
         "Ordnance Survey of Great Britain"},
        {"Plate Carree", Zrm1ProjectionSpec::WithBlock(9), PlateCarree, "Plate Carree"},
        {"a PROJ text of web Mercator", Zrm1ProjectionSpec::ProjText(WebMercator), WebMercator, "Web Mercator"},
        {"a PROJ text of Miller", Zrm1ProjectionSpec::ProjText(Miller), Miller, "Miller Cylindrical"},
        {"a PROJ text of the British National Grid", Zrm1ProjectionSpec::ProjText(BritishNationalGrid),
         BritishNationalGrid, "Ordnance Survey of Great Britain"},
        {"a PROJ text of Plate Carree", Zrm1ProjectionSpec::ProjText(PlateCarree), PlateCarree, "Plate Carree"},
        {"a PROJ text named by its identifier",
         Zrm1ProjectionSpec::ProjText("+proj=lcc +lat_1=33 +lat_2=45 +lon_0=-96"),
         "+proj=lcc +lat_1=33 +lat_2=45 +lon_0=-96", "Lambert Conformal Conic"},
        {"a Mercator text that differs from web Mercator",
         Zrm1ProjectionSpec::ProjText("+proj=merc +lon_0=10 +ellps=WGS84"), "+proj=merc +lon_0=10 +ellps=WGS84",
         "Mercator"},
        {"the identifier after other parameters", Zrm1ProjectionSpec::ProjText("+ellps=GRS80 +proj=utm +zone=32"),
         "+ellps=GRS80 +proj=utm +zone=32", "Universal Transverse Mercator"},
        {"the identifier runs to the end", Zrm1ProjectionSpec::ProjText("+R=6371000 +proj=robin"),
         "+R=6371000 +proj=robin", "Robinson"},
        {"an identifier the table lacks",
         Zrm1ProjectionSpec::ProjText("+proj=tpeqd +lat_1=0 +lon_1=0 +lat_2=45 +lon_2=45"),
         "+proj=tpeqd +lat_1=0 +lon_1=0 +lat_2=45 +lon_2=45", ""},
        {"an unknown type", Zrm1ProjectionSpec{99, {}}, "", ""},
        {"type 1", Zrm1ProjectionSpec{1, {}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::Zrm1File file = WriteZrm1(WithProjection(c.projection));
        // Asserted before the database is used, so that a file that fails to open is reported with
        // its error message.
        ASSERT_EQ(OpenZrm1Result(file.bytes), Result::Success) << ErrorMessage(OpenZrm1Result(file.bytes));
        auto db = OpenZrm1(file.bytes);
        std::unique_ptr<MapMetaData> meta = db->MetaData();
        // For a PROJ text the parameters come back unchanged, even when the identifier has no
        // known name; then the name alone is empty.
        EXPECT_EQ(meta->projectionParameters, c.parameters);
        EXPECT_EQ(meta->projectionName, c.projectionName);
        // Types 1 and 99 do not stop the map from opening. It then has empty parameters and
        // GetProjection returns null, so callers must test the pointer before they project.
        if (c.parameters.empty()) {
            EXPECT_FALSE(db->GetProjection());
        } else {
            ASSERT_TRUE(db->GetProjection());
            // The projection object must have been built from the same text that the metadata
            // shows.
            EXPECT_EQ(db->GetProjection()->TargetText().ToUtf8(), c.parameters);
        }
    }
}

// The projections built for the types work: outside values for two of them.
TEST(Zrm1ProjectionTable, TheProjectionsBuiltProject) {
    auto db = OpenZrm1(WriteZrm1(WithProjection(Zrm1ProjectionSpec::Utm(32, 1, 0))).bytes);
    // cs2cs +proj=latlong +datum=WGS84 +to +proj=utm +zone=32 +ellps=WGS84: 9 48 gives 500000.00 5316300.22.
    Point2<double> utm = db->GetProjection()->Forward(Point2<double>(9, 48));
    // Zone 32 has its central meridian at 6 * 32 - 183 = 9 degrees. The point lies on it, so x is
    // just the false easting of 500000 m. The tolerance of 0.01 matches the two decimals of the
    // outside values.
    EXPECT_NEAR(utm.x, 500000.00, 0.01);
    EXPECT_NEAR(utm.y, 5316300.22, 0.01);
    db = OpenZrm1(WriteZrm1(WithProjection(Zrm1ProjectionSpec::WithBlock(9))).bytes);
    // On the sphere of radius 6378137 a degree of longitude is 111319.49 m.
    Point2<double> eqc = db->GetProjection()->Forward(Point2<double>(1, 0));
    // With +lat_ts=0 the scale is true along the equator, so x is the arc length: 6378137 * pi /
    // 180.
    EXPECT_NEAR(eqc.x, 111319.49, 0.01);
}

TEST(Zrm1ProjectionTable, Failures) {
    // Type 10 carries the PROJ text, which must end with a zero byte; these seven characters have
    // none.
    Zrm1ProjectionSpec unterminated = Zrm1ProjectionSpec::WithBlock(10, Bytes{'+', 'p', 'r', 'o', 'j', '=', 'm'});
    Zrm1Spec last = WithProjection(unterminated);
    // Without strings and palettes no table follows the projection table, so its end is also the
    // end of the file.
    last.strings.reset();
    last.palettes.reset();
    // Twenty bytes are too few for the block of type 6. As the last table, the block runs into the
    // end of the file; the same length before another table is tried below with type 7.
    Zrm1Spec shortBlock = WithProjection(Zrm1ProjectionSpec{6, Bytes(20, 0)});
    shortBlock.strings.reset();
    shortBlock.palettes.reset();
    // Types 2 and 3 are refused as Unimplemented, unlike types 1 and 99, which open without a
    // projection. The short block gives EndOfData at the end of the file but Corrupt when the
    // string table follows, because there the bytes exist but belong to another table. The
    // unterminated text is Corrupt in both places: the search for its zero stops at the table's
    // end.
    const struct {
        const char* name;
        Zrm1Spec spec;
        uint32_t code;
    } cases[] = {
        {"type 2", WithProjection(Zrm1ProjectionSpec::WithBlock(2)), Result::Unimplemented},
        {"type 3", WithProjection(Zrm1ProjectionSpec{3, {}}), Result::Unimplemented},
        // The string table that follows begins with zeros, which are not the text's.
        {"a PROJ text without its zero, before another table", WithProjection(unterminated), Result::Corrupt},
        {"a PROJ text without its zero, in the last table", last, Result::Corrupt},
        {"a PROJ text that PROJ refuses", WithProjection(Zrm1ProjectionSpec::ProjText("+proj=nothing")),
         Result::Unimplemented},
        {"an empty PROJ text", WithProjection(Zrm1ProjectionSpec::ProjText("")), Result::Unimplemented},
        {"a parameter block cut short", shortBlock, Result::EndOfData},
        {"a parameter block reaching into the next table", WithProjection(Zrm1ProjectionSpec{7, Bytes(20, 0)}),
         Result::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure has to come from opening itself, not from a later call to GetProjection, so
        // a map that opens has had its projection table read and accepted.
        EXPECT_EQ(OpenZrm1Result(WriteZrm1(c.spec).bytes), c.code);
    }
}

} // namespace
} // namespace ZandrivelCore
