// Finds on the Göteborg sample map as the find dialog makes them: at most 64
// objects, its condition, pieces merged, the view as the location.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/String.h"
#include "foundation/io/MemoryMappedFileInputStream.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/MapGeometry.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/InMemoryMapCopy.h"

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The flags of the find dialog: prefix, symbols ignored, accents and case
// folded, white space ignored; and with fuzzy matching instead of prefixes.
constexpr uint16_t KDialogFlags = 55;
constexpr uint16_t KFuzzyFlags = 62;

// Where the finds run: the map file answers text finds from its text index.
enum class Source {
    MapFile,
    // A copy of the file's objects without an index, whose finds test every object.
    InMemory,
};

// A view of the city centre (Brunnsparken) at 1:25,000.
std::unique_ptr<CMap> CentreView(Source source = Source::MapFile) {
    std::unique_ptr<CMapDataBase> dataBase =
        std::make_unique<CType1MapDataBase>(MemoryMappedFileInputStream::New(String(ZC_SAMPLE_MAP)));
    if (source == Source::InMemory)
        dataBase = Testing::InMemoryCopy(*dataBase);
    auto map = std::make_unique<CMap>(
        std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase)), 1024, 768);
    map->SetViewCentre({11.9690, 57.7069}, CoordType::Degrees, {0, 0}, ExtentClamp::None, nullptr);
    map->SetScale(25000);
    return map;
}

FindParam DialogParam(const CMap& map, const char16_t* text, uint16_t flags) {
    FindParam param;
    param.maxObjectCount = 64;
    param.flags = StringMatchFlags(flags);
    param.condition = String(u"@feature_type notin { 'bou', 'aae', 'aaf', 'aag', 'aah', 'aai', 'aaj', 'plf', 'bsp' }");
    param.merge = true;
    param.location = MapGeometry(map.DisplayBoundsInMapUnits(nullptr), CoordType::MapUnits);
    param.text = String(text);
    return param;
}

struct TFindCase {
    const char* name;
    const char16_t* text;
    uint16_t flags;
    const char* street;
};

const TFindCase KDialogCases[] = {
    {"an abbreviation typed as a prefix", u"Kungsg.", KDialogFlags, "Kungsgatan"},
    {"an abbreviation typed as a prefix", u"Linnég.", KDialogFlags, "Linnégatan"},
    {"an abbreviation typed as a prefix", u"Mölndalsv.", KDialogFlags, "Mölndalsvägen"},
    {"missing accents", u"Ostra Hamngatan", KDialogFlags, "Östra Hamngatan"},
    {"missing accents in capitals", u"MOLNDALSVAGEN", KDialogFlags, "Mölndalsvägen"},
    {"a letter missing", u"Kungsgtan", KFuzzyFlags, "Kungsgatan"},
    {"a letter missing", u"Drotninggatan", KFuzzyFlags, "Drottninggatan"},
    {"a letter doubled and two swapped", u"Vasagaatn", KFuzzyFlags, "Vasagatan"},
};

void ExpectStreetFirstMerged(Source source) {
    const std::unique_ptr<CMap> map = CentreView(source);
    for (const TFindCase& row : KDialogCases) {
        SCOPED_TRACE(std::string(row.name) + ": " + String(row.text).ToUtf8());
        const MapObjectList found = map->Find(DialogParam(*map, row.text, row.flags), nullptr);
        // Without a text index a find looks for the text inside each value,
        // folded as the flags say but letter for letter: only the index's
        // comparison of words forgives a typing error.
        if (source == Source::InMemory && row.flags == KFuzzyFlags) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        if (found.empty()) {
            ADD_FAILURE() << "nothing found";
            continue;
        }
        EXPECT_LE(found.size(), 64u);
        EXPECT_EQ(found[0]->Label().ToUtf8(), row.street);
        // Pieces of one street meet only within one road class: Kungsgatan's
        // pedestrian pieces merge, its unclassified piece stays apart.
        const bool merged = std::any_of(found.begin(), found.end(), [&](const auto& object) {
            return object->Label().ToUtf8() == row.street && !object->StringAttribute(Text(u"_merged")).Empty();
        });
        EXPECT_TRUE(merged);
    }
}

TEST(MapFindGoteborg, DialogFindsPutTheStreetFirstMerged) { ExpectStreetFirstMerged(Source::MapFile); }

TEST(MapFindGoteborg, FindsWithoutTextIndexAgreeSaveForTypingErrors) { ExpectStreetFirstMerged(Source::InMemory); }

// The sample map is made of the source's line ways; Götaplatsen is a
// pedestrian area there (a polygon), so no find of it, with its accents or
// without, has anything to give.
TEST(MapFindGoteborg, GotaplatsenIsNoLineOfTheSampleMap) {
    const std::unique_ptr<CMap> map = CentreView();
    for (const char16_t* text : {u"Gotaplatsen", u"Götaplatsen"}) {
        SCOPED_TRACE(String(text).ToUtf8());
        EXPECT_TRUE(map->Find(DialogParam(*map, text, KDialogFlags), nullptr).empty());
    }
}

} // namespace
} // namespace ZandrivelCore
