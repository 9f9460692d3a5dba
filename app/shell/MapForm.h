#pragma once

#include "mapdata/addresses/Address.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "mapdata/routes/RouteProfile.h"
#include "routing/router/RouterType.h"
#include "shell/MapViewOptions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QOpenGLWidget>
#include <QStringList>
#include <QTimer>

class FindDialog;
class MainWindow;
class QLineEdit;
class QPrinter;
class RouteDialog;
struct RouteHandOver;

namespace Ui {
class MapForm;
}

namespace ZandrivelCore {
class Bitmap;
class CMapRenderer;
class C32BitColorBitmapGraphicsContext;
class Framework;
class MapObject;
class MString;
class StyleSheetData;
class String;
struct FrameworkParam;
struct ViewState;
template <typename T>
struct Point2;
} // namespace ZandrivelCore

// One route point of a map view; x and y both exactly 0 mean it is not set.
struct RoutePointEntry {
    double x = 0;
    double y = 0;
    double heading = 0;
    bool headingKnown = false;
    double locationMatchAccuracy = 0;
    double headingAccuracy = 0;
    double maxRoadDistance = 0;
    uint64_t pushpinId = 0;
};

// Whether printing asks for a printer first or shows the print preview.
enum class PrintMode {
    Direct,
    Preview
};

// Makes the printer of one print command.
using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;

// Splits a map name at its first ',' into the file name (or address) and the
// key after it, as UTF-8; a name without a comma has an empty key.
void SplitMapName(const QString& mapName, ZandrivelCore::FrameworkParam& param);

// The status text of an edited object: its area when that is not 0, else its
// length, in metric or imperial units, appended to text; both 0 append nothing.
ZandrivelCore::String& LengthAndAreaText(double areaSquareMetres, double lengthMetres, bool metric,
                                         ZandrivelCore::String& text);

// Sets the line edit's text to the engine text.
void SetLineEditText(QLineEdit& lineEdit, const ZandrivelCore::MString& text);

// The height part of a point's information text: " (altitude = 12m)", or in
// feet without metric units, the number rounded half away from zero.
std::string AltitudeText(double heightMetres, bool metric);

// The GPU path's repaint timer, which can tell how often its timeout() is connected.
class TFrameTimer : public QTimer {
public:
    int TimeoutConnections() const { return receivers(SIGNAL(timeout())); }
};

// The map view of one map window: it owns the window's engine framework, draws
// its map, pans, zooms, turns and tilts it, draws editable lines and polygons
// into its own writable map, and carries out the menu commands that act on it.
class MapForm : public QOpenGLWidget {
    Q_OBJECT

public:
    // Opens the maps named (the first is the main map; each may end in ",key")
    // and applies the options. A map that cannot be opened is reported in an
    // error box naming its file only; when it is the first, the view stays
    // without a framework.
    MapForm(QWidget* parent, MainWindow* mainWindow, const QStringList& mapNames, const MapViewOptions& options);
    // Releases the framework before anything else, then the widget.
    ~MapForm() override;

    // The engine; null when the first map could not be opened.
    ZandrivelCore::Framework* Framework() const noexcept { return m_framework.get(); }
    // The map names as passed in: the first, then each further one that loaded.
    const QStringList& MapNames() const noexcept { return m_mapNames; }
    // The view flags as they are now.
    MapViewOptions Options() const;
    // The image the bitmap path paints; its size is the view's in device pixels.
    const QImage& MapImage() const noexcept { return *m_mapImage; }
    // The device pixels the mouse moved since a pan started; (0, 0) when none is in progress.
    QPoint DragOffset() const noexcept { return QPoint(m_dragOffsetX, m_dragOffsetY); }
    double DevicePixelRatio() const noexcept { return m_devicePixelRatio; }
    // The handle of the in-memory map that drawn and edited objects go into.
    int32_t WritableMapHandle() const noexcept { return m_writableMapHandle; }

