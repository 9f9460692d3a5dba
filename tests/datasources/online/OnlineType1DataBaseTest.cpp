// The online map: its protocol with a map-data server, its data base and its
// query context, against the loopback server playing the map-data server.
// Every request is checked on the bytes the server recorded.

#include "datasources/online/OnlineType1DataBase.h"

#include "datasources/http/HttpTestSupport.h"
#include "datasources/online/MapClient.h"
#include "datasources/online/OnlineReplies.h"
#include "datasources/online/OnlineType1MapDataAccessor.h"
#include "datasources/online/SendOnlineRequest.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteRequest.h"
#include "support/HttpTestServer.h"
#include "support/OnlineMapReplies.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;
using namespace ZandrivelCore::Testing;
using namespace std::chrono_literals;

namespace {

// The server's routes are keyed by this path plus a query such as ?type=metadata. The lower-case
// ending matters: AddressesAndRepliesThatOpenNoMap expects .ZRM1 and a bare name to be refused.
constexpr const char* KMapPath = "/maps/town.zrm1";
// 10 km square in map units.
const Rect KExtent(0, 0, 320000, 320000);

// The baseline reply of these tests, returned by value so that a test can change its own copy.
// Several tests compare the whole struct with what the data base gives back, so a field added here
// is checked there too.
MapMetaData TownMetaData() {
    MapMetaData metaData;
    metaData.fileVersionMajor = 8;
    metaData.fileVersionMinor = 1;
    metaData.creatorVersionMajor = 3;
    metaData.creatorVersionMinor = 2;
    metaData.creatorBuild = 1234;
    metaData.dataSetName = "Town";
    metaData.copyright = "© the town";
    metaData.projectionName = "Web Mercator";
    metaData.projectionParameters = Projection::WebMercatorText;
    // The order counts: tests take Layers()[1] to be "water/lake", and the context test needs
    // "map-border" among the names.
    metaData.layerNames = {"road/primary", "water/lake", "map-border"};
    metaData.extent = KExtent;
    metaData.extentInDegrees = RectFP(0, 0, 0.09, 0.09);
    metaData.routeTableKind = RouteTableKind::ContractionHierarchy;
    metaData.flagA = true;
    metaData.flagC = true;
    return metaData;
}

// A route line of the route type, or a lake polygon, named.
MapObjectPointer TownObject(const char* layer, MapObjectType type, uint32_t featureWord, const char16_t* name,
                            int32_t x, int32_t conditionIndex = 0, int32_t requestIndex = 0) {
    // The identifier is x + 1, so objects at different x differ in it and x = 0 still gives a
    // nonzero one. The object at x = 1000 has identifier 1001, which the clone test asks for.
    auto object = NewBasicMapObject(std::make_shared<const String>(layer), type, nullptr, uint64_t(x) + 1,
                                    MapObject::PackIndices(conditionIndex, requestIndex));
    object->SetFeatureInfo(FeatureInfo::FromWord(featureWord));
    Contour& contour = object->AppendContour();
    // Three corners of a right-angled triangle with 500-unit legs. For x = 5000 they are (5000,
    // 1000), (5500, 1000) and (5500, 1500); the second is the point
    // ObjectRepliesReachTheCallbackAsTheyAreRead looks up.
    for (const Point& point : {Point(x, 1000), Point(x + 500, 1000), Point(x + 500, 1500)})
        contour.Points().push_back(OutlinePoint(point));
    contour.SetClosed(type == MapObjectType::Polygon);
    object->SetStringAttributes(String(name));
    return object;
}

// Feature words: a route of the type, and a non-route feature type.
constexpr uint32_t RouteWord(uint32_t routeType) { return 1 | routeType << 6; }
// Bit 0 marks a route and the type starts at bit 6: RouteWord(3) is 1 | 192 = 193 and RouteWord(9)
// is 577, while this word is 2560 with bit 0 clear. That keeps the lake out of road replies, yet
// lets it meet the condition "@feature_type = 40".
constexpr uint32_t KLakeWord = 40 << 6;

// The records stand back to back with no count and no separator, so an empty list gives an empty
// string, which is how a reply without objects looks. The announced length and the compression are
// not part of it; HostileReplies adds them with FramedOnlineReply.
std::string Records(const std::vector<MapObjectPointer>& objects) {
    std::string bytes;
    for (const MapObjectPointer& object : objects)
        bytes += OnlineRecord(*object);
    return bytes;
}

// Two roads of route types 3 and 9 with a lake between them, so that a filter on route type or on
// feature type shows up in the names that remain and in their order. Storgatan alone carries
// indices other than zero, 2 and 5, to show what becomes of a record's own indices. The objects
// are made anew at each call.
std::vector<MapObjectPointer> ThreeTownObjects() {
    std::vector<MapObjectPointer> objects;
    objects.push_back(TownObject("road/primary", MapObjectType::Line, RouteWord(3), u"Storgatan", 1000, 2, 5));
    objects.push_back(TownObject("water/lake", MapObjectType::Polygon, KLakeWord, u"Lilla sjön", 3000));
    objects.push_back(TownObject("road/primary", MapObjectType::Line, RouteWord(9), u"Kungsgatan", 5000));
    return objects;
}

// Keeps the order of the objects, so comparing the result checks the sequence of delivery as well
// as the choice. UTF-8 lets it be compared with plain literals such as "Lilla sjön".
std::vector<std::string> NamesOf(const std::vector<MapObjectPointer>& objects) {
    std::vector<std::string> names;
    for (const MapObjectPointer& object : objects)
        names.push_back(String(object->Label()).ToUtf8());
    return names;
}

// The callback holds a reference to the vector, which must outlive the load it is given to. It
// appends without clearing, so a test that reuses a vector clears it between loads. Answering true
// asks for the next object; false would end the reading.
MapObjectCallback Collect(std::vector<MapObjectPointer>& objects) {
    return [&objects](MapObjectPointer object) {
        objects.push_back(std::move(object));
        return true;
    };
}

// Expected bodies take their texts from WriteOnlineText, so what the tests spell out by hand is
// the order of the fields and the bytes between them.
std::string Text(const std::string& text) {
    MemoryOutputStream stream;
    WriteOnlineText(stream, text);
    return BytesOf(stream);
}

// Serializes an outline on its own, to be spliced into an expected body at the place where the
// region belongs. An empty outline is a single zero byte, as the first objects request in
// RequestBodiesByteForByte shows.
std::string PathBytes(const MPath& path) {
    MemoryOutputStream stream;
    path.Serialize(stream);
    return BytesOf(stream);
}

// Each test gets a fresh server on which the metadata route is already in place, so Open() works
// at once. A test then serves the replies it needs, acts, and checks the log with TakeRequests or
// ExpectOneRequest. Opening sends a request of its own, so a test that counts later ones calls
// TakeRequests first to drop it.
class OnlineMap : public ::testing::Test {
protected:
    void SetUp() override { ServeOnline(m_server, Query("?type=metadata"), OnlineMetaDataReply(TownMetaData())); }

