/*
 * Opens the maps of one view in an engine framework, puts the user's options into it and carries
 * out the menu commands that change how the map looks or is routed. Construction opens the maps
 * first, because much of what follows acts on the framework; if that fails the pointer stays null,
 * which many methods check before acting. A typical setter records its flag, rebuilds the legend
 * or turn-instruction notice that depends on it, then asks for a repaint. Some flags live in
 * members and others only in the framework, so the queries and the options read back draw on both.
 */
#include "shell/MapForm.h"

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/Legend.h"
#include "api/legend/TurnAbbreviation.h"
#include "dialogs/RouteProfileDialog.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "gpu/server/MapRenderer.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/paint/Color.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/notices/NoticePosition.h"
#include "shell/ErrorBox.h"
#include "shell/MainWindow.h"
#include "ui_MapForm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>

using ZandrivelCore::CoordType;
using ZandrivelCore::Result;

namespace {

// Drawn in the view from the start, so a map naming historic counties shows
// them once the user enables the layer.
const char KHistoricCountyStyle[] =
    "<ZandrivelStyleSheet><layer name='county/historic'><shape border='grey+red' opacity='0.5' width='0.6pt'/>"
    "<scale max='1000000'><label case='upper' color='grey+red' font-size='8pt' font-weight='bold' "
    "letter-spacing='0.2em' opacity='0.5' position='horizontal' priority='-4' wrapWidth='20em'/></scale></layer>"
    "</ZandrivelStyleSheet>";
// Must stay the same as the layer name inside the style sheet above, or switching the layer would
// not touch the shapes and labels styled there.
const char KHistoricCountyLayer[] = "county/historic";
const char KDebugVariable[] = "DEBUG";
// The fonts a map view loads after the one its framework is made with; the
// icon font of the pushpin pictograms comes last.
const char* const KFurtherFonts[] = {"DejaVuSans-Bold.ttf",   "DejaVuSans-Oblique.ttf", "DejaVuSerif.ttf",
                                     "DejaVuSerif-Bold.ttf",  "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf",
                                     "DroidSansFallback.ttf", "MapkeyIcons.ttf"};
constexpr double KMinimumScaleDenominator = 1000;
// The area, in degrees, where grid references of the national grid can be given.
constexpr double KGridAreaMinLongitude = -10;
constexpr double KGridAreaMaxLongitude = 4;
constexpr double KGridAreaMinLatitude = 49;
constexpr double KGridAreaMaxLatitude = 62;
// Label placement is redone this many times a second while labels are fixed, else this.
constexpr double KFixedLabelUpdateFrequency = 10;
constexpr double KMovingLabelUpdateFrequency = 2;
// The condition below spells out the same layer name, so the two have to change together: one
// finds pushpins, the other limits what is deleted.
const char KPushpinLayer[] = "pushpin";
const char KPushpinCondition[] = "@layer=='pushpin'";
// The Route-menu entries of a map without built-in profiles: Drive, Cycle,
// Walk, Hike, Ski, then the custom profile.
constexpr uint64_t KCustomProfileIndex = 5;

// Maps a menu entry to its profile by position, so the table must keep the menu's order: 0 gives
// Car, 4 gives Ski. The bounds check keeps an index of 5 or more from reading past the table and
// yields Car; the custom entry, 5, is handled by SetRouteProfileIndex before it gets here.
ZandrivelCore::RouteProfileType ProfileTypeOfEntry(uint64_t index) {
    using Type = ZandrivelCore::RouteProfileType;
    constexpr Type KTypes[] = {Type::Car, Type::Cycle, Type::Walk, Type::Hike, Type::Ski};
    return index < std::size(KTypes) ? KTypes[index] : Type::Car;
}

// Rounds to the nearest whole pixel, with halves going away from zero: 333 at a ratio of 1.5 is
// 499.5 and gives 500, while 101 at 1.25 is 126.25 and gives 126.
int32_t RoundedProduct(double value, double ratio) { return static_cast<int32_t>(std::lround(value * ratio)); }

// The dial shows -180 to 180 degrees while the engine reports 0 to 360: an
// angle past 180 goes to the dial as the same turn the other way, else the
// dial would clamp it to 180 and its change would turn the map there.
int DialValueOf(double degrees) { return static_cast<int>(std::remainder(degrees, 360.0) * 100); }

} // namespace

