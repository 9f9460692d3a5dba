/*
 * Guards the table of projection names and the lookup that searches it. The first test walks the
 * table itself for order and for entries the lookup cannot reach; the second fixes the wording for
 * chosen identifiers and the empty result for unknown ones.
 */
#include "datasources/zrm1/ProjectionNames.h"

#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TEST(ProjectionNames, TheTableIsSortedForItsSearch) {
    // Strictly less, so a duplicate identifier fails here as well as a misplaced one.
    for (size_t i = 1; i < ProjectionNameCount; ++i)
        EXPECT_LT(ProjectionNameTable[i - 1].identifier, ProjectionNameTable[i].identifier) << i;
    for (const ProjectionName& entry : ProjectionNameTable) {
        EXPECT_FALSE(entry.name.empty()) << entry.identifier;
        EXPECT_EQ(ProjectionDescriptiveName(entry.identifier), entry.name);
    }
}

TEST(ProjectionNames, Names) {
    const struct {
        const char* identifier;
        const char* name;
    } cases[] = {
        // The reader's own wording.
        {"merc", "Mercator"},
        {"eqc", "Equidistant Cylindrical (Plate Carree)"},
        {"tmerc", "Transverse Mercator"},
        {"utm", "Universal Transverse Mercator"},
        {"laea", "Lambert Azimuthal Equal Area"},
        {"lcc", "Lambert Conformal Conic"},
        // Identifiers that PROJ 9 no longer lists.
        {"gins", "Ginsburg VIII (TsNIIGAiK)"},
        {"kav6", "Wagner I (Kavrayskiy VI)"},
        {"ups_south", "Universal Polar Stereographic"},
        // PROJ's own names, the first and last of the table among them.
        {"aea", "Albers Equal Area"},
        {"wintri", "Winkel Tripel"},
        {"bonne", "Bonne (Werner lat_1=90)"},
        {"calcofi", "Cal Coop Ocean Fish Invest Lines/Stations"},
        // Not in the table.
        {"tpeqd", ""},
        {"", ""},
        {"lc", ""},
        {"lccc", ""},
        {"LCC", ""},
        {"zzz", ""},
    };
    // The misses surround real entries: "lc" is a prefix of "lcc" and "lccc" extends it, "LCC"
    // differs only in case, and "zzz" sorts behind the last entry, "wintri".
    for (const auto& c : cases)
        EXPECT_EQ(ProjectionDescriptiveName(c.identifier), c.name) << c.identifier;
}

} // namespace
} // namespace ZandrivelCore