    std::string Query(const std::string& query) const { return std::string(KMapPath) + query; }
    String Address() const { return String(m_server.Url(KMapPath)); }

    // Short limits, so that a silent server fails the test quickly.
    static Pirun::RequestOptions TestOptions() {
        Pirun::RequestOptions options;
        options.connectLimit = 2s;
        options.stallLimit = 1s;
        options.totalLimit = 20s;
        return options;
    }

    // Each call builds a new data base and so asks the server for the metadata again. A changed
    // metadata reply must therefore be served before this is called, not after.
    std::unique_ptr<OnlineType1DataBase> Open() {
        return std::make_unique<OnlineType1DataBase>(Address(), TestOptions());
    }

    // Gives the result code of an attempt to open, for tests that expect it to fail; a data base
    // that does open is dropped at once.
    uint32_t OpenCode() {
        return ResultOf([&] { Open(); });
    }

    // The request lines and bodies recorded since the last call.
    std::vector<std::string> TakeRequests() {
        // The server hands back its whole log each time, and m_seen marks how much of it was
        // already taken. With one request seen and three logged, the slice starts at index 1 and
        // holds two. This relies on the log only growing: after a shorter log the start would lie
        // past the end.
        std::vector<std::string> all = m_server.Requests();
        std::vector<std::string> fresh(all.begin() + std::ptrdiff_t(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }

    // The one request recorded since the last call: its line and body.
    void ExpectOneRequest(const std::string& line, const std::string& body) {
        // Consumes what it checks, so two calls in a row look at separate requests. A request left
        // over from an earlier step counts too and fails the size check, which is why tests drain
        // the log beforehand. The assertion leaves this helper alone; the calling test goes on.
        const std::vector<std::string> requests = TakeRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(RequestLineOf(requests[0]), line);
        // Compared as hex, so that a mismatch prints readable digits for bodies that hold zero and
        // control bytes.
        EXPECT_EQ(HexString(BodyOf(requests[0])), HexString(body));
    }

    THttpTestServer m_server;
    // The length of the server's log at the last TakeRequests call.
    size_t m_seen = 0;
};

TEST_F(OnlineMap, OpeningReadsTheMetadataIntoTheDataBase) {
    const auto dataBase = Open();
    ExpectOneRequest(std::string("GET ") + KMapPath + "?type=metadata HTTP/1.1", "");
    EXPECT_EQ(dataBase->Name(), m_server.Url(KMapPath));
    EXPECT_EQ(dataBase->Extent(), KExtent);
    EXPECT_EQ(dataBase->StoredExtentInDegrees(), RectFP(0, 0, 0.09, 0.09));
    EXPECT_EQ(dataBase->FormatVersion().major, 8);
    EXPECT_EQ(dataBase->FormatVersion().minor, 1);
    EXPECT_EQ(dataBase->FormatKind(), MapFileType::Zrm1);
    EXPECT_EQ(dataBase->DataSetName().ToUtf8(), "Town");
    EXPECT_EQ(dataBase->Copyright().ToUtf8(), "© the town");
    ASSERT_TRUE(dataBase->GetProjection());
    EXPECT_EQ(dataBase->GetProjection()->TargetText().ToUtf8(), Projection::WebMercatorText);
    ASSERT_EQ(dataBase->LayerCount(), 3u);
    EXPECT_EQ(dataBase->Layers()[1]->ToUtf8(), "water/lake");
    EXPECT_EQ(dataBase->OnlineRouterType(), OnlineRouterKind::ContractionHierarchy);
    EXPECT_TRUE(dataBase->RouteDataFlag());
    EXPECT_FALSE(dataBase->RouteDataHasGradients());
    EXPECT_FALSE(dataBase->IsEmpty());
    // An online map offers no writing interface, and says so with null, which callers have to test
    // for.
    EXPECT_EQ(dataBase->Writable(), nullptr);
    // The getters above cover part of the reply. Comparing the full copy also catches a field such
    // as the creator build being lost or swapped with another.
    MapMetaData copy;
    ASSERT_TRUE(dataBase->MetaData(copy));
    EXPECT_EQ(copy, TownMetaData());
}

// The first table changes one part of the metadata per row and opens a real data base over the
// server; the second checks the mapping of route-table kinds on its own, without a server.
TEST_F(OnlineMap, MetadataFieldsAsTheDataBaseTakesThem) {
    const struct {
        const char* name;
        void (*change)(MapMetaData&);
        OnlineRouterKind router;
    } cases[] = {
        {"route-table kind 12 offers no online router", [](MapMetaData& m) { m.routeTableKind = RouteTableKind(12); },
         OnlineRouterKind::None},
        {"kind 17 the turn-expanded contraction hierarchy",
         [](MapMetaData& m) { m.routeTableKind = RouteTableKind::TiledTurnExpandedContractionHierarchy; },
         OnlineRouterKind::TurnExpandedContractionHierarchy},
        {"point format 2 leaves map units", [](MapMetaData& m) { m.pointFormat = PointFormat::WholeProjectedUnits; },
         OnlineRouterKind::ContractionHierarchy},
        {"the gradient flag and flag B", [](MapMetaData& m) { m.routeDataHasGradients = m.flagB = true; },
         OnlineRouterKind::ContractionHierarchy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapMetaData metaData = TownMetaData();
        c.change(metaData);
        // Replaces the reply of the previous row for the same path. It has to come before Open,
        // because the metadata is read while opening.
        ServeOnline(m_server, Query("?type=metadata"), OnlineMetaDataReply(metaData));
        const auto dataBase = Open();
        EXPECT_EQ(dataBase->OnlineRouterType(), c.router);
        // Holds even for the row that announces WholeProjectedUnits: the data base reports map
        // units for its points, while the metadata copy below keeps the format the server sent.
        EXPECT_EQ(dataBase->GetPointFormat(), PointFormat::MapUnits);
        EXPECT_EQ(dataBase->RouteDataHasGradients(), metaData.routeDataHasGradients);
        MapMetaData copy;
        ASSERT_TRUE(dataBase->MetaData(copy));
        EXPECT_EQ(copy, metaData);
    }
    // Several storage layouts fold into one router: the plain, stand-alone and tiled contraction
    // hierarchies all give ContractionHierarchy, and the compact form counts as TurnExpanded. The
    // numbers 9, 12 and 19 stand for kinds without an online router and must give None rather than
    // a neighbouring value.
    const struct {
        RouteTableKind kind;
        OnlineRouterKind router;
    } kinds[] = {
        {RouteTableKind::AStar, OnlineRouterKind::AStar},
        {RouteTableKind::ContractionHierarchy, OnlineRouterKind::ContractionHierarchy},
        {RouteTableKind(12), OnlineRouterKind::None},
        {RouteTableKind::TurnExpanded, OnlineRouterKind::TurnExpanded},
        {RouteTableKind::StandAloneContractionHierarchy, OnlineRouterKind::ContractionHierarchy},
        {RouteTableKind::TurnExpandedContractionHierarchy, OnlineRouterKind::TurnExpandedContractionHierarchy},
        {RouteTableKind::TiledContractionHierarchy, OnlineRouterKind::ContractionHierarchy},
        {RouteTableKind::TiledTurnExpandedContractionHierarchy, OnlineRouterKind::TurnExpandedContractionHierarchy},
        {RouteTableKind::CompactTurnExpanded, OnlineRouterKind::TurnExpanded},
        {RouteTableKind(9), OnlineRouterKind::None},
        {RouteTableKind(19), OnlineRouterKind::None},
        {RouteTableKind::None, OnlineRouterKind::None},
    };
    // The kind is printed as a number on failure, since rows such as 12 and 19 have no enumerator
    // named here.
    for (const auto& k : kinds)
        EXPECT_EQ(OnlineType1DataBase::RouterKindOf(k.kind), k.router) << uint16_t(k.kind);
}

TEST_F(OnlineMap, AddressesAndRepliesThatOpenNoMap) {
    const std::string metaData = OnlineMetaDataReply(TownMetaData());
    MapMetaData badProjection = TownMetaData();
    badProjection.projectionParameters = "+proj=no-such-projection";
    // A row sets either an address or a reply. An empty address means the usual map on the server,
    // and an empty reply leaves the metadata route as it was, which is enough for addresses
    // refused before a request is made.
    const struct {
        const char* name;
        std::string address;
        std::string reply;
        uint32_t code;
    } cases[] = {
        {"the extension in upper case", m_server.Url("/maps/town.ZRM1"), "", Result::UnknownDataFormat},
        {"no extension", m_server.Url("/maps/town"), "", Result::UnknownDataFormat},
        {"shorter than the extension", "zrm1", "", Result::UnknownDataFormat},
        {"404 with a sound body", "",
         R"({"status": 404, "reason": "Not Found", "body_hex": ")" + HexString(FramedOnlineReply(metaData)) + "\"}",
         Result::InternetIoError},
        {"500", "", R"({"status": 500, "reason": "Oops", "body": "x"})", Result::InternetIoError},
        {"a redirect not followed", "", R"({"status": 302, "reason": "Found", "body": "x"})", Result::InternetIoError},
        {"a status below 200", "",
         R"({"raw_hex": ")" + HexString("HTTP/1.1 199 Odd\r\nContent-Length: 0\r\n\r\n") + "\"}",
         Result::InternetIoError},
        {"a connection closed at once: a negative status", "", R"({"raw_hex": ""})", Result::InternetIoError},
        {"an empty 200 body", "", R"({"status": 200, "body": ""})", Result::General},
        {"reply version 1", "",
         R"({"status": 200, "body_hex": ")" + HexString(FramedOnlineReply(OnlineMetaDataReply(TownMetaData(), 1))) +
             "\"}",
         Result::UnsupportedVersion},
        {"a projection PROJ refuses", "",
         R"({"status": 200, "body_hex": ")" + HexString(FramedOnlineReply(OnlineMetaDataReply(badProjection))) + "\"}",
         Result::Unimplemented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.reply.empty())
            m_server.Route(Query("?type=metadata"), c.reply);
        const std::string address = c.address.empty() ? m_server.Url(KMapPath) : c.address;
        std::unique_ptr<OnlineType1DataBase> dataBase;
        // The constructor has no other way to fail than by throwing, so the assignment is not
        // reached and dataBase must still be null afterwards.
        EXPECT_EQ(ResultOf([&] { dataBase = std::make_unique<OnlineType1DataBase>(String(address), TestOptions()); }),
                  c.code);
        EXPECT_FALSE(dataBase);
        // The extension is judged before anything is sent.
        if (!c.address.empty()) {
            EXPECT_TRUE(TakeRequests().empty());
        }
        // Drops the metadata request of the rows that did reach the server, so that the check for
        // an empty log in a later row sees that row's traffic alone.
        TakeRequests();
    }
    // The accessor passes such a name on, and reads neither files nor streams.
    OnlineType1MapDataAccessor accessor;
    EXPECT_EQ(ResultOf([&] { accessor.OpenByName(String("https://tiles.example/v4/{z}/{x}/{y}.mvt"), nullptr); }),
              Result::UnknownDataFormat);
    EXPECT_EQ(ResultOf([&] { accessor.OpenFromStream(nullptr); }), Result::Unimplemented);
    EXPECT_EQ(accessor.DataType(), MapDataType::None);
}