// Only the first comma separates, so a key may itself contain commas: "a.map,k,1" gives the file
// "a.map" and the key "k,1". A file name with a comma in it therefore cannot be passed.
void SplitMapName(const QString& mapName, ZandrivelCore::FrameworkParam& param) {
    qsizetype comma = mapName.indexOf(u',');
    if (comma < 0) {
        param.mapFileName = ToEngineText(mapName);
        // The caller's param may already hold a key, which must not be carried over to a map named
        // without one.
        param.mapKey.clear();
        return;
    }
    param.mapFileName = ToEngineText(mapName.left(comma));
    param.mapKey = ToUtf8Text(mapName.mid(comma + 1));
}

MapForm::MapForm(QWidget* parent, MainWindow* mainWindow, const QStringList& mapNames, const MapViewOptions& options)
    : QOpenGLWidget(parent), m_form(std::make_unique<Ui::MapForm>()), m_mainWindow(mainWindow),
      m_mapImage(std::make_unique<QImage>()) {
    // Has to be set before the maps are opened, since OpenMaps gives the engine its view size
    // through DeviceSize, which multiplies by this ratio.
    m_devicePixelRatio = devicePixelRatioF();
    // The main map's name is kept even when opening it fails; OpenMaps adds only the further ones,
    // and each of those only once it has loaded.
    if (!mapNames.isEmpty())
        m_mapNames.append(mapNames.first());
    // Creates the dial and the tilt slider, which ApplyOptions and the last line of the
    // constructor use.
    m_form->setupUi(this);
    // Two unset entries stand for the start and the end, so the list has a first and a last point
    // from the beginning.
    m_routePoints.resize(2);
    // On this early return the options are not applied, so the flags keep their member defaults,
    // and the map image stays the empty one made in the initialiser list, which MapImage can still
    // refer to.
    if (mapNames.isEmpty() || !OpenMaps(mapNames))
        return;
    // Comes after OpenMaps because setters such as SetMetricUnits and SetNightMode return at once
    // without a framework, and their options would be lost.
    ApplyOptions(options);
    m_framework->SetViewLimits(KMinimumScaleDenominator, 0);
    for (const char* font : KFurtherFonts)
        LoadFont(font);
    setWindowTitle(FromEngineText(m_framework->MainDataSetName()));
    // The size leaves out the terminating zero that sizeof counts for a character array.
    m_framework->AppendStyleSheet(KHistoricCountyStyle, sizeof KHistoricCountyStyle - 1);
    m_framework->EnableLayer(ZandrivelCore::String(KHistoricCountyLayer), false);
    m_framework->SetFollowMode(0);
    // Done here as well as in the setters, because a setter returns early when the option equals
    // the member's default. With both options off, neither setter would have passed a state to the
    // framework. The same holds for the notices and the legend switch below.
    m_framework->EnableTurnInstructions(m_simulateRouting || m_showHeightProfile);
    CreateTurnInstructions();
    CreateLegend();
    m_framework->EnableLegend(m_drawLegend || m_drawScale);
    m_framework->SetAnimateTransitions(true);
    MakeMapImage(DeviceSize());
    m_form->perspective_slider->hide();
}

MapForm::~MapForm() {
    // A route still being calculated must find no view to report to.
    DetachRouteHandOver();
    // The renderer's buffers and textures belong to the view's context.
    m_frameTimer.stop();
    makeCurrent();
    m_mapRenderer.reset();
    doneCurrent();
    // The engine goes first: its worker threads stop before the view they
    // report to starts to go.
    m_framework.reset();
}