    // -- View flags; each setter does nothing when the value is unchanged. --
    void SetDrawLegend(bool on);
    void SetDrawScale(bool on);
    void SetDrawRotator(bool on);
    void SetDrawRange(bool on);
    void SetDebugLayers(bool on);
    void SetFixedLabels(bool on);
    void SetDraw3DBuildings(bool on);
    void SetMetricUnits(bool on);
    void SetMonochrome(bool on);
    void SetNightMode(bool on);
    void SetPerspective(bool on);
    void SetSimulateRouting(bool on);
    void SetShowHeightProfile(bool on);
    // Turns the map to the angle in degrees and the dial with it.
    void SetRotation(double degrees);

    // -- Saved view --
    // Shows the view state (centre, scale, rotation, perspective) at the
    // view's own size, with the dial, the tilt slider and the menu following.
    void SetViewState(const ZandrivelCore::ViewState& state);
    // The view as view-state XML; empty without a framework.
    QString ViewStateXml() const;
    // Asks for a scale denominator, starting from the current one, and shows
    // the map at that true scale; text that is no positive whole number changes nothing.
    void ChooseScale();
    // Lists every layer of the view's maps with a check box for whether it is
    // drawn, and enables or disables each as the user leaves it.
    void ChooseLayers();

    // -- Style sheets and route profile --
    // Asks for a style-sheet file and makes it style sheet 0.
    void ChooseStyleSheet();
    // Reads style sheet 0 from its file again.
    void ReloadStyleSheet();
    // Switches style sheet 0 between the map's own and the main window's custom sheet.
    void UseCustomStyleSheet(bool use);
    // Installs the main window's custom sheet again while it is in use.
    void ReapplyCustomStyleSheet();
    // Routes with the main window's custom route profile, which becomes the
    // entry in force; nothing on a map whose route data brings its own profiles.
    void UseCustomRouteProfile();
    // Lets the user edit the profile in the route-profile editor; when they
    // accept, the profile takes the edit and, while it is the entry in force,
    // the route is made again with it. Returns true when they accepted.
    bool EditCustomRouteProfile(ZandrivelCore::RouteProfile& profile);
    // The Route-menu entry in force: 0 Drive, 1 Cycle, 2 Walk, 3 Hike, 4 Ski,
    // 5 Custom, or the index of a built-in profile of the map's route data.
    uint64_t RouteProfileIndex() const noexcept { return m_routeProfileIndex; }
    // Makes the Route-menu entry the one in force and routes with it; nothing
    // when it is in force already.
    void SetRouteProfileIndex(uint64_t index);
    // The profiles the map's route data brings; none for most maps.
    size_t BuiltInProfileCount() const;
    // The built-in profile at the index; none past the end.
    std::optional<ZandrivelCore::RouteProfile> BuiltInProfile(size_t index) const;
    // Routes with the router of the type from now on; nothing when it is in use already.
    void SetRouterType(ZandrivelCore::RouterType type);
    ZandrivelCore::RouterType GetRouterType() const;

    // -- Routing --
    // The route points: the start, the waypoints in visiting order, the end;
    // fewer than two give an unset start and end.
    void SetRoutePoints(std::vector<RoutePointEntry> points);
    const std::vector<RoutePointEntry>& RoutePoints() const noexcept { return m_routePoints; }
    // Lets the waypoints be visited in any order.
    void SetBestOrder(bool on) noexcept { m_bestOrder = on; }
    bool BestOrder() const noexcept { return m_bestOrder; }
    // Asks for a route through the route points, shown when it arrives;
    // nothing while the start or the end is unset.
    void CalculateAndDisplayRoute();
    // With the range on and a start set, shows the areas reachable from the
    // start in 10 and 20 minutes with the current profile, each replacing
    // its earlier polygon (a failed one leaves it); with the range off,
    // deletes both.
    void UpdateRange();
    // The ids of the two range polygons in map handle 0; 0 before the first.
    const std::array<uint64_t, 2>& RangeIds() const noexcept { return m_rangeIds; }
    // Reverses the route shown and its points, then asks for the route again;
    // nothing without a route.
    void ReverseRoute();
    // A route is shown.
    bool HasRoute() const;
    // Forgets the route points and removes the route.
    void DeleteRoute();
    // Removes every pushpin; route points made from them stay.
    void DeletePushpins();
    // Asks for a GPX or route file and makes the route read from it current,
    // its waypoints the route points (two unset ones for fewer than two); the
    // route is not calculated again. A failure is shown with its code.
    void LoadRoute();