// The key is given to the accessor but must not travel: the recorded request is searched for its
// text. The same opening shows which time limits the accessor sets when its caller names none.
TEST_F(OnlineMap, TheAccessorOpensTheMapWithItsKeyUnused) {
    OnlineType1MapDataAccessor accessor;
    const std::string key = "secret";
    const std::unique_ptr<CMapDataBase> dataBase = accessor.OpenByName(Address(), &key);
    EXPECT_EQ(dataBase->DataSetName().ToUtf8(), "Town");
    // Its requests may run while a view draws: short limits, not the client's defaults.
    const auto& online = dynamic_cast<const OnlineType1DataBase&>(*dataBase);
    EXPECT_EQ(online.Client()->Options().connectLimit, KOnlineConnectLimit);
    EXPECT_EQ(online.Client()->Options().stallLimit, KOnlineStallLimit);
    // Comparing the constants themselves keeps the limits from silently growing to the client's
    // defaults when either side is edited.
    EXPECT_LT(KOnlineConnectLimit, Pirun::KDefaultConnectLimit);
    EXPECT_LT(KOnlineStallLimit, Pirun::KDefaultStallLimit);
    const std::vector<std::string> requests = TakeRequests();
    // Must stop the test on failure, because the next line reads requests[0].
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].find(key), std::string::npos);
}

