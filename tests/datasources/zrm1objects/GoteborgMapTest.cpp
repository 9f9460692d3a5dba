// A map file of about 1 km2 of central Goteborg: the ways of an OpenStreetMap
// extract with their names, tags and points, whose map units PROJ's cs2cs
// gave (tests/datasources/data/README.md). The map reads back every way, its
// projection takes the map units back to the extract's degrees, and its text
// index finds what the find of every map data base finds.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1TextIndex.h"
#include "foundation/core/CodePoint.h"
#include "foundation/core/Result.h"
#include "foundation/text/TextConversion.h"
#include "geometry/projection/Projection.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Zrm1Box;
using Testing::Zrm1Point;

// Half a map unit (1/64 m) in degrees of latitude, and of longitude at 57.7 N,
// is below this: map units rounded from cs2cs's metres give back the degrees
// within it.
constexpr double KDegreeTolerance = 3e-7;
const char* const KLayers[] = {"road/major", "road/mid", "road/minor", "path"};

struct TWay {
    size_t layer;
    std::string name;
    std::vector<std::string> tags;
    std::vector<Point2<double>> degrees;
    std::vector<Zrm1Point> mapUnits;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

std::vector<TWay> LoadWays() {
    std::ifstream in(ZC_SOURCE_DIR "/tests/datasources/data/goteborg-ways.tsv");
    std::vector<TWay> ways;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = Split(line, '\t');
        TWay way;
        way.layer = size_t(std::find(std::begin(KLayers), std::end(KLayers), fields.at(0)) - std::begin(KLayers));
        way.name = fields.at(1);
        way.tags = Split(fields.at(2), '|');
        for (const std::string& point : Split(fields.at(3), ',')) {
            std::istringstream values(point);
            double lon = 0, lat = 0;
            int32_t x = 0, y = 0;
            values >> lon >> lat >> x >> y;
            way.degrees.push_back({lon, lat});
            way.mapUnits.push_back({x, y});
        }
        ways.push_back(std::move(way));
    }
    return ways;
}

std::string TagValue(const TWay& way, const std::string& key) {
    for (const std::string& tag : way.tags)
        if (tag.starts_with(key + "="))
            return tag.substr(key.size() + 1);
    return {};
}

