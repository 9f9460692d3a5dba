// The viewer program started the way scripts/run starts it, on the sample map,
// and used through the X server as a person uses it: it shows the roads, finds
// a street typed into its find dialog, and ends with status 0 when its window
// is closed.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/view/ViewState.h"
#include "api/view/ViewStateXml.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

using namespace ShellTesting;
using ZandrivelCore::Result;

namespace {

const char* const KViewer = ZC_VIEWER_PROGRAM;
// Keysyms of the keys the tests strike besides letters.
constexpr xcb_keysym_t KReturn = 0xFF0D;
constexpr xcb_keysym_t KBackSpace = 0xFF08;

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

// The viewable top-level windows of the process, found by the process id its
// toolkit records on them, in stacking order.
std::vector<xcb_window_t> WindowsOfProcess(xcb_connection_t* connection, qint64 pid) {
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return {};
    std::vector<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (property && xcb_get_property_value_length(property) == 4) {
            uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(property), 4);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            if (value == uint32_t(pid) && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found.push_back(children[i]);
            std::free(attributes);
        }
        std::free(property);
    }
    std::free(tree);
    return found;
}

// The first viewable top-level window of the process; 0 while there is none.
xcb_window_t WindowOfProcess(xcb_connection_t* connection, qint64 pid) {
    const std::vector<xcb_window_t> windows = WindowsOfProcess(connection, pid);
    return windows.empty() ? 0 : windows.front();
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

// Presses and releases the key that gives the keysym unshifted, with the
// modifiers held, in the window, as the X server would on a key stroke there.
// False when the keyboard has no such key.
bool StrikeKey(xcb_connection_t* connection, xcb_window_t window, xcb_keysym_t keysym, uint16_t modifiers) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = uint8_t(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count), nullptr);
    if (!mapping)
        return false;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t keycode = 0;
    for (int key = 0; key < count && !keycode; ++key) {
        if (keysyms[key * mapping->keysyms_per_keycode] == keysym)
            keycode = xcb_keycode_t(first + key);
    }
    std::free(mapping);
    if (!keycode)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = keycode;
        event.time = XCB_CURRENT_TIME;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.state = modifiers;
        event.same_screen = 1;
        xcb_send_event(connection, 1, window, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
    return true;
}

// Types letters (a to z, and A to Z with Shift) into the window.
bool TypeLetters(xcb_connection_t* connection, xcb_window_t window, const std::string& letters) {
    for (char letter : letters) {
        const bool upper = letter >= 'A' && letter <= 'Z';
        const xcb_keysym_t keysym = xcb_keysym_t(upper ? letter - 'A' + 'a' : letter);
        if (!StrikeKey(connection, window, keysym, upper ? uint16_t(XCB_MOD_MASK_SHIFT) : uint16_t(0)))
            return false;
    }
    return true;
}

// Gives the window the keyboard, as a window manager does when it is clicked.
void FocusWindow(xcb_connection_t* connection, xcb_window_t window) {
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

QImage CaptureWindow(xcb_window_t window) { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); }

// Pixels of the colour in the image, each channel within the tolerance.
size_t PixelsNear(const QImage& image, QRgb colour, int tolerance) {
    size_t count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += std::abs(qRed(pixel) - qRed(colour)) <= tolerance &&
                     std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
                     std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
        }
    }
    return count;
}

// Dark pixels (text) in the part of the image given in shares of its size.
size_t DarkPixels(const QImage& image, QRectF share) {
    const QRect area(int(share.x() * image.width()), int(share.y() * image.height()),
                     int(share.width() * image.width()), int(share.height() * image.height()));
    size_t count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) < 96;
    }
    return count;
}

// The environment of a viewer started by a test.
QProcessEnvironment ViewerEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program itself has no way to keep Mesa's driver loaded to its end,
    // so its leak report would hold the driver's memory under no name; the
    // window tests check our leaks in process.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    return environment;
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
    if (!framework)
        return {};
    return RoadLineColours(*framework, {"road/major", "road/mid"});
}

// Starts the viewer with the arguments; its window, or 0 when none came
// within a minute.
xcb_window_t StartViewer(QProcess& viewer, xcb_connection_t* connection, const QStringList& arguments) {
    viewer.setProcessEnvironment(ViewerEnvironment());
    viewer.setProcessChannelMode(QProcess::ForwardedChannels);
    viewer.start(KViewer, arguments);
    if (!viewer.waitForStarted(10000))
        return 0;
    xcb_window_t window = 0;
    WaitUntil([&] { return (window = WindowOfProcess(connection, viewer.processId())) != 0; }, 60000);
    return window;
}

// Starts the viewer on the sample map, as scripts/run does.
xcb_window_t StartViewerOnTheSampleMap(QProcess& viewer, xcb_connection_t* connection) {
    return StartViewer(viewer, connection, QStringList{KSampleMap});
}

} // namespace