// A metadata reply that ends before its last field is damaged wherever it
// ends, and nothing past it is read.
TEST_F(OnlineMap, MetadataCutAnywhereIsCorrupt) {
    const std::string whole = OnlineMetaDataReply(TownMetaData());
    // The uncut reply has to parse first; otherwise a faulty sample would make the cuts below pass
    // for the wrong reason. The reader is called directly here, on bytes without the outer frame.
    EXPECT_EQ(ReadOnlineMetaData(whole), TownMetaData());
    // Runs from 0 to one byte short of the whole, so empty input counts as a cut as well and gives
    // Corrupt. An empty HTTP body fails differently, with General, because there the frame around
    // the reply is already missing.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        // A copy of its own length, so that a read beyond it is seen by the address sanitizer.
        const std::unique_ptr<char[]> cut(new char[length + 1]);
        whole.copy(cut.get(), length);
        EXPECT_EQ(ResultOf([&] { ReadOnlineMetaData(std::string_view(cut.get(), length)); }), Result::Corrupt);
    }
    // A layer count no reply of this length can hold is refused before anything is reserved.
    MemoryOutputStream huge;
    huge.WriteVarUint(0);
    for (int i = 0; i < 5; ++i)
        huge.WriteVarUint(1);
    for (int i = 0; i < 4; ++i)
        WriteOnlineText(huge, "x");
    // Announces 4294967295 layer names with no byte left after it. Trusting the number would mean
    // reserving memory for billions of entries before the first read failed.
    huge.WriteVarUint(0xFFFFFFFF);
    EXPECT_EQ(ResultOf([&] { ReadOnlineMetaData(BytesOf(huge)); }), Result::Corrupt);
}

