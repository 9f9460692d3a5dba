// Map windows: opening maps, the view's set-up, and the menus and commands that act on it.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/route/RouteCoordSet.h"
#include "foundation/core/Result.h"
#include "foundation/core/SharedConstants.h"
#include "foundation/core/String.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontSpec.h"
#include "graphics/text/Typeface.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/instructions/NavigationState.h"
#include "rendering/notices/LegendNotice.h"
#include "rendering/notices/NoticeLegend.h"
#include "rendering/notices/NoticeManager.h"
#include "rendering/view/Map.h"
#include "support/EncipherTestSupport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QDial>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>

using namespace ShellTesting;
using ZandrivelCore::Result;

namespace {

// A failed open returns from this helper only, and the caller goes on without the file. The QFile
// closes as it goes out of scope, so the bytes are written out when the function returns.
void PutFile(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// A copy of the map bitmap as the engine draws it now.
std::vector<uint8_t> DrawnBytes(ZandrivelCore::Framework& framework) {
    uint32_t code = Result::Success;
    const ZandrivelCore::Bitmap* bitmap = framework.GetMapBitmap(code);
    EXPECT_EQ(code, Result::Success);
    // The check above does not stop the test, so a missing bitmap gives an empty vector, which
    // callers can test for.
    if (!bitmap)
        return {};
    // A copy, so that one drawing can be held against a later one even if the engine draws into
    // the same bitmap again.
    return std::vector<uint8_t>(bitmap->Pixels(), bitmap->Pixels() + bitmap->StorageBytes());
}

} // namespace

TEST(MapWindows, MapArgumentsOpenOneWindowTheFirstItsMainMap) {
    QTemporaryDir folder;
    QString second = WriteRoadMap(folder, "second.zrm1", "Second");
    // The argument "-option" stands between the two maps to show that it is not taken for a map
    // name.
    MainWindow window(QStringList{KProgram, KSampleMap, "-option", second}, nullptr);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    ASSERT_EQ(MapWindows(window).size(), 1);
    EXPECT_EQ(window.ActiveMapView(), static_cast<MapChildWindow*>(MapWindows(window)[0])->View());
    // The names keep the order of the arguments, and the window title below comes from the first
    // map.
    EXPECT_EQ(window.ActiveMapView()->MapNames(), (QStringList{KSampleMap, second}));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(MenuBarTitles(window), (QStringList{"File", "Find", "View", "Route", "Style", "Help"}));
    EXPECT_EQ(MapWindows(window)[0]->windowTitle(), QString::fromUtf8("G\xC3\xB6teborg"));

    // Opening another map gives a second window; opening an open map again
    // raises its window instead of opening another.
    const QString third = WriteRoadMap(folder, "third.zrm1", "Third");
    window.OpenMapWindow(QStringList{third});
    ASSERT_TRUE(WaitUntil([&] { return MapWindows(window).size() == 2; }));
    window.OpenMapWindow(QStringList{KSampleMap});
    // The count is already 2 here, so waiting for it would end at once; the pause gives a wrongly
    // opened third window time to appear.
    Settle();
    EXPECT_EQ(MapWindows(window).size(), 2);
    // MapWindows lists in order of creation, so index 0 is still the sample map's window whichever
    // one is active.
    EXPECT_EQ(window.ActiveMapView(), static_cast<MapChildWindow*>(MapWindows(window)[0])->View());
}

TEST(MapWindows, MissingMapAmongThreeGivesOneBoxWithoutTheKey) {
    QTemporaryDir folder;
    QString third = WriteRoadMap(folder, "third.zrm1", "Third");
    ModalRecord welcome;
    // Started without a map, the window brings up a box of its own. The script is made first so
    // that it is there to answer it.
    ModalScript start({ReadAndPress(welcome)});
    MainWindow window(QStringList{KProgram}, nullptr);
    window.show();
    ASSERT_TRUE(start.Finished());

    ModalRecord error;
    ModalScript script({ReadAndPress(error)});
    // The map that cannot be opened stands in the middle, with a key after its comma, so the one
    // behind it shows that opening carries on.
    window.OpenMapWindow(QStringList{KSampleMap, "/nonexistent/folder/b.zrm1,s3cr3t-key", third});
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty()) << "one box only";
    EXPECT_EQ(error.title, "Zandrivel error");
    // The colon follows the file name directly, so neither the comma nor the key is part of the
    // message.
    EXPECT_TRUE(error.text.startsWith("cannot open map /nonexistent/folder/b.zrm1: ")) << error.text.toStdString();
    EXPECT_FALSE(error.text.contains("s3cr3t"));
    // The map window itself, not the active one: after the error box the X
    // server may hand the activation back late, or not while other windows
    // come and go.
    const auto mapWindows = MapWindows(window);
    ASSERT_EQ(mapWindows.size(), 1u);
    // The two good maps share the window in the order given, and the missing one leaves no entry.
    EXPECT_EQ(static_cast<MapChildWindow*>(mapWindows[0])->View()->MapNames(), (QStringList{KSampleMap, third}));
}