    // -- Files and printing; a cancelled file dialog ends each command --
    // Prints the view's centre and scale at the printer's resolution with a
    // footer, after the print dialog or in the print preview.
    void Print(PrintMode mode);
    // Replaces where Print gets its printer (by default a high-resolution
    // QPrinter); the print dialogs still run on it.
    void SetPrinterFactory(PrinterFactory factory);
    // How many page images printing has drawn for this view.
    int PageImagesDrawn() const noexcept { return m_pageImagesDrawn; }
    // Asks for a file and saves the map at the view's size as an 8-bit palette PNG.
    void SaveImageAsPng();
    // Asks for a file and saves the route as GPX; nothing without a route.
    void SaveRouteAsGpx();
    // Asks for a file and saves the route as route XML; nothing without a route.
    void SaveRoute();
    // Asks for a file and saves the route's instructions as UTF-8 text, the
    // old file kept when the save fails; nothing without a route.
    void SaveRouteInstructions();
    // Shows the route's instructions in a window; nothing without a route.
    void ViewRouteInstructions();
    // Asks for a file and saves the added objects as ZRMS; success clears the unsaved flag.
    void SaveAddedData();
    // Adds the map file to the view's maps and names; on a map with built-in
    // profiles the first becomes the one in force.
    void LoadMapInCurrentMap(const QString& fileName);
    // Asks for a ZRMS file and reads its objects into the added data.
    void ImportSerializedData();
    // Asks for a GPX file and reads its waypoints, tracks and routes into the added data.
    void ImportGpxData();

    // -- Finding --
    // Asks for a place by name until one is found or the user cancels, then
    // shows the first object found.
    void Find();
    // Highlights the next found object in layer "found", fits the view to it
    // and shows its address, length or area in the status bar; after the
    // last comes the first again. Nothing without found objects.
    void ShowNextFoundObject();
    // The objects of the last find, in the order they are shown.
    size_t FoundObjectCount() const noexcept { return m_foundObjects.size(); }
    // The one that ShowNextFoundObject shows next.
    size_t FoundObjectIndex() const noexcept { return m_foundObjectIndex; }
    // The highlight's id in the framework's own writable map; 0 while there is none.
    uint64_t FoundObjectId() const noexcept { return m_foundObjectId; }
    // The find dialog; null until the first find.
    FindDialog* GetFindDialog() const noexcept { return m_findDialog; }

    // -- Going to places --
    // Asks for a structured address, starting from the last one searched, and
    // shows the first address found; asks again while nothing is found.
    void FindAddress();
    // Goes to the position in degrees, held to the extent of the loaded maps,
    // at 1:25000, and marks it with a circle; forgets the found objects.
    void GoToPosition(double longitude, double latitude);
    // Asks for a longitude and a latitude, starting from the view's centre, and
    // goes there; keeps asking while either cannot be read or lies outside
    // -180 to 180 or -90 to 90 degrees.
    void GoToLocation();
    // Asks for a national grid reference, starting from the view centre's, and goes there.
    void GoToGridReference();