// The objects, find, streets and roads requests in turn. Their replies hold no objects, so nothing
// but the outgoing bytes is at stake, and one vector serves them all and must still be empty at
// the end.
TEST_F(OnlineMap, RequestBodiesByteForByte) {
    auto dataBase = Open();
    // Drops the metadata request sent by Open, so that the first ExpectOneRequest sees the objects
    // request alone.
    TakeRequests();
    std::vector<MapObjectPointer> found;

    // An objects request with one layer request, an empty outline, clip mode
    // 0, scale 0 and selector 3, without conditions.
    ServeOnline(m_server, Query("?type=objects"), "");
    TLayerRequest layerRequest;
    layerRequest.layerName = String(u"road/*");
    layerRequest.selector = RequestSelector::FindByLayer;
    dataBase->LoadObjects(Collect(found), {layerRequest}, nullptr, nullptr);
    // The second byte counts the layer requests, 1 here and 2 further down. The five closing bytes
    // are the empty outline, clip mode 0, scale 0, selector 3 and a condition count of 0. The
    // explicit length is needed: without it the string would end at its first zero byte.
    ExpectOneRequest(std::string("POST ") + KMapPath + "?type=objects HTTP/1.1",
                     std::string("\x04\x01", 2) + Text("road/*") + std::string("\x00\x00\x00\x03\x00", 5));

    // Two requests, the second with a region, a negative scale and two conditions.
    TLayerRequest second;
    second.layerName = String(u"water/lake");
    second.region = ClipRegion(Rect(100, 200, 400, 260));
    second.clipMode = ClipMode::Clip;
    // A negative scale is the costly case of the encoding. As a 64-bit number -1 has all bits set,
    // and at seven bits a byte it takes nine bytes of 0xFF, 63 bits, and a last byte 0x01 for the
    // one bit left over.
    second.scaleDenominator = -1;
    std::vector<MapDataCondition> conditions;
    conditions.emplace_back(String(u"@feature_type = 40"), 0, 0);
    conditions.emplace_back(String(u"name = 'x'"), 1, 1);
    second.condition = std::make_shared<const MapDataConditionList>(std::move(conditions));
    dataBase->LoadObjects(Collect(found), {layerRequest, second}, nullptr, nullptr);
    MemoryOutputStream conditionBytes;
    for (const MapDataCondition& condition : second.condition->Conditions())
        WriteMapDataCondition(condition, conditionBytes);
    // After the outline come clip mode 1, the ten bytes of scale -1, selector 0 and the condition
    // count 2, then the conditions themselves. The first request is repeated unchanged ahead of
    // it, which shows that requests follow one another without padding.
    ExpectOneRequest(std::string("POST ") + KMapPath + "?type=objects HTTP/1.1",
                     std::string("\x04\x02", 2) + Text("road/*") + std::string("\x00\x00\x00\x03\x00", 5) +
                         Text("water/lake") + PathBytes(second.region.Shape()) + "\x01" +
                         std::string(10, '\xFF').replace(9, 1, "\x01") + std::string("\x00\x02", 2) +
                         BytesOf(conditionBytes));

    // Find: the text, layer patterns, attributes, clip outline and flags.
    ServeOnline(m_server, Query("?type=find"), "");
    // Both lists go out behind their counts, \x02 for the two layer patterns and \x01 for the
    // single attribute, and an empty attribute name still counts as an entry.
    TFindRequest find;
    find.text = String(u"Kungsg");
    find.layers = {String(u"road/*"), String(u"place/city")};
    find.attributes = {String(u"")};
    find.region = ClipRegion(Rect(-5, -5, 5, 5));
    find.flags = StringMatchFlags(StringMatchFlags::Prefix, StringMatchFlags::FoldCase);
    dataBase->Find(Collect(found), find, std::nullopt);
    // The expected flags are taken from the request's own bits, so the test fixes where the flags
    // stand and that they are a varint, not the numbers behind the flag names.
    MemoryOutputStream flags;
    flags.WriteVarUint(find.flags.Bits());
    ExpectOneRequest(std::string("POST ") + KMapPath + "?type=find HTTP/1.1",
                     std::string(1, '\0') + Text("Kungsg") + "\x02" + Text("road/*") + Text("place/city") + "\x01" +
                         Text("") + PathBytes(find.region.Shape()) + BytesOf(flags));

    // Streets: building, street, locality, postcode, clip outline and flags.
    ServeOnline(m_server, Query("?type=streets"), "");
    // The clip outline is left at its default and is written all the same: the fields have fixed
    // places, so an unused one cannot be skipped.
    AddressFindParam address;
    address.building = String(u"12");
    address.street = String(u"Kungsgatan");
    address.locality = String(u"Göteborg");
    address.postcode = String(u"411 19");
    address.flags = StringMatchFlags(StringMatchFlags::FoldCase);
    dataBase->FindAddress(Collect(found), address, nullptr);
    MemoryOutputStream addressFlags;
    addressFlags.WriteVarUint(address.flags.Bits());
    ExpectOneRequest(std::string("POST ") + KMapPath + "?type=streets HTTP/1.1",
                     std::string(1, '\0') + Text("12") + Text("Kungsgatan") + Text("Göteborg") + Text("411 19") +
                         PathBytes(address.clip.Shape()) + BytesOf(addressFlags));

    // Roads: a GET whose query carries the rectangle's corner, width and height.
    ServeOnline(m_server, "*", "");
    // The corners become a corner and a size: 400 - 100 gives w=300 and 260 - 200 gives h=60.
    // Because the numbers are part of the URL, roads are served under "*" rather than under one
    // fixed query.
    dataBase->LoadRoads(Collect(found), Rect(100, 200, 400, 260), nullptr, KAllRouteTypes);
    ExpectOneRequest(std::string("GET ") + KMapPath + "?type=roads&x=100&y=200&w=300&h=60 HTTP/1.1", "");
    // The same size on the negative side: the corner keeps its minus signs, and -100 - (-400) is
    // still 300.
    dataBase->LoadRoads(Collect(found), Rect(-400, -260, -100, -200), nullptr, KAllRouteTypes);
    ExpectOneRequest(std::string("GET ") + KMapPath + "?type=roads&x=-400&y=-260&w=300&h=60 HTTP/1.1", "");
    EXPECT_TRUE(found.empty());
}