// Only the first map is essential: it creates the framework, and a failure there or in making the
// writable map ends with false and no framework. A further map that fails is reported and skipped,
// and the view opens without it.
bool MapForm::OpenMaps(const QStringList& mapNames) {
    ZandrivelCore::FrameworkParam param;
    SplitMapName(mapNames.first(), param);
    param.styleSheetFileName = m_mainWindow->StandardStyleSheetPath();
    param.fontFileName = m_mainWindow->FindFontFile(QStringLiteral("DejaVuSans.ttf"));
    // The engine's display is in device pixels, like the map image it fills.
    QSize deviceSize = DeviceSize();
    param.viewWidth = deviceSize.width();
    param.viewHeight = deviceSize.height();
    uint32_t code = Result::Success;
    m_framework = ZandrivelCore::Framework::New(param, code);
    if (!m_framework) {
        ShowMapError(param, code);
        return false;
    }
    code = m_framework->CreateWritableMap(ZandrivelCore::MapDataType::Memory, ZandrivelCore::String());
    if (code == Result::Success) {
        // Read straight after the writable map is created and before the loop below loads more
        // maps, so that the handle is the one of the new map.
        m_writableMapHandle = m_framework->LastMapHandle();
        code = m_framework->EditSetWritableMap(m_writableMapHandle);
    }
    if (code != Result::Success) {
        ShowMapError(param, code);
        // Without a writable map the view counts as not opened. Dropping the framework lets the
        // null checks elsewhere cover this case too.
        m_framework.reset();
        return false;
    }
    // Starts at 1 because the first name was already opened with the framework itself.
    for (qsizetype i = 1; i < mapNames.size(); ++i) {
        ZandrivelCore::FrameworkParam further;
        SplitMapName(mapNames[i], further);
        // An empty key is passed as a null pointer, so a map named without a key is not opened
        // with an empty text as its key.
        code = m_framework->LoadMap(further.mapFileName, further.mapKey.empty() ? nullptr : further.mapKey.c_str(),
                                    further.mapStreamKind);
        if (code == Result::Success)
            m_mapNames.append(mapNames[i]);
        else
            ShowMapError(further, code);
    }
    return true;
}

void MapForm::ShowMapError(const ZandrivelCore::FrameworkParam& param, uint32_t code) {
    // The file name alone: the key after the comma never shows.
    ShowError(m_mainWindow, "cannot open map " + param.mapFileName.ToUtf8(), code);
}

void MapForm::ApplyOptions(const MapViewOptions& options) {
    SetMetricUnits(options.metricUnits);
    // SetNightMode and SetMonochrome do not compare with the present value and rebuild the legend
    // on each call. Calling them only for true saves that work and leaves the new framework's own
    // state in place otherwise.
    if (options.nightMode)
        SetNightMode(true);
    if (options.monochrome)
        SetMonochrome(true);
    SetDebugLayers(options.debugLayers);
    SetFixedLabels(options.fixedLabels);
    SetDraw3DBuildings(options.draw3DBuildings);
    SetDrawLegend(options.drawLegend);
    SetDrawScale(options.drawScale);
    SetDrawRotator(options.drawRotator);
    SetDrawRange(options.drawRange);
    SetSimulateRouting(options.simulateRouting);
    SetShowHeightProfile(options.showHeightProfile);
}

// Gathers the flags from where each is kept: the framework for units, night mode, monochrome and
// 3D buildings, the members for the rest. Without a framework the units come back as metric and
// the other three framework flags as false.
MapViewOptions MapForm::Options() const {
    MapViewOptions options;
    options.metricUnits = m_framework ? m_framework->MetricUnits() : true;
    options.nightMode = NightMode();
    options.monochrome = Monochrome();
    options.debugLayers = m_debugLayers;
    options.fixedLabels = m_fixedLabels;
    options.draw3DBuildings = Draw3DBuildings();
    options.drawLegend = m_drawLegend;
    options.drawScale = m_drawScale;
    options.drawRotator = m_drawRotator;
    options.drawRange = m_drawRange;
    options.simulateRouting = m_simulateRouting;
    options.showHeightProfile = m_showHeightProfile;
    return options;
}

void MapForm::LoadFont(const std::string& fileName) {
    uint32_t code = m_framework->LoadFont(m_mainWindow->FindFontFile(FromUtf8Text(fileName)));
    // A missing font leaves the view usable: its texts fall back on the others.
    if (code != Result::Success)
        ShowError(m_mainWindow, "unable to load font " + fileName, code);
}