// The feature-info word of a way from its tags: the road type of its highway
// class, one-way, the speed limit, bridges and tunnels.
uint32_t FeatureInfoOf(const TWay& way) {
    std::string highway = TagValue(way, "highway");
    std::replace(highway.begin(), highway.end(), '_', ' ');
    FeatureInfo info(RouteTypeFromName(String(highway)));
    if (TagValue(way, "oneway") == "yes")
        info.SetField(FeatureInfo::Field::OneWay, 1);
    const std::string speed = TagValue(way, "maxspeed");
    if (!speed.empty() && std::all_of(speed.begin(), speed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        info.SetField(FeatureInfo::Field::SpeedLimit, uint32_t(std::stoul(speed)));
    if (TagValue(way, "bridge") == "yes")
        info.SetField(FeatureInfo::Field::Route, 1);
    else if (TagValue(way, "tunnel") == "yes")
        info.SetField(FeatureInfo::Field::Route, 2);
    return info.Word();
}

std::u16string Lower(const std::string& text) {
    String lower(text);
    lower.SetCase(LetterCase::Lower);
    return std::u16string(lower.View());
}

// The name as the label, then the tags as attributes.
std::string AttributesOf(const TWay& way) {
    std::string block = way.name;
    for (const std::string& tag : way.tags)
        block += std::string(1, '\0') + tag;
    return block;
}

// Whether steps of 16 bits hold the way, so that it may be stored delta-coded.
bool StepsFit(const std::vector<Zrm1Point>& points) {
    for (size_t i = 1; i < points.size(); ++i) {
        const int64_t dx = int64_t(points[i].x) - points[i - 1].x;
        const int64_t dy = int64_t(points[i].y) - points[i - 1].y;
        if (dx < -32768 || dx > 32767 || dy < -32768 || dy > 32767)
            return false;
    }
    return true;
}

class GoteborgMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ways = new std::vector<TWay>(LoadWays());
        Testing::Zrm1Spec spec;
        spec.projection = Testing::Zrm1ProjectionSpec::Utm(32, 1, 0);
        Zrm1Box extent = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const TWay& way : *s_ways)
            for (const Zrm1Point& point : way.mapUnits)
                extent = {std::min(extent[0], point.x), std::min(extent[1], point.y), std::max(extent[2], point.x),
                          std::max(extent[3], point.y)};
        spec.extent = extent;
        std::vector<std::vector<Testing::Zrm1TreeObject>> objects(std::size(KLayers));
        Testing::Zrm1TextIndexSpec index;
        for (size_t w = 0; w < s_ways->size(); ++w) {
            const TWay& way = (*s_ways)[w];
            Testing::Zrm1ObjectSpec object = Testing::Zrm1ObjectSpec::Shape(1, way.mapUnits);
            object.delta = w % 2 == 0 && StepsFit(way.mapUnits);
            object.countWidth = way.mapUnits.size() > 255 ? 2 : 1;
            object.featureInfo = FeatureInfoOf(way);
            object.attributes = AttributesOf(way);
            const size_t tag = objects[way.layer].size();
            objects[way.layer].push_back({Testing::Zrm1ReadBox(object), Testing::EncodeZrm1Object(object)});
            s_tags.push_back(tag);
            if (!way.name.empty())
                index.entries.push_back({uint16_t(way.layer), 0, Lower(way.name), {}, {tag}});
        }
        std::vector<Testing::Zrm1LayerSpec> layers;
        for (size_t l = 0; l < std::size(KLayers); ++l)
            layers.push_back({KLayers[l], std::nullopt, {}, Testing::BuildZrm1Tree(objects[l], extent, {true, 12, 1})});
        spec.layers = layers;
        spec.textIndex = index;
        s_file = new Testing::Zrm1File(Testing::WriteZrm1(spec));
    }
    static void TearDownTestSuite() {
        delete s_ways;
        delete s_file;
    }

    // The identifier of a way's record.
    static uint64_t RecordOf(size_t way) { return s_file->RecordPosition((*s_ways)[way].layer, s_tags[way]); }

    static std::vector<TWay>* s_ways;
    static std::vector<size_t> s_tags;
    static Testing::Zrm1File* s_file;
};

std::vector<TWay>* GoteborgMap::s_ways = nullptr;
std::vector<size_t> GoteborgMap::s_tags;
Testing::Zrm1File* GoteborgMap::s_file = nullptr;

TEST_F(GoteborgMap, ReadsBackEveryWay) {
    ASSERT_EQ(s_ways->size(), 834u);
    auto db = Testing::OpenZrm1(s_file->bytes);
    std::map<uint64_t, std::unique_ptr<MapObject>> read;
    std::vector<TLayerRequest> requests(1);
    requests[0].layerName = String("*");
    db->LoadObjects(
        [&](std::unique_ptr<MapObject> object) {
            read[object->Identifier()] = std::move(object);
            return true;
        },
        requests, nullptr, nullptr);
    ASSERT_EQ(read.size(), s_ways->size());
    const Projection& projection = *db->GetProjection();
    for (size_t w = 0; w < s_ways->size(); ++w) {
        const TWay& way = (*s_ways)[w];
        SCOPED_TRACE(way.name + " (way " + std::to_string(w) + ")");
        const MapObject& object = *read.at(RecordOf(w));
        EXPECT_EQ(*object.LayerName(), String(KLayers[way.layer]));
        EXPECT_EQ(object.Label().ToUtf8(), way.name);
        EXPECT_EQ(object.StringAttributes().ToUtf8(), AttributesOf(way));
        EXPECT_EQ(object.GetFeatureInfo().Word(), FeatureInfoOf(way));
        ASSERT_EQ(object.ContourCount(), 1u);
        const ContourView contour = object.Contour(0);
        ASSERT_EQ(contour.PointCount(), way.mapUnits.size());
        for (size_t i = 0; i < contour.PointCount(); ++i) {
            const Point point = contour.At(i);
            ASSERT_EQ(point.x, way.mapUnits[i].x);
            ASSERT_EQ(point.y, way.mapUnits[i].y);
            const Point2<double> degrees = projection.MapUnitsToDegrees({double(point.x), double(point.y)});
            EXPECT_NEAR(degrees.x, way.degrees[i].x, KDegreeTolerance);
            EXPECT_NEAR(degrees.y, way.degrees[i].y, KDegreeTolerance);
        }
        EXPECT_EQ(db->LoadObjectById(RecordOf(w))->Label().ToUtf8(), way.name);
    }
}