// Covers how objects leave a reply: decoded in order with the record's own data, stopped by the
// callback, and, for roads, filtered after they arrive.
TEST_F(OnlineMap, ObjectRepliesReachTheCallbackAsTheyAreRead) {
    auto dataBase = Open();
    const std::vector<MapObjectPointer> town = ThreeTownObjects();
    ServeOnline(m_server, Query("?type=objects"), Records(town));
    std::vector<MapObjectPointer> objects;
    dataBase->LoadObjects(Collect(objects), {TLayerRequest()}, nullptr, nullptr);
    ASSERT_EQ(NamesOf(objects), (std::vector<std::string>{"Storgatan", "Lilla sjön", "Kungsgatan"}));
    // The records' indices, layers and points, in the data base's projection and layer list.
    EXPECT_EQ(objects[0]->ConditionIndex(), 2);
    // The indices come from the record, not from the request: a single default layer request was
    // sent, yet the reply's 2 and 5 are what the caller sees.
    EXPECT_EQ(objects[0]->RequestIndex(), 5);
    // Compares the shared pointers, not the text. A decoded object refers to the layer name held
    // by its data base instead of carrying a string of its own, and the same goes for the
    // projection on the next line.
    EXPECT_EQ(objects[1]->LayerName(), dataBase->Layers()[1]);
    EXPECT_EQ(objects[1]->SharedComponent(), dataBase->GetProjection());
    EXPECT_EQ(Point(objects[2]->Contour(0).Point(1)), Point(5500, 1000));

    // A callback that answers false after the first street ends the reading:
    // the damaged record after it is never decoded.
    ServeOnline(m_server, Query("?type=streets"), OnlineRecord(*town[0]) + std::string("\x05\xFF", 2));
    int calls = 0;
    AddressFindParam address;
    address.street = String(u"Storgatan");
    dataBase->FindAddress(
        [&calls](MapObjectPointer) {
            ++calls;
            return false;
        },
        address, nullptr);
    EXPECT_EQ(calls, 1);

    // Roads come filtered to the route types asked for, as the road loader takes them.
    ServeOnline(m_server, "*", Records(town));
    objects.clear();
    // The mask has one bit per route type, so 1u << 9 lets type 9 through and drops Storgatan,
    // which is type 3. The server sends the same three records whatever is asked, so the filtering
    // is done on this side.
    dataBase->LoadRoads(Collect(objects), KExtent, nullptr, 1u << 9);
    EXPECT_EQ(NamesOf(objects), (std::vector<std::string>{"Kungsgatan"}));
    objects.clear();
    // Even with all route types allowed the lake stays out, since its feature word is not that of
    // a route.
    dataBase->LoadRoads(Collect(objects), KExtent, nullptr, KAllRouteTypes);
    EXPECT_EQ(NamesOf(objects), (std::vector<std::string>{"Storgatan", "Kungsgatan"}));
}

// A route request is answered either by route XML or by a plain number naming an error. The first
// part checks the XML path and the request body, the table the reading of the number.
TEST_F(OnlineMap, RouteReplies) {
    auto dataBase = Open();
    RouteRequest request;
    request.Points.resize(2);
    request.Points[0].Position = Point(1000, 1000);
    request.Points[1].Position = Point(9000, 4000);
    MemoryOutputStream body;
    request.Write(body);

    // A reply beginning with an XML declaration is route XML.
    Route written(request.Profile, dataBase->GetProjection());
    MemoryOutputStream xml;
    ASSERT_EQ(written.WriteXml(xml), Result::Success);
    // The declaration is put in front by hand, since it is what tells a route from an error
    // number.
    ServeOnline(m_server, Query("?type=route"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + BytesOf(xml));
    TakeRequests();
    const std::unique_ptr<Route> route = dataBase->OnlineRoute(request);
    ASSERT_TRUE(route);
    // The route is tied to the projection of the data base that asked, so its points can be used
    // with that map directly.
    EXPECT_EQ(route->Projection, dataBase->GetProjection());
    ExpectOneRequest(std::string("POST ") + KMapPath + "?type=route HTTP/1.1", BytesOf(body));

    // The number is read leniently at its edges: leading white space and a plus sign are accepted,
    // and text after the digits is ignored, so "3 oops" counts as 3. A 0 and an empty reply bring
    // neither a route nor an error, and end as InternetIoError. What cannot be read as a number
    // from the known messages becomes General.
    const struct {
        const char* name;
        const char* reply;
        uint32_t code;
    } cases[] = {
        {"a route error", "61", Result::NotConnected},
        {"0", "0", Result::InternetIoError},
        {"empty", "", Result::InternetIoError},
        {"white space and a plus sign", " \t+12\n", Result::NoInverse},
        {"the last message code", "75", Result::VariableNotAllowed},
        {"digits then text", "3 oops", Result::EndOfData},
        // A server names no code beyond the messages, nor a negative one.
        {"just past the messages", "76", Result::General},
        {"an XML error code", "268435457", Result::General},
        {"a SQLite error code", "805306369", Result::General},
        {"a negative number", "-5", Result::General},
        {"beyond 32 bits", "99999999999999999999", Result::General},
        {"no number", "gateway down", Result::General},
        {"a sign alone", "-", Result::General},
    };
    // 268435457 is 0x10000001 and 805306369 is 0x30000001, so a check of the low bits alone would
    // take either for code 1. The twenty nines exceed 64 bits as well as 32, so the reading must
    // not wrap round into a valid code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServeOnline(m_server, Query("?type=route"), c.reply);
        EXPECT_EQ(ResultOf([&] { dataBase->OnlineRoute(request); }), c.code);
    }
}

