// The Göteborg sample map as an online map: the loopback server plays a
// map-data server whose replies the test takes from the map file itself, and
// the framework opened on its address draws and finds as over the file.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "datasources/online/OnlineRequestBodies.h"
#include "datasources/zrm1/Type1MapDataAccessor.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "support/GoldenImage.h"
#include "support/HttpTestServer.h"
#include "support/OnlineMapReplies.h"
#include "support/SampleMapParam.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KOnlineViewWidth = 512;
constexpr int32_t KOnlineViewHeight = 384;
// District scale about the centre of town: the street network with its names.
constexpr double KMetresPerPixel = 5.1;

// The records carry the objects as the file gives them, so the two pictures
// should be the same; a channel may still be 2 off (a rounding step of a
// blend) on 0.02 % of the pixels (39), fewer than the smallest label with its
// glow covers, so that a lost or moved label fails.
constexpr int KOnlinePerPixel = 2;
constexpr double KOnlineShare = 0.0002;

// The sample map file as a map-data server answers for it: the framework
// draws from the file through it, and every objects request it runs is kept
// with the reply a server gives to the same request: the records of the
// objects the file gave, each with its condition and request index.
class TServingDataBase final : public CMapDataBase {
public:
    explicit TServingDataBase(std::unique_ptr<CMapDataBase> file) : m_file(std::move(file)) { CopyFrom(*m_file); }

    void LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>& requests,
                     const LayerNameSet* skipLayers, std::shared_ptr<StackAllocatorBase> queryData) override {
        std::string records;
        m_file->LoadObjects(
            [&](MapObjectPointer object) {
                records += OnlineRecord(*object);
                return callback(std::move(object));
            },
            requests, skipLayers, std::move(queryData));
        replies[ObjectsRequestBody(requests)] = records;
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return m_file->CreateContext(); }
    bool MetaData(MapMetaData& metaData) const override { return m_file->MetaData(metaData); }
    bool LayerMayHaveRoads(size_t layer) const override { return m_file->LayerMayHaveRoads(layer); }
    uint32_t LayerFlags(size_t layer) const override { return m_file->LayerFlags(layer); }

    // Each objects body with its reply's records.
    std::map<std::string, std::string> replies;

private:
    std::unique_ptr<CMapDataBase> m_file;
};

std::unique_ptr<CMapDataBase> OpenSampleMap() {
    return CType1MapDataAccessor().Open(InputStreamKind::BufferedPrivateCache, nullptr, String(ZC_SAMPLE_MAP), nullptr);
}

// The view every framework here shows: one drawing thread, so that each
// frame runs the same requests in the same order.
void SetDistrictView(Framework& framework) {
    ASSERT_EQ(framework.SetDrawThreads(1), Result::Success);
    ASSERT_EQ(framework.SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees), Result::Success);
    const double metresPerDisplayPixel = KMetresPerInch / framework.ResolutionDpi();
    ASSERT_EQ(framework.SetScaleDenominator(KMetresPerPixel / metresPerDisplayPixel), Result::Success);
}

TRgbaImage Picture(Framework& framework) {
    uint32_t code = Result::General;
    const Bitmap* bitmap = framework.GetMapBitmap(code);
    EXPECT_EQ(code, Result::Success);
    return bitmap ? ToRgba(*bitmap) : TRgbaImage();
}

int64_t PixelsUnlikeTheFirst(const TRgbaImage& image) {
    int64_t unlike = 0;
    for (size_t i = 4; i + 4 <= image.rgba.size(); i += 4)
        unlike += !std::equal(image.rgba.begin() + std::ptrdiff_t(i), image.rgba.begin() + std::ptrdiff_t(i + 4),
                              image.rgba.begin());
    return unlike;
}

std::string Reply(const std::string& plain) {
    return R"({"status": 200, "body_hex": ")" + Test::HexString(FramedOnlineReply(plain)) + "\"}";
}