// Builds a new legend from the current flags and hands it to the framework, which takes ownership.
// Callers must update the flags first. If creation fails, the legend installed before and its
// recorded flags both stay.
void MapForm::CreateLegend() {
    if (!m_framework)
        return;
    // The legend adds 4 and the scale adds 8 to the constant 3: neither gives 3, the scale alone
    // 11, both 15. One object serves both, which is why either setter has to rebuild it.
    const int32_t flags = 3 | (m_drawLegend ? 4 : 0) | (m_drawScale ? 8 : 0);
    uint32_t code = Result::Success;
    std::unique_ptr<ZandrivelCore::Legend> legend = ZandrivelCore::Legend::Create(*m_framework, flags, code);
    if (!legend) {
        ShowError(m_mainWindow, "could not create Legend object", code);
        return;
    }
    m_legendFlags = flags;
    const ZandrivelCore::NoticePosition position(
        ZandrivelCore::NoticeAnchor::TopRight, 2.5, "in", ZandrivelCore::NoticePosition::KDefaultInset,
        ZandrivelCore::NoticePosition::KDefaultUnit, ZandrivelCore::NoticePosition::KDefaultInset,
        ZandrivelCore::NoticePosition::KDefaultUnit);
    m_framework->SetLegend(position, std::move(legend));
}

// Works like CreateLegend for the notice at the top left. It must run again whenever the height
// profile is switched, since that flag decides both the style flags and the notice's first length.
void MapForm::CreateTurnInstructions() {
    if (!m_framework)
        return;
    // Gives 32 without the height profile and 48 with it; the position below goes from 50 to 100
    // mm by the same flag.
    const int32_t flags = 32 | (m_showHeightProfile ? 16 : 0);
    uint32_t code = Result::Success;
    std::unique_ptr<ZandrivelCore::Legend> legend = ZandrivelCore::Legend::Create(*m_framework, flags, code);
    if (!legend) {
        ShowError(m_mainWindow, "error creating turn instructions", code);
        return;
    }
    legend->SetBackgroundColor(ZandrivelCore::Color(ZandrivelCore::String("#FFFC")));
    legend->SetSampleColor(0xFFAAAAAA);
    m_turnInstructionFlags = flags;
    const ZandrivelCore::NoticePosition position(ZandrivelCore::NoticeAnchor::TopLeft, m_showHeightProfile ? 100 : 50,
                                                 "mm", 15, "mm", 4, "mm");
    m_framework->SetTurnInstructions(position, std::move(legend), ZandrivelCore::TurnAbbreviation::Full);
}

QSize MapForm::DeviceSize() const {
    return QSize(RoundedProduct(width(), m_devicePixelRatio), RoundedProduct(height(), m_devicePixelRatio));
}

// Replaces the image rather than resizing it, so nothing of the old picture is kept. QImage does
// not initialise the pixels of an image made this way, so it has to be filled before it is shown.
void MapForm::MakeMapImage(QSize deviceSize) {
    auto image = std::make_unique<QImage>(deviceSize, QImage::Format_ARGB32_Premultiplied);
    // Tells Qt that the pixels are device pixels: at a ratio of 1.5 an image 1200 pixels wide is
    // painted 800 widget units wide. Without it the map would be drawn enlarged.
    image->setDevicePixelRatio(m_devicePixelRatio);
    m_mapImage = std::move(image);
}

// -- View flags --

void MapForm::SetDrawLegend(bool on) {
    if (on == m_drawLegend)
        return;
    m_drawLegend = on;
    CreateLegend();
    // Legend and scale share one notice, so it stays enabled while either is wanted: switching the
    // legend off with the scale still on changes the flags from 15 to 11 and keeps the notice.
    if (m_framework)
        m_framework->EnableLegend(m_drawLegend || m_drawScale);
    update();
}

void MapForm::SetDrawScale(bool on) {
    if (on == m_drawScale)
        return;
    m_drawScale = on;
    CreateLegend();
    if (m_framework)
        m_framework->EnableLegend(m_drawLegend || m_drawScale);
    update();
}

void MapForm::SetDrawRotator(bool on) {
    if (on == m_drawRotator)
        return;
    m_drawRotator = on;
    // The dial is a widget of the form, not something the engine draws, so this works without a
    // framework too.
    m_form->dial->setVisible(on);
    update();
}