// Clones hold the client jointly with their source, so the source may be destroyed first. Both
// clone modes are covered, and each clone must still answer requests and know its metadata
// afterwards.
TEST_F(OnlineMap, ClonesShareTheClientAndOutliveTheirSource) {
    auto source = Open();
    std::unique_ptr<CMapDataBase> first = source->Clone(CloneMode::Share);
    std::unique_ptr<CMapDataBase> second = source->Clone(CloneMode::RereadIndexes);
    const auto* firstOnline = dynamic_cast<OnlineType1DataBase*>(first.get());
    const auto* secondOnline = dynamic_cast<OnlineType1DataBase*>(second.get());
    ASSERT_TRUE(firstOnline && secondOnline);
    EXPECT_EQ(firstOnline->Client(), secondOnline->Client());
    EXPECT_EQ(firstOnline->Client(), source->Client());
    source.reset();
    // One reference for each clone. A count of 3 would mean that something still held the client
    // after the source had gone.
    EXPECT_EQ(firstOnline->Client().use_count(), 2);

    ServeOnline(m_server, Query("?type=find"), Records(ThreeTownObjects()));
    for (CMapDataBase* clone : {first.get(), second.get()}) {
        std::vector<MapObjectPointer> found;
        clone->Find(Collect(found), TFindRequest(), std::nullopt);
        EXPECT_EQ(found.size(), 3u);
        EXPECT_EQ(clone->DataSetName().ToUtf8(), "Town");
        EXPECT_EQ(clone->OnlineRouterType(), OnlineRouterKind::ContractionHierarchy);
        EXPECT_EQ(clone->LayerCount(), 3u);
    }
    // An object by identifier is refused without asking the server.
    TakeRequests();
    // 1001 is the identifier of Storgatan in the records served above, so the refusal is about the
    // operation and not about an unknown object.
    EXPECT_EQ(ResultOf([&] { first->LoadObjectById(1001); }), Result::Unimplemented);
    EXPECT_TRUE(TakeRequests().empty());
}

// A context asks the server for a layer within a rectangle and applies the conditions itself. The
// order of its checks matters, because several outcomes must be reached without a request being
// sent.
TEST_F(OnlineMap, TheContextFetchesOneLayerUnclippedAndFiltersItHere) {
    auto dataBase = Open();
    TakeRequests();
    std::vector<MapObjectPointer> town = ThreeTownObjects();
    ServeOnline(m_server, Query("?type=objects"), Records(town));
    // Makes a new context for each call and leaves it in the caller's variable, replacing the
    // previous one, so that objects can be drawn from it afterwards. The answer is that of Start;
    // a failure in Start passes straight through to ResultOf.
    const auto start = [&](const char* layer, const Rect& rect, ClipMode clipMode,
                           std::shared_ptr<const MapDataConditionList> condition,
                           std::unique_ptr<CMapDataContext>& context) {
        TLayerRequest request;
        request.layerName = String(layer);
        request.region = ClipRegion(rect);
        request.clipMode = clipMode;
        // Set to a value other than zero on purpose: the fetch checked below carries scale 0,
        // which shows that the scale of the request is not passed on.
        request.scaleDenominator = 25000;
        request.condition = std::move(condition);
        context = dataBase->CreateContext();
        return context->Start(request);
    };
    std::unique_ptr<CMapDataContext> context;

    // Clipping is refused before anything is fetched, for an empty rectangle
    // and for one that meets the extent; one that misses the extent answers false.
    EXPECT_EQ(ResultOf([&] { start("road/primary", Rect(), ClipMode::Clip, nullptr, context); }),
              Result::Unimplemented);
    EXPECT_EQ(ResultOf([&] { start("road/primary", Rect(10, 10, 20, 20), ClipMode::Clip, nullptr, context); }),
              Result::Unimplemented);
    // The extent ends at x = 320000 and this rectangle begins at 400000. Its answer is false
    // although clipping is asked for, so missing the extent is judged before the clip mode.
    EXPECT_FALSE(start("road/primary", Rect(400000, 0, 500000, 100), ClipMode::Clip, nullptr, context));
    EXPECT_TRUE(TakeRequests().empty());

    // Without a condition list every object comes, with the index -1; the
    // fetch names the layer alone, its rectangle held to the extent.
    ASSERT_TRUE(start("road/primary", Rect(-1000, 100, 2000, 400), ClipMode::Whole, nullptr, context));
    TLayerRequest fetch;
    fetch.layerName = String(u"road/primary");
    // The left edge -1000 is held to the extent's 0; the other three edges already lie inside and
    // stay as they are.
    fetch.region = ClipRegion(Rect(0, 100, 2000, 400));
    // The four zero bytes are clip mode, scale, selector and condition count.
    ExpectOneRequest(std::string("POST ") + KMapPath + "?type=objects HTTP/1.1",
                     std::string("\x04\x01", 2) + Text("road/primary") + PathBytes(fetch.region.Shape()) +
                         std::string(4, '\0'));
    // Next ends the sequence with null. Storgatan arrives with condition index 2 in its record and
    // still shows -1, so the context overwrites the server's index. The lake is delivered too,
    // although the road layer was asked for: layer names are not checked again here.
    std::vector<int32_t> indices;
    while (MapObjectPointer object = context->Next())
        indices.push_back(object->ConditionIndex());
    EXPECT_EQ(indices, (std::vector<int32_t>{-1, -1, -1}));

    // With one, each object carries the index of the condition it meets, and
    // those meeting none are dropped.
    std::vector<MapDataCondition> conditions;
    // The indices 7 and 4 differ from the places 0 and 1 in the list, so a context that handed out
    // list positions would be caught.
    conditions.emplace_back(String(u"@feature_type = 9"), 7, 0);
    conditions.emplace_back(String(u"@feature_type = 40"), 4, 0);
    // An empty rectangle sets no bound on the fetch, unlike one that lies outside the extent and
    // answers false.
    ASSERT_TRUE(start("road/primary", Rect(), ClipMode::Whole,
                      std::make_shared<const MapDataConditionList>(std::move(conditions)), context));
    std::vector<MapObjectPointer> kept;
    while (MapObjectPointer object = context->Next())
        kept.push_back(std::move(object));
    // Storgatan, of type 3, meets neither condition and is dropped. The rest keep the order of the
    // reply, with the lake first although its condition is second.
    ASSERT_EQ(NamesOf(kept), (std::vector<std::string>{"Lilla sjön", "Kungsgatan"}));
    EXPECT_EQ(kept[0]->ConditionIndex(), 4);
    EXPECT_EQ(kept[1]->ConditionIndex(), 7);
    TakeRequests();

    // "map-border" is answered over the widened extent; other layers not.
    const Rect beyond(330000, 0, 340000, 100);
    // The rectangle starts 10000 units beyond the right edge at 320000, so for an ordinary layer
    // the answer is false and no request goes out.
    EXPECT_FALSE(start("water/lake", beyond, ClipMode::Whole, nullptr, context));
    EXPECT_TRUE(TakeRequests().empty());
    ASSERT_TRUE(start("map-border", beyond, ClipMode::Whole, nullptr, context));
    EXPECT_EQ(TakeRequests().size(), 1u);
    EXPECT_TRUE(context->Next());

    // A reply without objects answers false.
    ServeOnline(m_server, Query("?type=objects"), "");
    // An empty reply is not an error: Start reports it in the same way as a rectangle that misses
    // the map.
    EXPECT_FALSE(start("water/lake", Rect(), ClipMode::Whole, nullptr, context));
}