TEST(ViewerProgram, ShowsTheSampleMapsRoadsAndExitsWithZeroWhenClosed) {
    xcb_connection_t* connection = Connection();
    ASSERT_NE(connection, nullptr);
    const std::set<uint32_t> roadColours = MainRoadColours();
    ASSERT_FALSE(roadColours.empty());

    QProcess viewer;
    const xcb_window_t window = StartViewerOnTheSampleMap(viewer, connection);
    ASSERT_NE(window, 0u) << "no window within a minute";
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

// As a person finds a street: Ctrl+F in the viewer, the name typed, the list
// awaited, Return; the street then shows in the colour of layer "found".
TEST(ViewerProgram, CtrlFTypingAndReturnShowTheStreetInTheFoundColour) {
    xcb_connection_t* connection = Connection();
    ASSERT_NE(connection, nullptr);
    // The strong outline of layer "found" in the standard style sheet; the
    // tolerance takes in the blending of the outline's anti-aliased pixels
    // with what lies under them, but no colour of the map itself.
    const QRgb foundColour = qRgb(0xE4, 0x00, 0x7C);
    const int tolerance = 40;

    QProcess viewer;
    const xcb_window_t window = StartViewerOnTheSampleMap(viewer, connection);
    ASSERT_NE(window, 0u) << "no window within a minute";
    // Drawn once, the map shows no "found" colour of its own.
    Settle(3000);
    EXPECT_LT(PixelsNear(CaptureWindow(window), foundColour, tolerance), 20u);

    FocusWindow(connection, window);
    Settle(500);
    ASSERT_TRUE(StrikeKey(connection, window, 'f', XCB_MOD_MASK_CONTROL));
    xcb_window_t dialog = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (xcb_window_t shown : WindowsOfProcess(connection, viewer.processId())) {
                if (shown != window)
                    dialog = shown;
            }
            return dialog != 0;
        },
        30000))
        << "no find dialog";
    FocusWindow(connection, dialog);
    Settle(500);
    // The list, right of the options and under the find text, is empty so far.
    const QRectF listArea(0.32, 0.13, 0.65, 0.82);
    // A loaded machine may map the dialog before it paints it, and an unpainted
    // window reads dark all over: wait for the empty list's light background.
    size_t emptyList = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            emptyList = DarkPixels(CaptureWindow(dialog), listArea);
            return emptyList < 100;
        },
        30000))
        << emptyList << " dark pixels in the empty list";
    ASSERT_TRUE(TypeLetters(connection, dialog, "Kungsg"));
    // A find on a busy machine can run out of its half second with nothing
    // found; a person then types the last letter again.
    bool listed = false;
    for (int attempt = 0; attempt < 5 && !listed; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(StrikeKey(connection, dialog, KBackSpace, 0) && TypeLetters(connection, dialog, "g"));
        }
        listed = WaitUntil([&] { return DarkPixels(CaptureWindow(dialog), listArea) > emptyList + 30; }, 6000);
    }
    if (!listed)
        CaptureWindow(dialog).save(ZC_BINARY_DIR "/find-dialog-without-names.png");
    EXPECT_TRUE(listed) << "the list shows no names";
    ASSERT_TRUE(StrikeKey(connection, dialog, KReturn, 0));

    size_t foundPixels = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            foundPixels = PixelsNear(CaptureWindow(window), foundColour, tolerance);
            return foundPixels > 200;
        },
        30000))
        << foundPixels << " pixels of the found colour";
    RecordProperty("foundPixels", int(foundPixels));
    if (HasFailure()) {
        CaptureWindow(window).save(ZC_BINARY_DIR "/viewer-after-find.png");
        // A dialog still open would keep the window from closing.
        viewer.kill();
        viewer.waitForFinished(10000);
        return;
    }

    SendClose(connection, window);
    ASSERT_TRUE(viewer.waitForFinished(60000));
    EXPECT_EQ(viewer.exitCode(), 0);
}

// The viewer started bare after a run on the sample map shows that map again
// with the same view: the view saved at the second close is the first's.
TEST(ViewerProgram, StartedBareAfterQuittingShowsTheSameMapAndView) {
    xcb_connection_t* connection = Connection();
    ASSERT_NE(connection, nullptr);
    QString savedViews[2];
    const QStringList argumentsOfRun[2] = {QStringList{KSampleMap}, QStringList{}};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "on the sample map" : "bare");
        QProcess viewer;
        const xcb_window_t window = StartViewer(viewer, connection, argumentsOfRun[run]);
        ASSERT_NE(window, 0u) << "no window within a minute";
        Settle(500);
        EXPECT_EQ(WindowsOfProcess(connection, viewer.processId()).size(), 1u) << "no welcome box";
        SendClose(connection, window);
        ASSERT_TRUE(viewer.waitForFinished(60000));
        EXPECT_EQ(viewer.exitCode(), 0);
        // The program wrote the file; a fresh settings object reads it again.
        QSettings settings;
        EXPECT_EQ(settings.value("mapWindows/size").toInt(), 1);
        EXPECT_EQ(settings.value("mapWindows/1/files/1/name").toString(), KSampleMap);
        savedViews[run] = settings.value("mapWindows/1/viewState").toString();
    }
    ASSERT_FALSE(savedViews[0].isEmpty());
    const ZandrivelCore::ViewState first = ZandrivelCore::ParseViewStateXml(savedViews[0].toStdString());
    ZandrivelCore::ViewState second = ZandrivelCore::ParseViewStateXml(savedViews[1].toStdString());
    // The centre goes through the map's projection and back: the last bits may differ.
    EXPECT_NEAR(second.centreLongitude, first.centreLongitude, 1e-9);
    EXPECT_NEAR(second.centreLatitude, first.centreLatitude, 1e-9);
    second.centreLongitude = first.centreLongitude;
    second.centreLatitude = first.centreLatitude;
    EXPECT_EQ(second, first) << savedViews[1].toStdString();
}