void MapForm::SetDrawRange(bool on) {
    if (on == m_drawRange)
        return;
    m_drawRange = on;
    UpdateRange();
}

void MapForm::SetDebugLayers(bool on) {
    if (on == m_debugLayers)
        return;
    // Stored before the framework check, so the flag is remembered, and reported by Options, even
    // when there is no engine to apply it to.
    m_debugLayers = on;
    if (!m_framework)
        return;
    m_framework->SetStyleSheetVariable(ZandrivelCore::String(KDebugVariable), ZandrivelCore::String(on ? "1" : ""));
    update();
}

void MapForm::SetFixedLabels(bool on) {
    if (on == m_fixedLabels)
        return;
    m_fixedLabels = on;
    if (!m_framework)
        return;
    m_framework->SetFixedLabels(on);
    m_framework->SetLabelUpdateFrequency(on ? KFixedLabelUpdateFrequency : KMovingLabelUpdateFrequency);
    update();
}

// This flag has no member of its own. The framework holds it, so without one the call is dropped
// and the query answers false.
void MapForm::SetDraw3DBuildings(bool on) {
    if (!m_framework || on == m_framework->Draw3DBuildings())
        return;
    m_framework->SetDraw3DBuildings(on);
    update();
}

void MapForm::SetMetricUnits(bool on) {
    if (!m_framework || on == m_framework->MetricUnits())
        return;
    m_framework->SetMetricUnits(on);
    // Both notices are made anew after the framework has taken the new units, so the order of
    // these calls matters.
    CreateLegend();
    CreateTurnInstructions();
    update();
}

void MapForm::SetMonochrome(bool on) {
    if (!m_framework)
        return;
    m_framework->SetMonochrome(on);
    CreateLegend();
    update();
}

void MapForm::SetNightMode(bool on) {
    if (!m_framework)
        return;
    m_framework->SetNightMode(on);
    CreateLegend();
    update();
}

void MapForm::SetPerspective(bool on) {
    if (!m_framework || on == m_framework->Perspective())
        return;
    m_framework->SetPerspective(on);
    // The slider is visible only while perspective is on; the constructor hides it to begin with.
    m_form->perspective_slider->setVisible(on);
    update();
}

void MapForm::SetSimulateRouting(bool on) {
    if (on == m_simulateRouting)
        return;
    m_simulateRouting = on;
    // The turn-instruction notice serves both simulated routing and the height profile, so turning
    // one off must not hide it while the other is on.
    if (m_framework)
        m_framework->EnableTurnInstructions(m_simulateRouting || m_showHeightProfile);
    update();
}

void MapForm::SetShowHeightProfile(bool on) {
    if (on == m_showHeightProfile)
        return;
    m_showHeightProfile = on;
    // Reads the flag set just above, so it cannot move before the assignment; otherwise the notice
    // would be built for the previous state.
    CreateTurnInstructions();
    if (m_framework)
        m_framework->EnableTurnInstructions(m_simulateRouting || m_showHeightProfile);
    update();
}

void MapForm::SetRotation(double degrees) {
    if (!m_framework)
        return;
    // The engine gets the angle as passed in, while the dial counts hundredths of a degree from
    // -180 to 180: 270 degrees stays 270 here and becomes -9000 on the dial.
    m_framework->SetRotation(degrees);
    // The dial's own change handler sets the same angle again and updates "North Up".
    m_form->dial->setValue(DialValueOf(degrees));
    update();
}

// -- Style sheets and route profile --

void MapForm::ChooseStyleSheet() {
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Choose Style Sheet"), QString(),
                                                QStringLiteral("Zandrivel style sheets (*.zrstyle *.xml)"));
    if (file.isEmpty())
        return;
    uint32_t code = m_framework->SetStyleSheetFile(ToEngineText(file), 0);
    // A sheet that fails to load ends the command before the legend is rebuilt or a repaint is
    // asked for.
    if (code != Result::Success) {
        ShowError(m_mainWindow, "error loading stylesheet", code);
        return;
    }
    CreateLegend();
    update();
}

void MapForm::ReloadStyleSheet() {
    m_framework->ReloadStyleSheet(0);
    CreateLegend();
    update();
}