// What a broken or hostile server can send, each ending in its Result with the
// objects handed over before it kept by the caller.
TEST_F(OnlineMap, HostileReplies) {
    auto dataBase = Open();
    const std::vector<MapObjectPointer> town = ThreeTownObjects();
    const std::string records = Records(town);
    const std::string framed = FramedOnlineReply(records);
    // Five bytes with the continuation bit set and a sixth that ends the number, 36 bits in all. A
    // 32-bit value needs at most five bytes, so the sixth must be refused and not shifted out of
    // range.
    const std::string sixByteVarint("\xFF\xFF\xFF\xFF\xFF\x01", 6);
    MemoryOutputStream fourGiB;
    fourGiB.WriteVarUint(0xFFFFFFFFu);
    MemoryOutputStream ratio;
    const std::string compressed = Compressed(records, 15);
    // One byte above the limit that the compressed size allows, which makes it the smallest
    // announced length this rule has to refuse.
    ratio.WriteVarUint(compressed.size() * KZlibMaxRatio + KZlibRatioSlack + 1);
    // A row's body is the complete HTTP body: the announced length, then the zlib stream. Where
    // the frame or the stream is at fault nothing is delivered, so the inflating must succeed
    // before the first record is handed over. Where a record is at fault, those before it have
    // already arrived: cutting four bytes off the end damages Kungsgatan and leaves 2, and a bad
    // identifier after Storgatan leaves 1.
    const struct {
        const char* name;
        std::string body;
        uint32_t code;
        size_t delivered;
    } cases[] = {
        {"sound", framed, Result::Success, 3},
        {"a zlib stream cut short", framed.substr(0, framed.size() - 6), Result::General, 0},
        {"not zlib at all", "\x10" + records, Result::General, 0},
        {"more bytes than announced", FramedOnlineReply(records, records.size() - 1), Result::General, 0},
        {"4 GiB announced over a tiny body", BytesOf(fourGiB) + Compressed("x", 15), Result::General, 0},
        {"more than deflate can hold", BytesOf(ratio) + compressed, Result::General, 0},
        {"a length cut short", "\x85", Result::General, 0},
        {"a length of six bytes", sixByteVarint + Compressed(records, 15), Result::Corrupt, 0},
        // Fewer bytes than announced: no empty objects are made of the rest.
        {"a stream shorter than announced", FramedOnlineReply(records, records.size() + 40), Result::Success, 3},
        {"a record cut in the middle", FramedOnlineReply(records.substr(0, records.size() - 4)), Result::EndOfData, 2},
        {"an identifier of eleven varint bytes",
         FramedOnlineReply(OnlineRecord(*town[0]) + std::string(10, '\x80') + "\x01"), Result::Corrupt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Routed directly and not through ServeOnline, because each body already brings its own
        // frame, sound or damaged, and must reach the client byte for byte.
        m_server.Route(Query("?type=objects"), R"({"status": 200, "body_hex": ")" + HexString(c.body) + "\"}");
        std::vector<MapObjectPointer> objects;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(ResultOf([&] { dataBase->LoadObjects(Collect(objects), {TLayerRequest()}, nullptr, nullptr); }),
                  c.code);
        EXPECT_EQ(objects.size(), c.delivered);
        // Bounds the work as well as the waiting: the 4 GiB row has to be turned down from its
        // announced length, not after an attempt to produce that much.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }

    // A metadata reply with an over-long varint.
    std::string metaData = OnlineMetaDataReply(TownMetaData());
    // The version and four one-byte numbers fill bytes 0 to 4. The creator build 1234 follows as
    // the two bytes 0xD2 0x09, and it is these two that make way for the six-byte number. A change
    // to the build or to the numbers before it would move the spot.
    metaData.replace(5, 2, sixByteVarint);
    ServeOnline(m_server, Query("?type=metadata"), metaData);
    EXPECT_EQ(OpenCode(), Result::Corrupt);

    // A server that accepts and stays silent ends within the short limits.
    m_server.Route(Query("?type=objects"), R"({"silent": 30})");
    const auto started = std::chrono::steady_clock::now();
    std::vector<MapObjectPointer> none;
    EXPECT_EQ(ResultOf([&] { dataBase->LoadObjects(Collect(none), {}, nullptr, nullptr); }), Result::InternetIoError);
    // The server would stay silent for 30 seconds, while the test options give up after one second
    // without data. Ten seconds leaves room for a slow machine and still tells the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

} // namespace