    // -- Queries for the main window's checks and enabled states --
    bool HasAddedData() const;
    // True when the view's maps hold a pushpin.
    bool HasPushpins() const;
    // True when the loaded maps reach into the area of the national grid
    // (longitude -10 to 4, latitude 49 to 62).
    bool MapOverlapsGridArea() const;
    bool NightMode() const;
    bool Monochrome() const;
    bool Draw3DBuildings() const;
    bool Perspective() const;
    bool DebugLayers() const noexcept { return m_debugLayers; }
    bool FixedLabels() const noexcept { return m_fixedLabels; }
    bool DrawLegend() const noexcept { return m_drawLegend; }
    bool DrawScale() const noexcept { return m_drawScale; }
    // The style flags of the legend and the turn-instruction notice last installed; 0 before.
    int32_t LegendFlags() const noexcept { return m_legendFlags; }
    int32_t TurnInstructionFlags() const noexcept { return m_turnInstructionFlags; }
    bool DrawRotator() const noexcept { return m_drawRotator; }
    bool DrawRange() const noexcept { return m_drawRange; }
    bool SimulateRouting() const noexcept { return m_simulateRouting; }
    bool ShowHeightProfile() const noexcept { return m_showHeightProfile; }
    bool UsesCustomStyleSheet() const noexcept { return m_useCustomStyleSheet; }
    bool GraphicsAcceleration() const noexcept { return m_graphicsAcceleration; }
    // Switches between the GPU path (on, only with a map renderer) and the
    // bitmap path; the main window's check follows.
    void SetGraphicsAcceleration(bool on);
    // True when the view has a GPU renderer.
    bool HasMapRenderer() const noexcept { return m_mapRenderer != nullptr; }
    // The GPU renderer; null without one.
    ZandrivelCore::CMapRenderer* MapRenderer() const noexcept { return m_mapRenderer.get(); }
    // The frame timer, which repaints the GPU path.
    const QTimer& FrameTimer() const noexcept { return m_frameTimer; }
    // The connections of the frame timer's timeout(); for tests.
    int FrameTimerConnections() const { return m_frameTimer.TimeoutConnections(); }
    bool Editing() const noexcept { return m_editing; }
    bool HasUnsavedAddedData() const noexcept { return m_unsavedAddedData; }

    // -- Input --
    // The end of a left click or drag at the device point: applies the pan.
    void LeftButtonReleased(QPoint devicePoint, bool shiftOnly);
    // Gives the navigator a fix at the device point, 20 simulated seconds
    // after the last, and shows the navigation state.
    void SimulateNavigationFix(QPoint devicePoint);
    // The end of a right click at the device point: tells what is there and
    // lets the user route from or to it or drop, edit or cut a pushpin there.
    void RightButtonReleased(QPoint devicePoint);
    // Starts or ends the editing of a line or polygon.
    void SetEditing(bool on);
    // Shows the edited object's length or area in the status bar.
    void ShowEditLengthAndArea();

    // The bitmap the bitmap path paints: the engine's map itself, or a copy
    // shifted by a pan in progress (over white) with the legend and scale
    // notices drawn on it; null when there is none, with the failure's code in code.
    const ZandrivelCore::Bitmap* ComposeMapBitmap(uint32_t& code);

public Q_SLOTS:
    // A style sheet from the style editor becomes the custom sheet in use.
    void ApplyStyleSheet(std::string styleSheetUtf8);

private Q_SLOTS:
    void on_dial_valueChanged(int value);
    void on_perspective_slider_valueChanged(int value);

protected:
    // Takes over a routing result waiting in the hand-over.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    bool OpenMaps(const QStringList& mapNames);
    void ApplyOptions(const MapViewOptions& options);
    void LoadFont(const std::string& fileName);
    void CreateLegend();
    void CreateTurnInstructions();
    void ShowMapError(const ZandrivelCore::FrameworkParam& param, uint32_t code);
    // The widget size times the device pixel ratio, each rounded half away from zero.
    QSize DeviceSize() const;
    void MakeMapImage(QSize deviceSize);
    void OnScreenChanged();
    QPoint DevicePoint(QPointF position) const;
    QPointF DevicePosition(QPointF position) const;
    void MarkUnsaved() { m_unsavedAddedData = true; }
    // The press point in map units, for the pan that follows.
    void RememberPressMapPoint();
    // Cuts the routing callback off from the view for good.
    void DetachRouteHandOver();
    // What the routing and pushpin dialog asked for at the device point, with
    // the pushpin clicked there (null for none).
    void ActOnRouteDialog(const RouteDialog& dialog, QPoint devicePoint, const ZandrivelCore::MapObject* pushpin);
    // Adds or replaces the pushpin of the id (0 for a new one) as the dialog describes it.
    void PlacePushpin(const RouteDialog& dialog, const ZandrivelCore::Point2<double>& mapPoint,
                      const ZandrivelCore::MapObject* pushpin, uint64_t pinId);
    void CutPushpin(uint64_t pinId);