void MapForm::UseCustomStyleSheet(bool use) {
    if (use == m_useCustomStyleSheet)
        return;
    m_useCustomStyleSheet = use;
    m_mainWindow->UpdateStyleSheetActions();
    if (use) {
        // Has to be taken before the custom text replaces style sheet 0, because this copy is what
        // switching back restores.
        m_savedStyleSheet = m_framework->GetStyleSheetData(0);
        // The custom sheet starts as a copy of the sheet in use, so the map looks the same.
        if (m_mainWindow->CustomStyleSheet().empty())
            m_mainWindow->SetCustomStyleSheet(m_framework->StyleSheetText(0));
        const std::string& text = m_mainWindow->CustomStyleSheet();
        m_framework->SetStyleSheetText(text.data(), text.size(), 0);
    } else {
        // The flag starts as false, so a call with false gets past the check at the top only after
        // the custom sheet was switched on, which is when the saved sheet was filled.
        m_framework->SetStyleSheetData(m_savedStyleSheet, 0);
    }
    CreateLegend();
    update();
}

void MapForm::ReapplyCustomStyleSheet() {
    if (!m_useCustomStyleSheet)
        return;
    const std::string& text = m_mainWindow->CustomStyleSheet();
    m_framework->SetStyleSheetText(text.data(), text.size(), 0);
    update();
}

void MapForm::ApplyStyleSheet(std::string styleSheetUtf8) {
    if (styleSheetUtf8.empty())
        return;
    // Stored first because UseCustomStyleSheet takes its text from the main window. As that text
    // is then not empty, it is not overwritten with a copy of the map's sheet.
    m_mainWindow->SetCustomStyleSheet(styleSheetUtf8);
    // Switching over saves the map's own sheet, installs the new text, rebuilds the legend and
    // repaints, so nothing is left to do here. When the custom sheet is already in use that call
    // would return at once, hence the direct path below.
    if (!m_useCustomStyleSheet) {
        UseCustomStyleSheet(true);
        return;
    }
    m_framework->SetStyleSheetText(styleSheetUtf8.data(), styleSheetUtf8.size(), 0);
    CreateLegend();
    update();
}

void MapForm::UseCustomRouteProfile() {
    if (!m_framework)
        return;
    // A map whose route data brings its own profiles refuses any other: the
    // entry in force stays, and so does its profile.
    if (m_framework->SetRouteProfile(m_mainWindow->CustomRouteProfile()) != Result::Success)
        return;
    // The menu shows the profile the route is made with.
    m_routeProfileIndex = KCustomProfileIndex;
    CalculateAndDisplayRoute();
    if (m_drawRange)
        UpdateRange();
    m_mainWindow->UpdateRouteProfileChecks();
    update();
}

bool MapForm::EditCustomRouteProfile(ZandrivelCore::RouteProfile& profile) {
    if (!m_framework)
        return false;
    RouteProfileDialog dialog(this, profile,
                              m_framework->MetricUnits() ? SpeedUnit::KilometresPerHour : SpeedUnit::MilesPerHour);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's profile takes the edit before it is known whether this view routes with it, so
    // true means the profile was accepted, not that the route was made again.
    profile = dialog.GetProfile();
    // A view routing with another entry keeps it until the user chooses the custom one.
    if (m_framework->BuiltInProfileCount() != 0 || m_routeProfileIndex != KCustomProfileIndex)
        return true;
    m_framework->SetRouteProfile(profile);
    CalculateAndDisplayRoute();
    if (m_drawRange)
        UpdateRange();
    update();
    return true;
}

void MapForm::SetRouteProfileIndex(uint64_t index) {
    if (!m_framework || index == m_routeProfileIndex)
        return;
    m_routeProfileIndex = index;
    // The index has two readings. If the route data brings profiles it counts through those, so 5
    // is the sixth of them and not the custom profile; only without built-in profiles do the fixed
    // menu entries apply.
    if (m_framework->BuiltInProfileCount() != 0)
        m_framework->SetBuiltInProfile(size_t(index));
    else if (index == KCustomProfileIndex)
        m_framework->SetRouteProfile(m_mainWindow->CustomRouteProfile());
    else
        m_framework->SetRouteProfile(ZandrivelCore::RouteProfile(ProfileTypeOfEntry(index)));
    CalculateAndDisplayRoute();
    // The areas shown are those of the profile in use.
    if (m_drawRange)
        UpdateRange();
    m_mainWindow->UpdateRouteProfileChecks();
    update();
}