std::vector<uint64_t> FoundIdentifiers(CMapDataBase& db, const TFindRequest& request) {
    std::vector<uint64_t> found;
    db.Find(
        [&](std::unique_ptr<MapObject> object) {
            found.push_back(object->Identifier());
            return true;
        },
        request, std::nullopt);
    std::sort(found.begin(), found.end());
    return found;
}

// Folding as a reader who types without accents: the base letters of U+00C0-U+017F.
std::string WithoutAccents(const std::string& text) {
    String folded(text);
    for (size_t i = 0; i < folded.Length(); ++i)
        folded.WritableData()[i] = char16_t(CodePoint(folded[i]).FoldAccent());
    return folded.ToUtf8();
}

TEST_F(GoteborgMap, PrefixFindsThroughTheIndexFindWhatEveryDataBaseFinds) {
    auto db = Testing::OpenZrm1(s_file->bytes);
    ASSERT_TRUE(db->TextIndex());
    // A copy without text index finds by reading every object.
    const std::unique_ptr<CMapDataBase> reading = db->Clone(CloneMode::Share);
    const std::unique_ptr<CMapDataBase> ownIndex = db->Clone(CloneMode::RereadIndexes);
    std::set<std::string> names;
    for (const TWay& way : *s_ways)
        if (!way.name.empty())
            names.insert(way.name);
    ASSERT_GT(names.size(), 100u);
    size_t asked = 0, found = 0;
    const uint16_t caseFolded = StringMatchFlags::Prefix | StringMatchFlags::FoldCase;
    const uint16_t accentFolded = caseFolded | StringMatchFlags::FoldAccents;
    size_t n = 0;
    for (const std::string& name : names) {
        if (n++ % 3)
            continue;
        const String whole(name);
        const std::string start = String(Text(whole.Data(), std::min<size_t>(whole.Length(), 4))).ToUtf8();
        const struct {
            std::string text;
            uint16_t flags;
        } queries[] = {
            {start, caseFolded},
            {name, caseFolded},
            {WithoutAccents(start), accentFolded},
            {WithoutAccents(name), caseFolded},
        };
        for (const auto& q : queries) {
            SCOPED_TRACE(q.text + " with flags " + std::to_string(q.flags));
            TFindRequest request;
            request.text = String(q.text);
            request.flags = StringMatchFlags(q.flags);
            // The index holds the names alone: the find that reads every
            // object is asked about the labels alone too.
            request.attributes = {String()};
            const std::vector<uint64_t> expected = FoundIdentifiers(*reading, request);
            EXPECT_EQ(FoundIdentifiers(*db, request), expected);
            EXPECT_EQ(FoundIdentifiers(*ownIndex, request), expected);
            ++asked;
            found += !expected.empty();
        }
    }
    EXPECT_GT(found, asked / 2);

    // By design the index holds names only: a tag value is found by reading
    // every attribute of every object, never through the index.
    TFindRequest tag;
    tag.text = String("residential");
    tag.flags = StringMatchFlags(caseFolded);
    EXPECT_FALSE(FoundIdentifiers(*reading, tag).empty());
    EXPECT_TRUE(FoundIdentifiers(*db, tag).empty());
}

} // namespace
} // namespace ZandrivelCore
