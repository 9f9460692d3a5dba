// The viewer program started the way scripts/run starts it, on the sample map:
// it shows the roads and ends with status 0 when its window is closed.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/map/Map.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

using namespace ShellTesting;
using ZandrivelCore::Result;

namespace {

const char* const KViewer = ZC_VIEWER_PROGRAM;

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The top-level window of the process, found by the process id its toolkit
// records on it; 0 while there is none.
xcb_window_t WindowOfProcess(xcb_connection_t* connection, qint64 pid) {
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (property && xcb_get_property_value_length(property) == 4) {
            uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(property), 4);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            if (value == uint32_t(pid) && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found = children[i];
            std::free(attributes);
        }
        std::free(property);
    }
    std::free(tree);
    return found;
}

// Asks the window to close, as a window manager's close button does.
void SendClose(xcb_connection_t* connection, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// The line colours the standard style gives the main roads of the sample map,
// as 0xRRGGBB.
std::set<uint32_t> MainRoadColours() {
    ZandrivelCore::FrameworkParam param;
    param.mapFileName = ZandrivelCore::String(ZC_SAMPLE_MAP);
    param.styleSheetFileName = ZandrivelCore::String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
    uint32_t code = Result::Success;
    auto framework = ZandrivelCore::Framework::New(param, code);
    EXPECT_EQ(code, Result::Success);
    std::set<uint32_t> colours;
    if (!framework)
        return colours;
    const auto style = framework->Map()->Style();
    for (const auto& base : *framework->MapDataBaseArray()) {
        for (const char* layer : {"road/major", "road/mid"}) {
            base->FindInLayer(
                ZandrivelCore::String(layer), ZandrivelCore::ClipRegion(ZandrivelCore::Rect()),
                [&](std::unique_ptr<ZandrivelCore::MapObject> road) {
                    const ZandrivelCore::TDrawingStyle* drawing =
                        style->FindStyle(nullptr, road->StringAttributes(), road->ObjectType(), *road->LayerName(),
                                         road->GetFeatureInfo(), road->Label());
                    if (drawing) {
                        const uint32_t word = drawing->line.fill.color.Word();
                        colours.insert((word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF));
                    }
                    return true;
                },
                nullptr);
        }
    }
    return colours;
}

} // namespace

TEST(ViewerProgram, ShowsTheSampleMapsRoadsAndExitsWithZeroWhenClosed) {
    xcb_connection_t* connection = Connection();
    ASSERT_NE(connection, nullptr);
    const std::set<uint32_t> roadColours = MainRoadColours();
    ASSERT_FALSE(roadColours.empty());

    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program itself has no way to keep Mesa's driver loaded to its end,
    // so its leak report would hold the driver's memory under no name; the
    // window tests check our leaks in process.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    viewer.setProcessEnvironment(environment);
    viewer.setProcessChannelMode(QProcess::ForwardedChannels);
    viewer.start(KViewer, QStringList{KSampleMap});
    ASSERT_TRUE(viewer.waitForStarted(10000));

    xcb_window_t window = 0;
    ASSERT_TRUE(WaitUntil([&] { return (window = WindowOfProcess(connection, viewer.processId())) != 0; }, 60000))
        << "no window within a minute";
    size_t roadPixels = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            QImage shown = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
            roadPixels = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x)
                    roadPixels += roadColours.count(shown.pixel(x, y) & 0xFFFFFF);
            }
            return roadPixels > 100;
        },
        60000))
        << roadPixels << " road-coloured pixels";
    RecordProperty("roadPixels", int(roadPixels));

    SendClose(connection, window);
    ASSERT_TRUE(viewer.waitForFinished(60000));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);
}