TEST(MapWindows, KeyAfterTheCommaOpensAnEncipheredMap) {
    QTemporaryDir folder;
    QString plainPath = WriteRoadMap(folder, "plain.zrm1", "Locked town");
    QFile plain(plainPath);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    // The enciphered file is made from the bytes of a plain map, so a successful opening must show
    // that map's name as the title.
    QByteArray plainBytes = plain.readAll();
    const std::string key = "s3cr3t-key-of-20-b";
    const QString locked = folder.filePath("locked.zrm1");
    PutFile(locked, ZandrivelCore::Testing::Encipher(std::vector<uint8_t>(plainBytes.begin(), plainBytes.end()), key,
                                                     ZandrivelCore::Testing::HeaderForm::Long, 3));
    ModalScript start({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    window.show();

    window.OpenMapWindow(QStringList{locked + "," + QString::fromStdString(key)});
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    EXPECT_EQ(window.ActiveMapView()->parentWidget()->windowTitle(), "Locked town");
    // The view's own list keeps the key with the name, although messages leave it out.
    EXPECT_EQ(window.ActiveMapView()->MapNames(), QStringList{locked + "," + QString::fromStdString(key)});

    ModalRecord error;
    ModalScript script({ReadAndPress(error)});
    window.OpenMapWindow(QStringList{locked + ",a-wrong-key-of-20-b"});
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(error.text.startsWith("cannot open map " + locked + ": ")) << error.text.toStdString();
    // "wrong" is part of the key given, so a message that said "wrong key" would fail here too.
    EXPECT_FALSE(error.text.contains("wrong")) << "the key never shows";
    // The failed opening leaves the window of the first, correctly opened map as the only one.
    EXPECT_EQ(MapWindows(window).size(), 1);
}

TEST(MapWindows, FirstMapMissingLeavesNoWindow) {
    ModalScript start({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    ModalRecord error;
    ModalScript script({ReadAndPress(error)});
    // Unlike a missing map further down the list, a missing first map means no window at all.
    window.OpenMapWindow(QStringList{"/nonexistent/a.zrm1,key"});
    EXPECT_TRUE(script.Finished());
    // Lets the event loop finish anything still pending before the windows are counted.
    Settle();
    EXPECT_TRUE(MapWindows(window).isEmpty());
    EXPECT_EQ(window.ActiveMapView(), nullptr);
    // Find, View, Route and Style are only there while a map window is, so two menus remain.
    EXPECT_EQ(MenuBarTitles(window), (QStringList{"File", "Help"}));
}

// Run twice: beside the test program, where the build puts every font, and by
// CTest's MapViewWithoutIconFont from a folder whose font/ lacks the icon font.
TEST(MapWindows, IconFontLoadsAndItsAbsenceOnlyShowsABox) {
    // The same test body serves both runs; the presence of the file decides which outcome is
    // expected.
    const bool iconFontBeside = QFile::exists(QCoreApplication::applicationDirPath() + "/font/MapkeyIcons.ttf");
    ModalRecord error;
    std::vector<ModalScript::Handler> handlers;
    // With the font present the script stays empty, so a box that does come up counts as
    // unexpected.
    if (!iconFontBeside)
        handlers.push_back(ReadAndPress(error));
    ModalScript script(handlers);
    MainWindow window(QStringList{KProgram, KSampleMap}, nullptr);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty()) << "no box but the one for a missing icon font";
    ZandrivelCore::Framework& framework = *window.ActiveMapView()->Framework();

    ZandrivelCore::FontSpec spec;
    spec.name = ZandrivelCore::String("Mapkey Icons");
    ZandrivelCore::Font::SetSize(spec, 32);
    ZandrivelCore::Font font = framework.MakeFont(spec);
    // U+E010, the pictogram "info": no text font has a glyph there.
    std::shared_ptr<ZandrivelCore::CGlyph> glyph = font.GlyphFor(ZandrivelCore::GlyphKey{0xE010, font.Typeface()});
    if (iconFontBeside) {
        ASSERT_NE(glyph, nullptr);
        // The glyph's own typeface is checked because a glyph alone would not tell which font it
        // came from. The font is asked for as "Mapkey Icons" and reports its full name.
        EXPECT_EQ(glyph->Typeface()->Spec().name.ToUtf8(), "Mapkey Icons Regular");
    } else {
        EXPECT_EQ(glyph, nullptr);
        EXPECT_EQ(error.title, "Zandrivel error");
        EXPECT_TRUE(error.text.startsWith("unable to load font MapkeyIcons.ttf: ")) << error.text.toStdString();
    }
    // From here on both runs expect the same: the map opens with its title and is drawn with or
    // without the icon font.
    EXPECT_EQ(window.ActiveMapView()->parentWidget()->windowTitle(), QString::fromUtf8("G\xC3\xB6teborg"));
    EXPECT_FALSE(DrawnBytes(framework).empty()) << "the map is drawn all the same";
}

TEST(MapWindows, RememberedOptionsAreAppliedAndShownInTheMenus) {
    ModalScript start({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    window.show();
    // The options go in with the opening call and are then looked for in three places: the view's
    // own options, the dial and the menu's check marks.
    MapViewOptions options;
    options.metricUnits = false;
    options.nightMode = true;
    options.debugLayers = true;
    options.fixedLabels = true;
    options.drawRotator = false;
    window.OpenMapWindow(QStringList{KSampleMap}, {}, {}, options);
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    MapForm& view = *window.ActiveMapView();
    // Compares the whole set, so an option left at its default here must not have changed either.
    EXPECT_EQ(view.Options(), options);
    EXPECT_FALSE(view.findChild<QDial*>("dial")->isVisible()) << "no rotator hides the dial from the start";
    EXPECT_FALSE(Action(window, "actionMetric_Units")->isChecked());
    EXPECT_TRUE(Action(window, "actionNight_Mode")->isChecked());
    EXPECT_TRUE(Action(window, "actionEnable_debug_layers")->isChecked());
    EXPECT_TRUE(Action(window, "actionFixed_Labels")->isChecked());
    EXPECT_FALSE(Action(window, "actionRotator")->isChecked());
    EXPECT_DOUBLE_EQ(view.Framework()->LabelUpdateFrequency(), 10);
}

TEST(SplitMapName, FileNameAndKey) {
    struct Case {
        const char* name;
        QString mapName;
        std::string file, key;
    };
    // Only the first comma separates: "a.zrm1,k,e,y" gives the file "a.zrm1" and the key "k,e,y".
    // Keys are compared as UTF-8 bytes, so the one letter of the last row is two bytes long.
    const Case cases[] = {
        {"no comma", "a/b.zrm1", "a/b.zrm1", ""},
        {"key", "a/b.zrm1,k3y", "a/b.zrm1", "k3y"},
        {"trailing comma", "a/b.zrm1,", "a/b.zrm1", ""},
        {"first comma splits", "a.zrm1,k,e,y", "a.zrm1", "k,e,y"},
        {"key in UTF-8", QString::fromUtf8("m.zrm1,\xC3\xB6"), "m.zrm1", "\xC3\xB6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZandrivelCore::FrameworkParam param;
        // A key left from before must be replaced even when the name has none; the first row would
        // otherwise still find "old".
        param.mapKey = "old";
        SplitMapName(c.mapName, param);
        EXPECT_EQ(param.mapFileName.ToUtf8(), c.file);
        EXPECT_EQ(param.mapKey, c.key);
    }
}

TEST_F(SampleMapWindow, DefaultOptionsShowTheDialAndHideTheSlider) {
    EXPECT_TRUE(m_view->findChild<QDial*>("dial")->isVisible());
    EXPECT_FALSE(m_view->findChild<QSlider*>("perspective_slider")->isVisible());
    // A view opened without options must equal a default-made set, so changing a default there
    // changes what this test expects of the view.
    EXPECT_EQ(m_view->Options(), MapViewOptions{});
    EXPECT_EQ(m_view->focusPolicy(), Qt::WheelFocus);
    EXPECT_EQ(m_view->parentWidget()->windowTitle(), QString::fromUtf8("G\xC3\xB6teborg"));
    // The minimum size belongs to the map window around the view, not to the view itself.
    EXPECT_EQ(m_view->parentWidget()->minimumSize(), QSize(250, 150));
}

TEST_F(SampleMapWindow, HistoricCountiesAreStyledButDisabled) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    // The layer is looked for as literal text, single quotes included, so a sheet written with
    // other quotes would not match.
    EXPECT_NE(framework.StyleSheetText(1).find("<layer name='county/historic'>"), std::string::npos);
    EXPECT_FALSE(framework.LayerIsEnabled(ZandrivelCore::String("county/historic")));
    // The counterpart: without it, a LayerIsEnabled that answered false to every name would pass
    // the line above.
    EXPECT_TRUE(framework.LayerIsEnabled(ZandrivelCore::String("road/major")));
}

TEST_F(SampleMapWindow, StandardStyleSheetCompilesAndDrawsRoads) {
    std::vector<uint8_t> bytes = DrawnBytes(*m_view->Framework());
    ASSERT_FALSE(bytes.empty());
    // The first pixel stands for the background, and each later pixel of four bytes is compared
    // with it.
    const uint8_t first[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    size_t differing = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        differing += std::memcmp(&bytes[i], first, 4) != 0;
    // The limit is one percent of the pixels: a bitmap of 640 by 480 has 1228800 bytes, which
    // gives 3072.
    EXPECT_GT(differing, bytes.size() / 4 / 100) << "more than the background";
}

TEST_F(SampleMapWindow, ViewUpdateMenusIsIdempotent) {
    QStringList titles = MenuBarTitles(*m_window);
    EXPECT_EQ(titles, (QStringList{"File", "Find", "View", "Route", "Style", "Help"}));
    // Called twice in a row, as menus added by one call would show up as doubles after the next.
    m_window->UpdateMenus();
    m_window->UpdateMenus();
    EXPECT_EQ(MenuBarTitles(*m_window), titles);
    QStringList file;
    // Hidden entries and separators are skipped, so the list holds what a user can read.
    for (QAction* action : m_window->findChild<QMenu*>("menuFile")->actions()) {
        if (action->isVisible() && !action->isSeparator())
            file << action->text();
    }
    // Only the first ten entries are compared; further ones may follow without failing the test.
    EXPECT_EQ(file.mid(0, 10),
              (QStringList{"Open...", "Open Online Map...", "Open in Current Map...", "Quit", "Print...",
                           "Print Preview...", "Save Image as PNG file...", "Save Added Data as ZRMS file...",
                           "Import Data from ZRMS file...", "Import Data from GPX file..."}));
}

TEST_F(SampleMapWindow, RouteMenuShowsTheSixProfilesBetweenSeparatorsOnce) {
    // Separators are written as "-", so a missing, doubled or misplaced one changes the list as
    // well.
    auto entries = [this] {
        QStringList texts;
        for (QAction* action : m_window->findChild<QMenu*>("menuRoute")->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    const QStringList expected{"Reverse Route",
                               "Delete Route",
                               "Delete Pushpins",
                               "-",
                               "Drive",
                               "Cycle",
                               "Walk",
                               "Hike",
                               "Ski",
                               "Custom Route Profile",
                               "-",
                               "View Route Instructions...",
                               "Save Route Instructions...",
                               "Save Route...",
                               "Save Route as GPX...",
                               "Load Route...",
                               "Edit Custom Route Profile...",
                               "Save Custom Route Profile...",
                               "Load Custom Route Profile...",
                               "Simulate Routing",
                               "Show Height Profile",
                               "Turn-expanded Router"};
    EXPECT_EQ(entries(), expected);
    // The rebuild must take out the old profile entries before adding the new ones, or the six
    // would appear twice.
    m_window->RebuildRouteProfileMenu();
    m_window->UpdateMenus();
    EXPECT_EQ(entries(), expected) << "rebuilt, not added again";
    // Index 4 is "Drive": three commands and a separator come before it. It is looked up after the
    // rebuild, which may have replaced the actions.
    QAction* drive = m_window->findChild<QMenu*>("menuRoute")->actions()[4];
    EXPECT_TRUE(drive->isChecked());
    EXPECT_TRUE(drive->isEnabled());
    QAction* turnExpanded = Action(*m_window, "actionTurn_expanded_router");
    EXPECT_FALSE(turnExpanded->isChecked()) << "the view routes with the default router";
    EXPECT_FALSE(turnExpanded->isEnabled()) << "the turn-expanded router comes with its own version";
}

TEST_F(SampleMapWindow, NightModeAndMonochromeExcludeEachOther) {
    QAction* night = Action(*m_window, "actionNight_Mode");
    QAction* mono = Action(*m_window, "actionMonochrome");
    // The test takes it that the sample window starts with both modes off.
    mono->trigger();
    EXPECT_TRUE(m_view->Monochrome());
    EXPECT_TRUE(mono->isChecked());
    night->trigger();
    EXPECT_TRUE(m_view->NightMode());
    EXPECT_FALSE(m_view->Monochrome());
    EXPECT_FALSE(mono->isChecked()) << "night mode clears monochrome";
    // The same exclusion the other way round: monochrome now has to clear night mode, in the view
    // and in the menu.
    mono->trigger();
    EXPECT_TRUE(m_view->Monochrome());
    EXPECT_FALSE(night->isChecked()) << "and back";
    EXPECT_FALSE(m_view->NightMode());
    // Switching monochrome off returns to plain colours and does not bring back the night mode it
    // replaced.
    mono->trigger();
    EXPECT_FALSE(m_view->Monochrome());
    EXPECT_FALSE(m_view->NightMode());
}

TEST_F(SampleMapWindow, NorthUpOnlyWhenRotated) {
    QAction* northUp = Action(*m_window, "actionNorth_Up");
    EXPECT_FALSE(northUp->isEnabled());
    m_view->SetRotation(30);
    EXPECT_DOUBLE_EQ(m_view->Framework()->Rotation(), 30);
    // The dial counts in hundredths of a degree, so 30 degrees is 3000.
    EXPECT_EQ(m_view->findChild<QDial*>("dial")->value(), 3000);
    EXPECT_TRUE(northUp->isEnabled());
    northUp->trigger();
    EXPECT_DOUBLE_EQ(m_view->Framework()->Rotation(), 0);
    EXPECT_EQ(m_view->findChild<QDial*>("dial")->value(), 0);
    // The command disables itself through its own effect, since the rotation is 0 again.
    EXPECT_FALSE(northUp->isEnabled());
}

TEST_F(SampleMapWindow, RotationPast180KeepsItsAngleOnTheDial) {
    // The engine reports 0 to 360 degrees and the dial holds -180 to 180: the
    // dial used to clamp 270 to 180, and its change turned the map there.
    struct Case {
        const char* name;
        double degrees;
        int dial;
    };
    // Angles above 180 have 360 taken off before the change to hundredths: 270 becomes -90 and so
    // -9000, and 181 becomes -179 and so -17900. Exactly 180 stays positive.
    const Case cases[] = {
        {"three quarters", 270, -9000},
        {"just past half", 181, -17900},
        {"half", 180, 18000},
        {"negative", -30, -3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_view->SetRotation(c.degrees);
        EXPECT_EQ(m_view->findChild<QDial*>("dial")->value(), c.dial);
        // Compares modulo a full turn, as the engine may report -30 as 330: the difference of 360
        // leaves a remainder of 0.
        EXPECT_NEAR(std::remainder(m_view->Framework()->Rotation() - c.degrees, 360.0), 0, 1e-9);
    }
}

TEST_F(SampleMapWindow, ViewTogglesReachTheView) {
    struct Case {
        const char* action;
        std::function<bool()> state;
    };
    // Pairs each menu action with a reading from the view or its engine, so the check does not
    // rest on the menu's own check mark.
    const Case cases[] = {
        {"actionRotator", [this] { return m_view->DrawRotator(); }},
        {"actionEnable_debug_layers", [this] { return m_view->DebugLayers(); }},
        {"actionPerspective_View", [this] { return m_view->Perspective(); }},
        {"actionMetric_Units", [this] { return m_view->Framework()->MetricUnits(); }},
        {"action3D_Buildings", [this] { return m_view->Draw3DBuildings(); }},
        {"actionFixed_Labels", [this] { return m_view->FixedLabels(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        QAction* action = Action(*m_window, c.action);
        // Starting from whatever state is found keeps the rows free of assumed defaults, and the
        // second trigger restores it for the rows and checks that follow.
        bool before = c.state();
        EXPECT_EQ(action->isChecked(), before);
        action->trigger();
        EXPECT_EQ(c.state(), !before);
        action->trigger();
        EXPECT_EQ(c.state(), before);
    }
    // The loop has left everything as it was at the start, with the slider hidden and the dial
    // shown, so one trigger each must reverse them.
    Action(*m_window, "actionPerspective_View")->trigger();
    EXPECT_TRUE(m_view->findChild<QSlider*>("perspective_slider")->isVisible());
    Action(*m_window, "actionRotator")->trigger();
    EXPECT_FALSE(m_view->findChild<QDial*>("dial")->isVisible());
}

TEST_F(SampleMapWindow, DebugLayersChangeTheDrawnMap) {
    std::vector<uint8_t> plain = DrawnBytes(*m_view->Framework());
    Action(*m_window, "actionEnable_debug_layers")->trigger();
    std::vector<uint8_t> debug = DrawnBytes(*m_view->Framework());
    EXPECT_NE(plain, debug);
    Action(*m_window, "actionEnable_debug_layers")->trigger();
    // Compared byte for byte, so drawing the same state twice has to give identical bitmaps.
    EXPECT_EQ(DrawnBytes(*m_view->Framework()), plain);
}

TEST_F(SampleMapWindow, UseCustomStyleSheetCopiesSheetZeroAndOffRestoresIt) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    // Both the text and the drawing of the map's own sheet are kept, to prove at the end that it
    // comes back in full.
    std::string own = framework.StyleSheetText(0);
    std::vector<uint8_t> drawn = DrawnBytes(framework);
    // The copy below is expected only because there is no custom sheet yet.
    ASSERT_TRUE(m_window->CustomStyleSheet().empty());
    QAction* use = Action(*m_window, "actionUse_Custom_Style_Sheet");
    use->trigger();
    EXPECT_TRUE(m_view->UsesCustomStyleSheet());
    EXPECT_EQ(m_window->CustomStyleSheet(), own) << "the custom sheet starts as a copy";
    EXPECT_EQ(DrawnBytes(framework), drawn) << "so the map looks the same";
    // Choosing and reloading concern the map's own sheet, so both are off while the custom one is
    // in use.
    EXPECT_FALSE(Action(*m_window, "actionChoose_Style_Sheet")->isEnabled());
    EXPECT_FALSE(Action(*m_window, "actionReload_Style_Sheet")->isEnabled());

    // A sheet with nothing but wide red roads cannot draw the same map, so the change must show in
    // the pixels.
    const std::string red = "<ZandrivelStyleSheet><layer name='road'><line width='20' fill='red'/></layer>"
                            "</ZandrivelStyleSheet>";
    // Replaces sheet 0 in the engine, and the window must take the text over as its custom sheet,
    // as the check after switching off shows.
    m_view->ApplyStyleSheet(red);
    EXPECT_EQ(framework.StyleSheetText(0), red);
    EXPECT_NE(DrawnBytes(framework), drawn);

    // Switching off puts the earlier sheet back into the engine, while the window holds on to the
    // edited one.
    use->trigger();
    EXPECT_FALSE(m_view->UsesCustomStyleSheet());
    EXPECT_EQ(framework.StyleSheetText(0), own);
    EXPECT_EQ(DrawnBytes(framework), drawn);
    EXPECT_EQ(m_window->CustomStyleSheet(), red) << "the custom sheet is kept";
    EXPECT_TRUE(Action(*m_window, "actionChoose_Style_Sheet")->isEnabled());
}

TEST(MapWindows, AboutBoxDescribesTheMapAsText) {
    QTemporaryDir folder;
    // The name carries a tag and an ampersand, which the box would treat as markup if they were
    // inserted unescaped.
    QString path = WriteRoadMap(folder, "named.zrm1", "Town <b>bold</b> & co");
    ModalScript start({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    window.show();
    window.OpenMapWindow(QStringList{path});
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    std::optional<ZandrivelCore::MapMetaData> data = window.ActiveMapView()->Framework()->MapMetaData(0);
    ASSERT_TRUE(data.has_value());

    ModalRecord about;
    ModalScript script({ReadAndPress(about)});
    Action(window, "actionAbout_Zandrivel_Maps")->trigger();
    EXPECT_TRUE(script.Finished());
    char version[128];
    // The version numbers come from the opened map's data, so the expected text follows the map
    // writer when its versions change.
    std::snprintf(version, sizeof version, " created by Zandrivel %d.%d.%d<br/>ZRM1 version %d.%d",
                  data->creatorVersionMajor, data->creatorVersionMinor, int(data->creatorBuild), data->fileVersionMajor,
                  data->fileVersionMinor);
    // The expected name is the escaped one: "<b>" becomes "&lt;b&gt;" and "&" becomes "&amp;". The
    // extent is the default that WriteRoadMap gives, and there is no route table because no
    // further tables were passed.
    QString expected = "<br/><br/>Map Town &lt;b&gt;bold&lt;/b&gt; &amp; co (Free for tests)" + QString(version) +
                       ".<br/>Projection: " + QString::fromStdString(data->projectionName).toHtmlEscaped() +
                       ".<br/>Extent in degrees: 5, 57, 7, 58.5.<br/>Route table: none.";
    // Only the end is compared, so the text about the program before it can change freely.
    EXPECT_TRUE(about.text.endsWith(expected)) << about.text.toStdString() << "\n" << expected.toStdString();
    EXPECT_FALSE(about.text.contains("<b>bold")) << "the map's name is text, not markup";
}

TEST_F(SampleMapWindow, AboutBoxCreditsTheSampleMapsSourceAfterItsName) {
    // The credit the Open Database License asks for, as the sample map carries it.
    ModalRecord about;
    ModalScript script({ReadAndPress(about)});
    Action(*m_window, "actionAbout_Zandrivel_Maps")->trigger();
    EXPECT_TRUE(script.Finished());
    // The credit stands in brackets straight after the name, the place where the small test maps
    // have "Free for tests".
    EXPECT_TRUE(about.text.contains(QString::fromUtf8("<br/><br/>Map Göteborg (© OpenStreetMap contributors, ODbL)")))
        << about.text.toStdString();
}

TEST(MapWindows, MapOverlapsGridAreaByTheExtentInDegrees) {
    struct Case {
        const char* name;
        double west, south, east, north;
        bool overlaps;
    };
    // Sharing an edge is not overlapping: an extent that starts at 4 degrees east only touches the
    // area, while one from 3 reaches into it. The values are all exact in units of 2^-21 degree,
    // so the touching rows do not hang on rounding.
    const Case cases[] = {
        {"east of the area", 5, 57, 7, 58.5, false},
        {"across its east edge", 3, 57, 7, 58.5, true},
        {"touching its east edge only", 4, 57, 7, 58.5, false},
        {"inside it", -3, 51, -1, 53, true},
        {"west of it", -14, 51, -11, 53, false},
        {"touching its north edge only", -3, 62, -1, 64, false},
        {"across its south-west corner", -12, 47, -9, 50, true},
    };
    QTemporaryDir folder;
    ModalScript start({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    window.show();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a file name of its own, since opening a map that is already open only
        // raises its window. The road and the extent in map units stay the same, so the answer can
        // only follow from the degrees.
        QString path = WriteRoadMap(folder, QString("map%1.zrm1").arg(index++).toUtf8().constData(), "Town",
                                    DegreeExtent(c.west, c.south, c.east, c.north));
        window.OpenMapWindow(QStringList{path});
        // The windows of earlier rows stay open, so waiting for just any active view could pick up
        // the previous map. The null test comes first because there is no view before the first
        // row.
        ASSERT_TRUE(WaitUntil([&] {
            MapForm* view = window.ActiveMapView();
            return view && view->MapNames() == QStringList{path};
        }));
        EXPECT_EQ(window.ActiveMapView()->MapOverlapsGridArea(), c.overlaps);
    }
}

namespace {

// The legend notices installed on the view's map, by the kind's slot.
std::vector<std::shared_ptr<ZandrivelCore::MNoticeLegend>> LegendNoticesOf(MapForm& view) {
    // The notices are returned as shared pointers, which keeps them alive after the view has
    // dropped them.
    std::vector<std::shared_ptr<ZandrivelCore::MNoticeLegend>> legends;
    view.Framework()->Map()->NoticeManager()->ForEach([&](ZandrivelCore::CNotice& notice) {
        // The manager holds notices of other kinds too; the cast gives null for those and they are
        // passed over.
        if (auto* legend = dynamic_cast<ZandrivelCore::CLegendNotice*>(&notice))
            legends.push_back(legend->Legend());
    });
    return legends;
}

// Pixels of the top-right corner of the view that differ between the two captures.
int LegendCornerDifference(const QImage& a, const QImage& b) {
    // Looks at 200 by 60 pixels at most, less in a smaller view. The bounds come from the first
    // image, so the second must be at least as large.
    int differing = 0;
    for (int y = 0; y < std::min(a.height(), 60); ++y)
        for (int x = std::max(0, a.width() - 200); x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

} // namespace

TEST_F(SampleMapWindow, LegendCommandsInstallAndShowTheNotices) {
    // A fixed size keeps all captures of this test comparable pixel by pixel.
    ResizeViewTo(QSize(640, 480));
    QAction* scale = Action(*m_window, "actionScale");
    QAction* legend = Action(*m_window, "actionLegend");
    QAction* profile = Action(*m_window, "actionHeight_Profile");
    ASSERT_TRUE(scale->isEnabled() && legend->isEnabled() && profile->isEnabled());
    // The notices may be on or off at the start, so each is switched off only if checked;
    // triggering blindly could switch one on.
    if (scale->isChecked())
        scale->trigger();
    if (legend->isChecked())
        legend->trigger();
    Settle();
    // The reference for the comparisons that follow, taken with neither scale nor legend on
    // screen.
    const QImage bare = CaptureFromScreen(*m_view);

    scale->trigger();
    EXPECT_EQ(m_view->LegendFlags(), 11);
    Settle();
    EXPECT_GT(LegendCornerDifference(bare, CaptureFromScreen(*m_view)), 200) << "scale shown top right";

    // The scale goes off before the legend comes on, so the difference found next is the legend's
    // alone.
    scale->trigger();
    legend->trigger();
    EXPECT_EQ(m_view->LegendFlags(), 7);
    Settle();
    EXPECT_GT(LegendCornerDifference(bare, CaptureFromScreen(*m_view)), 200) << "legend shown top right";
    legend->trigger();
    Settle();
    // A few stray pixels are allowed, far fewer than the 200 that count as something shown.
    EXPECT_LT(LegendCornerDifference(bare, CaptureFromScreen(*m_view)), 20) << "both off hide it";

    // Brings the profile to a known off state, so that the trigger after it surely switches it on.
    if (profile->isChecked())
        profile->trigger();
    profile->trigger();
    EXPECT_TRUE(m_view->ShowHeightProfile());
    EXPECT_EQ(m_view->TurnInstructionFlags(), 48);

    // Units and colour mode make the notices again.
    scale->trigger();
    // Holding these pointers keeps the old notices in memory, so a new notice cannot get the same
    // address and pass for the old one.
    const auto before = LegendNoticesOf(*m_view);
    ASSERT_EQ(before.size(), 2u);
    Action(*m_window, "actionMetric_Units")->trigger();
    const auto afterUnits = LegendNoticesOf(*m_view);
    ASSERT_EQ(afterUnits.size(), 2u);
    EXPECT_NE(afterUnits[0], before[0]);
    EXPECT_NE(afterUnits[1], before[1]);
    // Compared with the notices made by the change of units, not with the first ones, so the
    // colour mode must have made its own.
    Action(*m_window, "actionNight_Mode")->trigger();
    const auto afterNight = LegendNoticesOf(*m_view);
    ASSERT_EQ(afterNight.size(), 2u);
    EXPECT_NE(afterNight[0], afterUnits[0]);
}

namespace {

// The build has to define ZC_TERRAIN_MAP as a string literal, since QStringLiteral accepts nothing
// else.
const QString KLegendTerrainMap = QStringLiteral(ZC_TERRAIN_MAP);

// The box of the pixels that differ between the captures.
QRect LegendPanelDifference(const QImage& a, const QImage& b) {
    // Starts as a null rectangle, which a union ignores, so equal captures give an empty box. One
    // changed pixel far off widens the box, so nothing but the panel may change between the
    // captures.
    QRect box;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// Started as scripts/run starts it, the viewer shows the sample map with its
// terrain map in one window; with Simulate Routing, Show Height Profile and a
// route west of 12 degrees east driven along by simulated fixes, the panel
// stands top left, 15 mm and 4 mm in, 100 mm wide, taller than the 50 mm turn
// panel alone by the profile.
TEST(MapWindows, StartedWithItsTerrainMapTheViewerShowsTheProfilePanelTopLeft) {
    MainWindow window(QStringList{KProgram, KSampleMap, KLegendTerrainMap}, nullptr);
    window.resize(1100, 800);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    ASSERT_EQ(MapWindows(window).size(), 1);
    MapForm* view = window.ActiveMapView();
    EXPECT_EQ(view->MapNames(), (QStringList{KSampleMap, KLegendTerrainMap}));
    ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
    // This test does not use the fixture, so it has to leave the GPU path itself before pixels are
    // read.
    UseBitmapPath(*view);
    ZandrivelCore::Framework& framework = *view->Framework();

    // The car route through Vasaplatsen, Sodra Vagen and Nya Allen, and two
    // fixes on Parkgatan, where it runs north.
    const double corners[][2] = {{11.9707326, 57.6990142}, {11.9738215, 57.7024548}, {11.9777622, 57.7072234}};
    const ZandrivelCore::RouteCoordSet degrees = RouteCoordsInDegrees(corners);
    uint32_t code = 1;
    std::vector<RoutePointEntry> points;
    // The corners are given in degrees, but the view takes its route points in map coordinates, so
    // the engine converts them first.
    for (const auto& point : framework.RoutePointsToMap(degrees, code)) {
        RoutePointEntry entry;
        entry.x = point.Position.x;
        entry.y = point.Position.y;
        points.push_back(entry);
    }
    ASSERT_EQ(code, Result::Success);
    view->SetRoutePoints(points);
    view->CalculateAndDisplayRoute();
    // The calculation may go on while the event loop runs, so it gets up to 20 seconds, four times
    // the usual wait.
    ASSERT_TRUE(WaitUntil([&] { return view->HasRoute(); }, 20000));
    // Set once the route is there, so that displaying it cannot move the view afterwards. The
    // centre lies between the two fixes, which must fall inside the view.
    ASSERT_EQ(framework.SetViewCentre({11.9786, 57.7053}, ZandrivelCore::CoordType::Degrees), Result::Success);
    ASSERT_EQ(framework.SetScaleDenominator(5000), Result::Success);

    QAction* simulate = Action(window, "actionSimulate_Routing");
    QAction* profile = Action(window, "actionHeight_Profile");
    // Both must start off, or the triggers below would switch them off instead of on.
    ASSERT_FALSE(simulate->isChecked());
    ASSERT_FALSE(profile->isChecked());
    simulate->trigger();
    profile->trigger();
    ASSERT_EQ(view->TurnInstructionFlags(), 48);
    const auto legends = LegendNoticesOf(*view);
    ASSERT_FALSE(legends.empty());
    // The panel is specified in millimetres, so the expected pixels come from the legend's own
    // conversion and follow the screen's resolution.
    const int32_t hundredMillimetres = legends.front()->ToPixels(100, "mm");
    const int32_t left = legends.front()->ToPixels(15, "mm");
    const int32_t top = legends.front()->ToPixels(4, "mm");
    const int32_t profileLeast = legends.front()->ToPixels(12, "pt");
    // The second fix lies north of the first, from 57.7048 to 57.7057 degrees, which gives the
    // navigation a direction of travel along the route.
    for (const ZandrivelCore::Point2<double> fix : {ZandrivelCore::Point2<double>(11.978595656, 57.704843460),
                                                    ZandrivelCore::Point2<double>(11.978571935, 57.705741258)}) {
        // Converted inside the loop, against the view as the fix before has left it; pixels worked
        // out beforehand would be off if the map had moved.
        const ZandrivelCore::Point2<double> pixel = framework.ConvertPointNoError(
            fix, ZandrivelCore::CoordType::Degrees, ZandrivelCore::CoordType::DisplayPixels);
        view->SimulateNavigationFix(QPoint(int(std::lround(pixel.x)), int(std::lround(pixel.y))));
    }
    // The panels measured below belong to this state, so without it the captures would have
    // nothing to compare.
    ASSERT_EQ(framework.NavigationState(), ZandrivelCore::NavigationState::Turn);
    Settle();
    const QImage withProfile = CaptureFromScreen(*view);
    // The parts are switched off one after another, profile first, so the three captures share one
    // map position and differ only in the panel.
    profile->trigger();
    ASSERT_EQ(view->TurnInstructionFlags(), 32);
    Settle();
    const QImage turnsOnly = CaptureFromScreen(*view);
    simulate->trigger();
    ASSERT_FALSE(simulate->isChecked());
    Settle();
    // Taken last, with simulation off, and used as the background against which both panels are
    // measured.
    const QImage bare = CaptureFromScreen(*view);

    const QRect panel = LegendPanelDifference(bare, withProfile);
    const QRect turnPanel = LegendPanelDifference(bare, turnsOnly);
    // The frame's rounded, antialiased corners may leave a pixel of the edge unchanged.
    EXPECT_NEAR(panel.left(), left, 2);
    EXPECT_NEAR(panel.top(), top, 2);
    EXPECT_NEAR(panel.width(), hundredMillimetres, 2);
    // Without the profile the panel is 50 mm wide, half of the full one.
    EXPECT_NEAR(turnPanel.width(), hundredMillimetres / 2.0, 2);
    // The profile has to add more than 12 points of height, so a panel that merely grew wider
    // would fail.
    EXPECT_GT(panel.height(), turnPanel.height() + profileLeast) << "the profile line";
}