size_t MapForm::BuiltInProfileCount() const { return m_framework ? m_framework->BuiltInProfileCount() : 0; }

std::optional<ZandrivelCore::RouteProfile> MapForm::BuiltInProfile(size_t index) const {
    return m_framework ? m_framework->BuiltInProfile(index) : std::nullopt;
}

void MapForm::SetRouterType(ZandrivelCore::RouterType type) {
    if (!m_framework || type == m_framework->GetRouterType())
        return;
    m_framework->SetRouterType(type);
    m_framework->UseExpandedRouter();
    CalculateAndDisplayRoute();
    update();
}

ZandrivelCore::RouterType MapForm::GetRouterType() const {
    return m_framework ? m_framework->GetRouterType() : ZandrivelCore::RouterType::Default;
}

void MapForm::DeleteRoute() {
    if (!m_framework)
        return;
    // Drops the waypoints as well and returns to the unset start and end that the constructor
    // begins with, instead of leaving the list empty.
    m_routePoints.assign(2, RoutePointEntry());
    m_framework->DeleteRoute();
    m_mainWindow->UpdateRouteActions();
    update();
}

void MapForm::DeletePushpins() {
    if (!m_framework)
        return;
    uint64_t deleted = 0;
    // The id range covers every object of the writable map, so the condition alone decides what
    // goes: drawn lines, polygons and imported objects outside the pushpin layer stay.
    m_framework->DeleteMapObjects(m_writableMapHandle, 0, UINT64_MAX, deleted,
                                  ZandrivelCore::String(KPushpinCondition));
    m_mainWindow->UpdatePushpinActions();
    update();
}

// -- Queries --

bool MapForm::HasAddedData() const { return m_framework && !m_framework->MapIsEmpty(m_writableMapHandle); }

bool MapForm::HasPushpins() const {
    if (!m_framework)
        return false;
    ZandrivelCore::FindParam param;
    // One hit answers the question, so the search need not collect more.
    param.maxObjectCount = 1;
    param.layers = ZandrivelCore::String(KPushpinLayer);
    std::vector<ZandrivelCore::MapObjectPointer> found;
    return m_framework->Find(found, param) == Result::Success && !found.empty();
}

bool MapForm::MapOverlapsGridArea() const {
    if (!m_framework)
        return false;
    double extent[4] = {};
    if (m_framework->GetMapExtentRect(CoordType::Degrees, extent) != Result::Success)
        return false;
    // Two ranges overlap when the larger minimum lies below the smaller maximum, and this must
    // hold for longitude and latitude alike. A map from longitude 2 to 8 passes with 2 < 4; one
    // from 5 to 9 fails with 5 < 4. The comparison is strict, so a map that merely touches the
    // edge does not count.
    return std::max(extent[0], KGridAreaMinLongitude) < std::min(extent[2], KGridAreaMaxLongitude) &&
           std::max(extent[1], KGridAreaMinLatitude) < std::min(extent[3], KGridAreaMaxLatitude);
}

bool MapForm::NightMode() const { return m_framework && m_framework->NightMode(); }

bool MapForm::Monochrome() const { return m_framework && m_framework->Monochrome(); }

bool MapForm::Draw3DBuildings() const { return m_framework && m_framework->Draw3DBuildings(); }

bool MapForm::Perspective() const { return m_framework && m_framework->Perspective(); }

// -- Closing --

void MapForm::closeEvent(QCloseEvent* event) {
    if (m_unsavedAddedData) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quit without saving"),
                        QStringLiteral("You have unsaved added data. Close without saving it?"),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        // Anything but Yes keeps the window open, including dismissing the box with Escape, which
        // Qt treats as Cancel.
        if (box.exec() != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    // Reached only when the window will really close, and while the framework still exists, so the
    // view's state can still be read from it.
    m_mainWindow->RememberMapWindow(*this);
    event->accept();
}