TEST(FrameworkOnlineMap, TheSampleMapServedOnlineDrawsAndFindsAsTheFile) {
    uint32_t code = Result::General;
    const std::unique_ptr<Framework> fileFramework =
        Framework::New(SampleMapParam(KOnlineViewWidth, KOnlineViewHeight), code);
    ASSERT_EQ(code, Result::Success);
    ASSERT_NO_FATAL_FAILURE(SetDistrictView(*fileFramework));
    const TRgbaImage filePicture = Picture(*fileFramework);

    // The same view through the serving data base: the replies of its requests.
    auto serving = std::make_unique<TServingDataBase>(OpenSampleMap());
    TServingDataBase& server = *serving;
    const auto dataSet = std::make_shared<FrameworkMapDataSet>(fileFramework->Engine(), std::move(serving));
    Framework servingFramework;
    servingFramework.Init(code, SampleMapParam(KOnlineViewWidth, KOnlineViewHeight), fileFramework->Engine(), dataSet);
    ASSERT_EQ(code, Result::Success);
    ASSERT_NO_FATAL_FAILURE(SetDistrictView(servingFramework));
    EXPECT_EQ(CompareImages(Picture(servingFramework), filePicture, 0).differingPixels, 0);
    size_t recordBytes = 0;
    for (const auto& [body, records] : server.replies)
        recordBytes += records.size();
    // The district's streets: thousands of records.
    ASSERT_GT(recordBytes, 100000u);

    // The metadata of the file, each objects request's records by its body,
    // and the records of Kungsgatan for a find.
    ZandrivelCore::Test::THttpTestServer http;
    MapMetaData metaData;
    ASSERT_TRUE(server.MetaData(metaData));
    // A server that routes on the road graph, as the file does.
    metaData.routeTableKind = RouteTableKind::AStar;
    http.Route("/goteborg.zrm1?type=metadata", Reply(OnlineMetaDataReply(metaData)));
    std::string byBody = R"({"by_body": [)";
    for (const auto& [body, records] : server.replies)
        byBody += (byBody.back() == '[' ? "" : ", ") +
                  ("[\"" + ZandrivelCore::Test::HexString(body) + "\", " + Reply(records) + "]");
    http.Route("/goteborg.zrm1?type=objects", byBody + "]}");
    TFindRequest kungsgatan;
    kungsgatan.text = String(u"Kungsgatan");
    std::string found;
    server.Find(
        [&found](MapObjectPointer object) {
            found += OnlineRecord(*object);
            return true;
        },
        kungsgatan, std::nullopt);
    ASSERT_FALSE(found.empty());
    http.Route("/goteborg.zrm1?type=find", Reply(found));

    FrameworkParam online = SampleMapParam(KOnlineViewWidth, KOnlineViewHeight);
    online.mapFileName = String(http.Url("/goteborg.zrm1"));
    const std::unique_ptr<Framework> onlineFramework = Framework::New(online, code);
    ASSERT_EQ(code, Result::Success);
    EXPECT_EQ(onlineFramework->MainDataSetName(), fileFramework->MainDataSetName());
    ASSERT_NO_FATAL_FAILURE(SetDistrictView(*onlineFramework));
    const TRgbaImage onlinePicture = Picture(*onlineFramework);
    // Not the plain background of a map without objects.
    ASSERT_GT(PixelsUnlikeTheFirst(onlinePicture), KOnlineViewWidth * KOnlineViewHeight / 10);
    const TImageComparison comparison = CompareImages(onlinePicture, filePicture, KOnlinePerPixel);
    ASSERT_TRUE(comparison.sameSize);
    EXPECT_LE(double(comparison.differingPixels), KOnlineShare * double(comparison.totalPixels))
        << comparison.differingPixels << " pixels differ, by up to " << comparison.worstChannel;

    std::vector<MapObjectPointer> objects;
    FindParam param;
    param.text = String(u"Kungsgatan");
    ASSERT_EQ(onlineFramework->Find(objects, param), Result::Success);
    ASSERT_FALSE(objects.empty());
    for (const MapObjectPointer& object : objects)
        EXPECT_NE(object->Label().ToUtf8().find("Kungsgatan"), std::string::npos) << object->Label().ToUtf8();

    // Each request as the protocol has it: the metadata GET, the objects
    // bodies the server knew, and the find of the text.
    bool sawFind = false;
    for (const std::string& request : http.Requests()) {
        const std::string line = request.substr(0, request.find("\r\n"));
        const std::string body = request.substr(request.find("\r\n\r\n") + 4);
        if (line.find("?type=metadata") != std::string::npos) {
            EXPECT_EQ(line, "GET /goteborg.zrm1?type=metadata HTTP/1.1");
        } else if (line.find("?type=objects") != std::string::npos) {
            EXPECT_EQ(line, "POST /goteborg.zrm1?type=objects HTTP/1.1");
            EXPECT_TRUE(server.replies.contains(body)) << "an objects request the file's framework did not run";
        } else {
            EXPECT_EQ(line, "POST /goteborg.zrm1?type=find HTTP/1.1");
            EXPECT_EQ(body.substr(0, 12), std::string("\x00\x0AKungsgatan", 12));
            sawFind = true;
        }
    }
    EXPECT_TRUE(sawFind);

    // Reachable areas would need the server's roads: the online router
    // refuses them without sending anything.
    const size_t sent = http.Requests().size();
    MapGeometry area;
    EXPECT_EQ(onlineFramework->CalculateRange(area, nullptr, KSampleViewCentreDegrees.x, KSampleViewCentreDegrees.y,
                                              CoordType::Degrees, 600, RangeLimit::Time),
              Result::Unimplemented);
    EXPECT_EQ(http.Requests().size(), sent);
}

} // namespace