    std::unique_ptr<Ui::MapForm> m_form;
    MainWindow* m_mainWindow = nullptr;
    QStringList m_mapNames;
    std::unique_ptr<ZandrivelCore::Framework> m_framework;
    int32_t m_writableMapHandle = 0;
    bool m_unsavedAddedData = false;
    std::vector<RoutePointEntry> m_routePoints;
    uint64_t m_routeProfileIndex = 0;
    std::unique_ptr<QImage> m_mapImage;
    // The map with what is drawn over it; made at the engine bitmap's size on first use.
    std::unique_ptr<ZandrivelCore::C32BitColorBitmapGraphicsContext> m_overlayContext;
    bool m_drawLegend = false;
    bool m_drawScale = false;
    int32_t m_legendFlags = 0;
    int32_t m_turnInstructionFlags = 0;
    bool m_drawRotator = true;
    bool m_drawRange = false;
    std::array<uint64_t, 2> m_rangeIds{};
    bool m_panning = false;
    // Where the pan started or was last applied, in device pixels, and that
    // point in map units.
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    double m_pressMapX = 0;
    double m_pressMapY = 0;
    // Device pixels the mouse moved since the press point.
    int32_t m_dragOffsetX = 0;
    int32_t m_dragOffsetY = 0;
    double m_simulatedTime = 0;
    bool m_bestOrder = false;
    // Shared with the routing callbacks; made with the first route asked for.
    std::shared_ptr<RouteHandOver> m_routeHandOver;
    bool m_useCustomStyleSheet = false;
    std::shared_ptr<const ZandrivelCore::StyleSheetData> m_savedStyleSheet;
    bool m_graphicsAcceleration = false;
    // Made once the view's OpenGL context exists; released before the
    // framework, with the context current.
    std::unique_ptr<ZandrivelCore::CMapRenderer> m_mapRenderer;
    // Repaints the GPU path every 33 ms while it is on; connected once.
    TFrameTimer m_frameTimer;
    bool m_frameTimerConnected = false;
    bool m_simulateRouting = false;
    bool m_showHeightProfile = false;
    bool m_editing = false;
    bool m_debugLayers = false;
    bool m_fixedLabels = false;
    // Multiplies every widget coordinate and size before it reaches the engine.
    double m_devicePixelRatio = 1;
    bool m_screenChangeConnected = false;
    // The parts of the last address searched for.
    ZandrivelCore::Address m_address;
    // A child of the view, made on first use and kept, so that it keeps its
    // text, options and results between finds.
    FindDialog* m_findDialog = nullptr;
    QString m_findText;
    std::vector<ZandrivelCore::MapObjectPointer> m_foundObjects;
    size_t m_foundObjectIndex = 0;
    uint64_t m_foundObjectId = 0;
    // What the pushpin dialog showed or took last: its texts, its colour as
    // colour text and its pictogram (a code unit of the icon font, 0 for none).
    PrinterFactory m_printerFactory;
    int m_pageImagesDrawn = 0;
    QString m_pushpinName;
    QString m_pushpinDescription;
    std::string m_pushpinColor = "ncsred";
    char16_t m_pushpinGlyph = 0;
};
