#pragma once

#include "api/find/PendingFinds.h"
#include "api/framework/FrameworkObserver.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/ExistingObject.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/instructions/NavigationState.h"
#include "mapdata/instructions/Wording.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "rendering/dataset/MapDataChange.h"
#include "routers/manager/RouteJobTypes.h"
#include "routers/navigator/NavigatorObserver.h"
#include "routing/router/RouterType.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore {

// The engine's own types the calls take and give, declared only: a file
// calling the framework includes the headers of those it uses.
class Address;
class Bitmap;
class C32BitColorBitmapGraphicsContext;
class CMap;
class CNavigator;
class Color;
class EditableObject;
class Font;
class FrameworkEngine;
class FrameworkMapDataSet;
class FrameworkView;
class GraphicsContext;
class InputStream;
class MLabelHandler;
class MPath;
class MString;
class MapObject;
struct XmlErrorLocation;
class Outline;
class RouteProfile;
class String;
class StyleSheetData;
class TileGrid;
class VariableDictionary;
class ViewTransform;
struct BestOrderOptions;
struct BlendStyle;
struct CMapDrawParam;
struct FindParam;
struct FontSpec;
struct FrameworkParam;
struct MapMetaData;
struct MapObjectGroup;
struct NavigatorSettings;
struct NavigationFix;
struct NavigatorTurn;
class Legend;
struct NoticePosition;
struct TravelledTrack;
struct NearestRoadInfo;
struct NeededTile;
struct PerspectiveParam;
struct RouteCoordSet;
struct RouteObjectIds;
struct RoutePoint;
struct TDrawingStyle;
struct TNoticeImage;
struct TileTemplate;
struct Transform3D;
struct ViewState;
class TEditSession;
class TFindService;
struct TRouteSession;
struct TTileSession;
enum class CloneMode;
enum class FontCopy;
enum class InputStreamKind : int;
enum class MapDataType : int32_t;
enum class MapFileType : int32_t;
enum class PngPalette;
enum class RoadDisplay;
enum class RouteFileType : int32_t;
enum class TurnAbbreviation : int32_t;

// The engine's API object: one per map window. It ties together a shared
// engine, a shared set of loaded maps, the map view object, the drawing
// options and the view, and tells its observers what changed. Every call that
// can fail returns a Result code (0 for success) and lets nothing escape.
//
// Threads: a framework is used by one thread at a time. Its map-data set may
// change on the set's tile loader thread; such a change is recorded and
// applied, with its notifications, on the framework's own thread at the next
// UpdateTiles, so that the loader never touches what that thread reads.
class Framework final : public MMapDataChangeReceiver, public MNavigatorObserver {
public:
    using StyleSheetList = std::vector<std::shared_ptr<const StyleSheetData>>;

    // The style sheet of a framework made without one.
    static constexpr const char* KEmptyStyleSheet = "<ZandrivelStyleSheet></ZandrivelStyleSheet>";
    // Keep the position at the centre, turn the view to the heading, set the scale from the speed.
    static constexpr int32_t KDefaultFollowMode = 7;

    // A framework made from the parameters, or null with the failure's code
    // in code: a half-built framework is never handed out.
    static std::unique_ptr<Framework> New(const FrameworkParam& param, uint32_t& code);

    // The first phase: every member at its starting value; unusable until Init succeeds.
    Framework();
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;
    // Tells the observers first, then detaches from the map-data set (a set
    // shared with copies, or a tile load finishing later, reports here no more).
    ~Framework();

    // The second phase: shares the engine and map-data set given, else makes
    // them from the parameters (Result::InvalidArgument without a map name),
    // makes the map view and drawing options, installs the style sheets given
    // (else the named file, else the text, else the empty sheet) and the view.
    // The code of the first failing step, 0 on success; the members made so
    // far stay for the caller to destroy.
    void Init(uint32_t& code, const FrameworkParam& param, std::shared_ptr<FrameworkEngine> engine,
              std::shared_ptr<FrameworkMapDataSet> dataSet, const StyleSheetList* styleSheets = nullptr,
              const VariableDictionary* variables = nullptr, const std::vector<BlendStyle>* blendStyles = nullptr);
    // A framework for another thread over a copy of the map-data set (data
    // bases cloned with the mode, a new engine with the fonts when asked),
    // with this one's style, drawing options, resolution, follow mode, locale
    // and label rotation; its own view, no observers. Null with the code on failure.
    std::unique_ptr<Framework> Copy(uint32_t& code, CloneMode mode, FontCopy fonts) const;

    // -- Map-data changes --

    // Applies a change on the caller's thread at once; records one made on
    // the tile loader's thread for the next UpdateTiles.
    void OnMapDataChange(const MapDataChange& change, ChangeThread thread) override;
    // Applies what the tile loader changed since the last call, with its
    // notifications, then lets the tile grid, when there is one, show, hide
    // and queue the tiles of the view (loading failures are dropped: a tile
    // that failed is asked for again next time). A template that does not
    // format throws, for the calling call to report as Result::General.
    void UpdateTiles();

    // -- Observers --

    // Registers an observer once; nothing for one that has gone already.
    void AddObserver(const std::weak_ptr<MFrameworkObserver>& observer);
    // Forgets the observers that have gone, keeping the order of the others.
    void PurgeObservers();
    // The registered entries, gone ones included until the next purge.
    size_t ObserverCount() const noexcept { return m_observers.size(); }
    // Calls the callable with every live observer in registration order. The
    // walk goes over a copy of the list: observers added during it are told
    // from the next notification on.
    template <typename Callable>
    void NotifyObservers(Callable&& callable);

    // -- Style sheets --

    // Sets the blend style (null restores the default), then installs the list and the variables.
    uint32_t SetStyleSheetsAndBlendStyle(const StyleSheetList& styleSheets, const VariableDictionary* variables,
                                         const std::vector<BlendStyle>* blendStyles);
    // Appends a sheet given as UTF-8 text; Result::InvalidArgument for an empty text.
    uint32_t AppendStyleSheet(const char* text, size_t length);
    // Replaces the sheet at the index by one read from the file.
    uint32_t SetStyleSheetFile(const MString& fileName, size_t index);
    // Replaces the sheet at the index by one given as UTF-8 text.
    uint32_t SetStyleSheetText(const char* text, size_t length, size_t index);
    // Replaces the sheet at the index by the data given.
    uint32_t SetStyleSheetData(std::shared_ptr<const StyleSheetData> data, size_t index);
    // Reads the sheet at the index from its file again; Result::Unimplemented for a sheet given as text.
    uint32_t ReloadStyleSheet(size_t index);
    // The sheet at the index; null for a bad index.
    std::shared_ptr<const StyleSheetData> GetStyleSheetData(size_t index) const;
    // A copy of the text of the sheet at the index; empty for a bad index.
    std::string StyleSheetText(size_t index) const;
    // Sets (an empty value removes) a style-sheet variable.
    uint32_t SetStyleSheetVariable(const MString& name, const MString& value);

    // -- Blend styles --

    // A copy of the current blend-style entries.
    std::vector<BlendStyle> GetBlendStyle() const;
    // Installs the entries (null restores the default); returns the previous ones.
    std::vector<BlendStyle> SetBlendStyle(const std::vector<BlendStyle>* blendStyles);
    // Switches night colours on or off; returns the previous state.
    bool SetNightMode(bool on);
    // Switches monochrome colours on or off; returns the previous state.
    bool SetMonochrome(bool on);
    // True while the night colours are in force.
    bool NightMode() const noexcept;
    // True while the monochrome colours are in force.
    bool Monochrome() const noexcept;

    // -- Layers and drawing options --

    // Enables or disables drawing a layer.
    void EnableLayer(const MString& layerName, bool enable);
    // True unless the layer is disabled.
    bool LayerIsEnabled(const MString& layerName) const;
    // Takes the other options' disabled layers; no notification.
    void SetLayerSelection(const CMapDrawParam& other);
    // Each setter returns the previous value.
    bool SetDrawBackground(bool on);
    bool Draw3DBuildings() const;
    bool SetDraw3DBuildings(bool on);
    bool FixedLabels() const;
    bool SetFixedLabels(bool on);
    bool AnimateTransitions() const;
    bool SetAnimateTransitions(bool on);
    // Times a second; set within 1 .. 30.
    double LabelUpdateFrequency() const;
    double SetLabelUpdateFrequency(double timesPerSecond);
    // Threads a frame is drawn on, the calling thread among them; 0 (the
    // default) for as many as the process may run at once. The picture is the
    // same for any count, so a change asks for no redraw.
    uint32_t DrawThreads() const;
    uint32_t SetDrawThreads(uint32_t threads);

    // -- View --

    // 72 divided by the size of a display pixel in points.
    double ResolutionDpi() const;
    // Sets the size of a display pixel to 72 / dpi points (held to 1/256 .. 256);
    // Result::InvalidArgument for a dpi that is not a positive number.
    uint32_t SetResolutionDpi(double dpi);
    // Keeps the view inside the view limits; true when it moved the view.
    bool ViewChanged();

    // -- View calls: conversions, moving the view, perspective, drawing --

    // Converts count points in place, x and y strideBytes apart; equal types do nothing.
    uint32_t ConvertCoords(double* x, double* y, size_t strideBytes, size_t count, CoordType from, CoordType to);
    // The point converted; (0, 0) with the code on failure; equal types give the point.
    Point2<double> ConvertPoint(const Point2<double>& point, CoordType from, CoordType to, uint32_t& code);
    // The point converted; failures are thrown as their Result.
    Point2<double> ConvertPointNoError(const Point2<double>& point, CoordType from, CoordType to);
    // Converts the geometry contour by contour; the code of the first failing contour.
    uint32_t ConvertMapGeometry(MapGeometry& geometry, CoordType to);
    // The geometry as an outline in map units; closed contours keep their
    // winding also when given in display pixels. Failures are thrown.
    Outline ToMapOutline(const MapGeometry& geometry);
    // Moves the map content at the first point to the second;
    // Result::InvalidArgument, the view unchanged, for a point that is not finite.
    uint32_t Pan(const Point2<double>& from, CoordType fromType, const Point2<double>& to, CoordType toType);
    // Shows the point at the display centre.
    uint32_t SetViewCentre(const Point2<double>& point, CoordType type);
    // Rotates by the angle (degrees) and zooms by the factor about the point;
    // a new centre that is not a number is undone with Result::ProjectionOverflow.
    uint32_t ZoomAndRotate(double angleDegrees, double factor, const Point2<double>& point, CoordType type);
    // Zooms about the display centre.
    uint32_t Zoom(double factor);
    // Zooms about the point.
    uint32_t ZoomAt(double factor, const Point2<double>& point, CoordType type);
    // The rotation in degrees, 0 up to 360.
    double Rotation() const;
    // Sets the absolute rotation about the display centre; Result::InvalidArgument,
    // the view unchanged, for degrees that are not finite.
    uint32_t SetRotation(double degrees);
    // The rounded scale denominator at the display centre.
    double ScaleDenominator() const;
    // Zooms about the display centre to the denominator; Result::InvalidArgument,
    // the view unchanged, for one that is not finite.
    uint32_t SetScaleDenominator(double denominator);
    // Resizes the display; nothing when the size is the map's already.
    // Result::InvalidArgument, nothing changed, for a size beyond
    // CMap::KMaxDisplaySide or CMap::KMaxDisplayPixels.
    uint32_t Resize(int32_t width, int32_t height);
    // Limits the view to the maps' extent (following it when the maps change)
    // and the scale to the denominators; the view moves at the next view change.
    uint32_t SetViewLimits(double minimumScale, double maximumScale);
    // Whether the perspective view is on.
    bool Perspective() const;
    // Switches the perspective view; nothing when unchanged.
    uint32_t SetPerspective(bool on);
    // A copy of the perspective settings.
    PerspectiveParam GetPerspectiveParam() const;
    // Applies the perspective settings; a failing view update is undone.
    // Result::InvalidArgument, nothing changed, for settings with a value that
    // is not finite.
    uint32_t SetPerspectiveParam(const PerspectiveParam& param);
    // The perspective graphics context; null while perspective is off.
    GraphicsContext* PerspectiveContext();
    // The map bitmap, redrawn only when the view, style or data changed; null
    // with the code when drawing fails.
    const Bitmap* GetMapBitmap(uint32_t& code, bool* redrawn = nullptr);
    // The bitmap context the map is drawn into, made at the display size on first use.
    C32BitColorBitmapGraphicsContext& MapBitmapContext();

    // -- Drawing calls, notices and the tile grid --

    // The map bitmap's context shared, for a caller that draws more into the
    // bitmap after GetMapBitmap.
    std::shared_ptr<C32BitColorBitmapGraphicsContext> SharedMapBitmapContext();
    // A new cleared bitmap context on the engine, owned by the caller (sizes at least 1).
    std::unique_ptr<C32BitColorBitmapGraphicsContext> CreateBitmapContext(int32_t width, int32_t height) const;
    // Draws the enabled notices into the context at their display positions.
    void DrawNotices(GraphicsContext& context);
    // The enabled notices in a bitmap as large as their part of the display,
    // with its display position; no bitmap when none is on the display.
    TNoticeImage DrawNoticesToBitmap();
    // Draws only the view's labels, handing each to the handler (without one,
    // into the cleared map bitmap), in the style of the whole zoom level
    // nearest the scale, which stays in force; the drawing options and the
    // previous handler come back also when drawing fails.
    uint32_t CollectLabels(MLabelHandler* handler);
    // Saves the map bitmap as a PNG file (type 0; Result::Unimplemented for
    // any other, with nothing written), 8-bit palette or 32-bit colour. A save
    // that fails leaves an existing file as it was.
    uint32_t SaveMapAsPng(const std::string& fileName, int32_t fileType, PngPalette palette);
    // The SVG drawn into a new bitmap at scale / 64 of its own size; null on failure.
    std::unique_ptr<Bitmap> SvgToBitmap(InputStream& stream, int32_t scaleSixtyFourths);
    // The SVG drawn into a new bitmap of the width in pixels, its height in the
    // picture's proportions; null on failure, with the place of an XML error in
    // the location when one is given.
    std::unique_ptr<Bitmap> SvgToBitmap(InputStream& stream, XmlErrorLocation* location, int32_t widthPixels);
    // A font on the engine with a copy of the font description; its typeface is found on first use.
    Font MakeFont(const FontSpec& spec) const;
    // The fill colour of the style layer "map-border"; 0xFFD3D3D3 without one.
    Color MapBorderColor();
    // The fill colour of the style layer "outline"; 0xFFFFFFFF (-1) without one.
    Color OutlineColor();
    // Installs the legend (a made one with the default content, flags 15,
    // when null) as the legend notice at the position; a legend showing
    // navigation also hears this framework. The code of a failed creation,
    // with nothing installed.
    uint32_t SetLegend(const NoticePosition& position, std::unique_ptr<Legend> legend);
    // Installs the legend (a made turn-instruction one, flags 32, when null)
    // with a turn line as the turn-instruction notice, hearing this framework.
    uint32_t SetTurnInstructions(const NoticePosition& position, std::unique_ptr<Legend> legend,
                                 TurnAbbreviation abbreviation);
    // The private framework a legend draws its samples with: an in-memory map
    // and an engine copy of this one's, with its first style sheet,
    // resolution, locale and units and no notices; null with the code on failure.
    static std::unique_ptr<Framework> CreateLegendFramework(const Framework& main, uint32_t& code);
    // The drawing style the current style gives an object of the type (0
    // point, 1 line, 2 polygon), layer, feature-info word and attributes at
    // this framework's scale, or null (also on any failure).
    const TDrawingStyle* FindStyleForObject(int32_t objectType, const MString& layer, uint32_t featureInfo,
                                            const MString& attributes);
    // Shows or hides the legend notice and tells the observers of a notice change.
    void EnableLegend(bool on);
    // Shows or hides the turn-instruction notice and tells the observers of a notice change.
    void EnableTurnInstructions(bool on);

    // Sets the tile-name templates, unloading every added map first; loads nothing itself.
    uint32_t SetTileTemplates(const std::vector<TileTemplate>& templates);
    // Shows, hides and queues the tiles for the view zoom (see FrameworkMapDataSet::LoadTiles).
    uint32_t LoadTiles(int32_t viewZoom, const std::vector<TileTemplate>& templates,
                       const std::vector<NeededTile>& tiles);
    // The map's rounded scale denominator.
    double MapScale() const;
    // The tile grid; null until templates are set.
    const TileGrid* Tiles() const noexcept;

    // -- View calls: more moves, extents, transforms and the view state --

    // Converts interleaved x, y doubles in place (doubleCount / 2 points); equal types do nothing.
    uint32_t ConvertCoordArray(double* coordinates, size_t doubleCount, CoordType from, CoordType to);
    // Projected units per metre in x and y at the point; (1, 1) when it is no position.
    Point2<double> ProjectionScaleAt(const Point2<double>& point, CoordType type);
    // A copy of the map's transform between map units and 1/64 display pixels.
    ViewTransform MapTransform() const;
    // Map units to display pixels (with a depth) as one matrix, through the
    // perspective view when it is on.
    Transform3D ProjectionTransform() const;
    // A copy of the matrix from the flat display to the perspective display.
    Transform3D PerspectiveTransform() const;
    // Pans between two display pixels.
    uint32_t PanDisplay(const Point& from, const Point& to);
    // Brings the map point the offset (pixels) away from the display centre to the centre.
    uint32_t PanFromCentre(int32_t dx, int32_t dy);
    // Zooms about the display centre to the denominator corrected by the
    // projection's scale factor there; Result::InvalidArgument for one that is not finite.
    uint32_t SetTrueScaleDenominator(double denominator);
    // The maps' extent in the type: in degrees the union of each map's own
    // (all zero when none has one), else the corners of the map-unit extent
    // converted; the outputs are written only on success.
    uint32_t GetMapExtent(CoordType type, double& minX, double& minY, double& maxX, double& maxY);
    // GetMapExtent into min x, min y, max x, max y.
    uint32_t GetMapExtentRect(CoordType type, double* rect);
    // The display corners clockwise from the top left, converted one by one; a
    // failing corner stops the call and it and those after stay in pixels.
    uint32_t GetViewCorners(CoordType type, Point2<double>* corners);
    // The box of the four converted display corners; nothing written on failure.
    uint32_t GetViewExtent(CoordType type, double& minX, double& minY, double& maxX, double& maxY);
    // GetViewExtent into min x, min y, max x, max y.
    uint32_t GetViewExtentRect(CoordType type, double* rect);
    // The current view: size, centre in degrees ((0, 0) when the centre is no
    // position), whole scale, rotation and perspective.
    ViewState GetViewState();
    // Applies size, rotation, perspective, centre (held to the maps' extent)
    // and scale in that order; a failing step stops there with nothing of
    // itself applied, the earlier ones stay. A state with a value that is not
    // finite or a size Resize refuses gives Result::InvalidArgument before
    // anything is applied.
    uint32_t SetViewState(const ViewState& state);
    // Reads view-state XML (zero-terminated UTF-8); on failure the state is untouched.
    uint32_t ReadViewState(ViewState& state, const char* text);

    // -- Navigation settings --

    // Sets the language of labels and instructions; null counts as empty.
    void SetLocale(const std::string* locale);
    const std::string& Locale() const noexcept { return m_locale; }
    // Sets metric or imperial distances, for the navigator too.
    void SetMetricUnits(bool metric);
    bool MetricUnits() const noexcept;
    // Sets the follow mode (bits: 1 centre, 2 heading, 4 scale from speed)
    // and, with a navigator, applies it to the view at once (mode 4 at the
    // true scale). The same mode does nothing; Result::NotFound while the
    // navigator has no fix, the new mode kept.
    uint32_t SetFollowMode(int32_t mode);
    int32_t FollowMode() const noexcept;

    // -- Terrain heights --

    // The terrain height in metres at each of count points of the type, x and
    // y strideBytes apart; -32768 where none is known. The code is 0 when at
    // least one height is known, else Result::NotFound; when the conversion to
    // map units or the height search fails, every height is -32768 and the
    // code is the failure's (Result::NoInverse for a terrain array whose
    // transform has no inverse).
    std::vector<double> Heights(const double* x, const double* y, size_t strideBytes, size_t count, CoordType type,
                                uint32_t& code);

    // -- Map data --

    // Adds a map opened by name (a file or an address) with the key (null
    // for none); Result::MapAlreadyLoaded when loaded, Result::NotFound for a
    // missing file, Result::Incompatible for another projection.
    uint32_t LoadMap(const MString& name, const char* key, InputStreamKind kind);
    // Loads a font file; on success the compiled style is dropped so that
    // fonts are looked up again, and one style change is sent.
    uint32_t LoadFont(const MString& fileName);
    // Adds a writable map (in memory, or a map file of the type); its handle
    // is then LastMapHandle.
    uint32_t CreateWritableMap(MapDataType type, const MString& name);
    // A copy of the main map's data-set name; empty without a main map.
    String MainDataSetName() const;
    int32_t LastMapHandle() const;
    size_t MapCount() const;
    // True when no map has the handle or its map holds no objects.
    bool MapIsEmpty(int32_t handle) const;
    // The metadata of the map at the index; none past the end.
    std::optional<ZandrivelCore::MapMetaData> MapMetaData(size_t index) const;
    // The layer names of all maps, sorted, each once.
    std::vector<String> LayerNames() const;
    std::shared_ptr<const CMapDataBaseArray> MapDataBaseArray() const;
    // The set's change counter; safe to call from inside OnMapDataChange.
    int32_t MapDataVersion() const noexcept;
    // Brings this copy's maps up to date with the other framework's.
    uint32_t SyncMapData(const Framework& other);
    // Reads a GPX file into the map; Result::ReadOnlyMap for a read-only map.
    uint32_t ReadGpx(int32_t handle, const MString& fileName);
    // Reads a serialized-object file into the map; the flag picks the file type.
    uint32_t ReadSerializedMap(int32_t handle, const MString& fileName, MapFileType type);
    // Writes the map as ZRMS, KML or SQLite; Result::Unimplemented for another type.
    uint32_t SaveMap(int32_t handle, const MString& fileName, MapFileType type);
    // Deletes the objects with ids first .. last meeting the condition (all
    // for an empty one); count is 0 unless some were deleted.
    uint32_t DeleteMapObjects(int32_t handle, uint64_t first, uint64_t last, uint64_t& count, const MString& condition);
    // Inserts a point object; the point is converted to map units and rounded
    // half away from zero (Result::FixedPointOverflow outside the 32-bit range).
    uint32_t InsertPointMapObject(int32_t handle, const MString& layer, double x, double y, CoordType coordType,
                                  const MString& attributes, FeatureInfo featureInfo, uint64_t& id,
                                  ExistingObject existing);
    // Inserts a line, polygon or point made from the geometry (any coordinate
    // type, converted to map units and rounded half away from zero).
    uint32_t InsertLineOrPolygon(int32_t handle, const MString& layer, const MapGeometry& geometry,
                                 const MString& attributes, FeatureInfo featureInfo, uint64_t& id,
                                 ExistingObject existing);
    // Inserts the object's geometry; a radius above 0 (in its coordinate type)
    // inserts the area within that distance of it instead. Null attributes or
    // feature info take the object's own.
    uint32_t InsertMapObject(int32_t handle, const MString& layer, const MapObject& object, double radius,
                             CoordType radiusType, uint64_t& id, ExistingObject existing,
                             const MString* attributes = nullptr, const FeatureInfo* featureInfo = nullptr);
    // Inserts an ellipse about the centre; Result::InvalidArgument for a radius of 0 or below.
    uint32_t InsertEllipse(int32_t handle, const MString& layer, double centreX, double centreY, CoordType centreType,
                           double radiusX, double radiusY, CoordType radiusType, double rotationDegrees,
                           const MString& attributes, FeatureInfo featureInfo, uint64_t& id, ExistingObject existing);
    // InsertEllipse with equal radii and no rotation.
    uint32_t InsertCircle(int32_t handle, const MString& layer, double centreX, double centreY, CoordType centreType,
                          double radius, CoordType radiusType, const MString& attributes, FeatureInfo featureInfo,
                          uint64_t& id, ExistingObject existing);

    // -- Editing lines and polygons (display points in pixels) --
    // Each gives Result::NotFound when no object is being edited or the
    // framework has no built-in writable map to edit in, and
    // Result::FixedPointOverflow for a point that is no map position.

    // Starts a line at the display point.
    uint32_t EditNewLine(double x, double y);
    // Starts a polygon at the display point.
    uint32_t EditNewPolygon(double x, double y);
    // Moves the current point to the display point.
    uint32_t EditMoveCurrentPoint(double x, double y);
    // Adds a point after the current one, at the same place.
    uint32_t EditAddPoint();
    // Deletes the current point; Result::General when too few would remain.
    uint32_t EditDeletePoint();
    // Deletes the edited object from its map.
    uint32_t EditDeleteObject();
    // Edits the object drawn earlier nearest to the display point within the
    // radius (at least half a millimetre); Result::NotFound when none is.
    uint32_t EditSelectObject(double x, double y, double radiusMillimetres);
    // The edited object's length in metres and signed area in square metres; both 0 on failure.
    uint32_t EditLengthAndArea(double& lengthMetres, double& areaSquareMetres);
    // Sends the next edited objects to the writable map with the handle.
    uint32_t EditSetWritableMap(int32_t handle);
    // The editable object; null for a framework without a built-in writable map.
    const EditableObject* Editing() const noexcept;
    // Fits the view to the points of the objects (null entries skipped) within
    // the margin, at a scale denominator of at least the minimum, and sends
    // one view change; nothing without points.
    uint32_t SetViewObjects(const MapObject* const* objects, size_t count, double marginPixels, double minimumScale);
    // SetViewObjects with one object.
    uint32_t SetViewObject(const MapObject& object, double marginPixels, double minimumScale);

    // -- Routing, route display and navigator reports --
    // The navigator is made on first need over a private copy of the maps; it
    // goes when the router type or the loaded maps change, and with it its route.

    // The route points in map units: headings brought into 0 .. 360 with their
    // vectors, zero match values replaced by the normalised defaults. The code
    // of a failed conversion, with no points.
    std::vector<RoutePoint> RoutePointsToMap(const RouteCoordSet& points, uint32_t& code);
    // Queues a route through the points in their order; the callback gets the
    // outcome on the routing thread. Returns at once.
    uint32_t StartRoute(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                        PendingJobs pending);
    // StartRoute through the points in the best order.
    uint32_t StartBestRoute(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                            const BestOrderOptions& order, PendingJobs pending);
    // Asks for the router type; a navigator for another type goes.
    void SetRouterType(RouterType type);
    RouterType GetRouterType() const noexcept;
    // Makes the router for the router type in the background now.
    uint32_t UseExpandedRouter();
    // The maker of the routers of navigators made from now on; MakeRouter unless set.
    void SetRouterMaker(RouterMaker maker);
    // Fills the built-in profile list once from the route data of the router type.
    void LoadBuiltInProfiles();
    size_t BuiltInProfileCount();
    // The built-in profile at the index; none past the end.
    std::optional<RouteProfile> BuiltInProfile(size_t index);
    // Routes with the built-in profile; Result::InvalidArgument past the end.
    uint32_t SetBuiltInProfile(size_t index);
    // Routes with the profile; Result::Unimplemented, changing nothing, while
    // the route data carries built-in profiles.
    uint32_t SetRouteProfile(const RouteProfile& profile);
    const RouteProfile& GetRouteProfile() const noexcept;
    // The area reachable from a point within seconds or metres, with the
    // profile or, when null, the current one: one closed map-unit contour per
    // contour of the outline. Result::InvalidArgument for a limit not above 0
    // (or not a number), Result::NoRoadNearStart when no road lies near the
    // point; a failure leaves one empty contour.
    uint32_t CalculateRange(MapGeometry& area, const RouteProfile* profile, double x, double y, CoordType type,
                            double limit, RangeLimit kind);
    // Makes the route current and shows it. Result::InvalidArgument without a
    // route or for one without segments, Result::RouteOutsideMap for one
    // reaching beyond the maps; the current route then stays.
    uint32_t UseRoute(std::shared_ptr<const Route> route);
    // Reads a route from a GPX or route XML document or the file the text
    // names, with the current profile (a GPX line is followed on the roads),
    // and makes it current as UseRoute does; after a failure the current
    // route stays. Result::InvalidArgument for a blank text or ":N".
    uint32_t ReadRoute(const MString& textOrFileName);
    // Writes the route as route XML or GPX; Result::Unimplemented for another
    // type. A failed write keeps the file that was there.
    uint32_t WriteRoute(const Route& route, const MString& fileName, RouteFileType type);
    // Routes through the route points in reverse order on this thread and
    // shows the route; Result::NoRoute without a navigator or with fewer than two points.
    uint32_t ReverseRoute();
    // Forgets the route and its points and deletes the route objects.
    uint32_t DeleteRoute();
    // The current route; null without one.
    std::shared_ptr<const Route> GetRoute() const;
    // The route's instructions in the locale and units; empty with the code on failure.
    String RouteInstructions(const Route& route, uint32_t& code);
    // The road nearest to the point that the route profile may use; with
    // RoadDisplay::Show the view is centred on it at 1:10000, turned to the
    // road, and the position marker put there. A negative heading gives none.
    uint32_t FindNearestRoad(NearestRoadInfo& info, double x, double y, CoordType type, double headingDegrees,
                             RoadDisplay display);

    // Replaces the route objects by the pins and the remaining line of the
    // current route; with RouteShow::Hide, or without a route, only deletes them.
    enum class RouteShow {
        Hide,
        Show
    };
    uint32_t DisplayRoute(RouteShow show);
    // Deletes the pins, the route parts and the position marker; the
    // "nearby" and "track" objects stay.
    uint32_t DeleteRouteObjects();
    // Splits the route at the point nearest to the position (map units) into
    // the travelled and the remaining part; without one all is remaining.
    uint32_t UpdateRouteObject(std::optional<Point> position);
    // Puts the position marker at the position with the heading vector (map
    // units); a zero vector keeps the direction of the marker shown before.
    uint32_t SetPositionMarker(const Point& position, const Point& headingVector);
    const RouteObjectIds& RouteObjects() const noexcept;

    // Gives the fix to the navigator (made on first need), then follows an
    // accepted position with the view as the follow mode asks, shows the
    // driven and remaining parts of the route and the position marker and
    // records the track. The navigator's failures are returned, among them
    // that of a route calculated in the background; later steps are skipped.
    uint32_t Navigate(const NavigationFix& fix);
    // The scale denominator for following at the speed (km/h), in whole
    // thousands between the speed scales.
    double ScaleForSpeed(double speedKmh) const;
    // The navigator's last fix and its heading in degrees (0 without position
    // and course); Result::NotNavigating without a navigator.
    uint32_t LastNavigationFix(NavigationFix& fix, double& headingDegrees) const;
    // Replaces the objects in layer "nearby" by the navigator's nearby
    // objects: points as 8 m circles, lines as 4 m envelopes.
    uint32_t UpdateRouteWarnings();
    // Whether Navigate records positions and whether the track is shown.
    enum class TrackRecording {
        Off,
        On,
    };
    enum class TrackDisplay {
        Hidden,
        Shown,
    };
    void SetTrackRecording(TrackRecording recording);
    // Showing puts the track in layer "track" at once; hiding deletes it.
    uint32_t SetTrackDisplay(TrackDisplay display);
    // Forgets the recorded positions and deletes the shown track.
    uint32_t ClearTrack();
    const TravelledTrack& Track() const noexcept;
    // Inserts or replaces the track object in layer "track" when the track has points.
    uint32_t UpdateTrack();
    // The track as an outline in map units, rounded half away from zero;
    // Result::FixedPointOverflow for a point beyond 32 bits, the conversion's
    // code for one that cannot be converted.
    Outline TrackToMapOutline(const TravelledTrack& track);

    // The navigator's last reports.
    const NavigatorTurn& FirstTurn() const noexcept;
    const NavigatorTurn& SecondTurn() const noexcept;
    const NavigatorTurn& ContinuationTurn() const noexcept;
    ZandrivelCore::NavigationState NavigationState() const noexcept;
    const NavigatorSettings& NavigatorParameters() const noexcept;
    // Appends a distance in the locale and units, short units when abbreviated.
    void AppendDistance(String& text, double metres, Wording wording) const;
    // Appends a time in the locale.
    void AppendTime(String& text, double seconds) const;
    // The navigator; null until a routing call needs one.
    const CNavigator* Navigator() const noexcept;

    // MNavigatorObserver: the navigator's reports, passed on to the observers.
    void OnRoute(const std::shared_ptr<const Route>& route) override;
    bool OnRouteReady() override;
    void OnTurn(const NavigatorTurn& first, const NavigatorTurn* second, const NavigatorTurn* continuation,
                double remainingDistance, double remainingTime) override;
    void OnNavigationState(ZandrivelCore::NavigationState state) override;

    // -- Finding and grid references (FrameworkFind.cpp, GridReference.cpp) --

    // Takes the objects of an asynchronous find, on the find worker's thread.
    using FoundObjectsCallback = std::function<void(std::vector<MapObjectPointer>)>;
    // Takes the named groups of an asynchronous find, on the find worker's thread.
    using FoundGroupsCallback = std::function<void(std::vector<MapObjectGroup>)>;

    // Empties the vector, then finds over every map with the parameters, their
    // clip and location converted to map units through the view.
    uint32_t Find(std::vector<MapObjectPointer>& objects, const FindParam& param);
    // Empties the vector, then finds at most the count of objects drawn within
    // the radius (rounded up, held to 1 .. 32767 pixels; one that is no number
    // counts as 1) of the display point (rounded half away from zero). A point
    // that is no number or lies beyond the 32-bit range finds nothing.
    uint32_t FindInDisplay(std::vector<MapObjectPointer>& objects, uint64_t maxCount, double x, double y,
                           double radiusPixels);
    // Queues a find for the find worker (made on first use over a copy of
    // this framework), its clip and location taken in map units as the view
    // now shows them. With PendingFinds::Drop the finds still waiting are
    // dropped unanswered. A find that fails calls no callback. When the
    // worker's copy cannot be made, its code, nothing queued and no worker kept.
    uint32_t FindAsyncInternal(FoundObjectsCallback callback, const FindParam& param, PendingFinds pending);
    // FindAsyncInternal with the found objects grouped under their names first.
    uint32_t FindAsync(FoundGroupsCallback callback, const FindParam& param, PendingFinds pending);

    // The British National Grid reference of a point in degrees with the
    // digits (0 .. 5); empty outside the grid's area or for a coordinate that is no number.
    String GridReference(double longitude, double latitude, int32_t digits) const;
    // The centre, in degrees, of the square the reference names; (0, 0) for a text that is none.
    Point2<double> GridReferenceToPoint(const MString& text) const;

    // -- Addresses (FrameworkAddress.cpp) --

    // Empties the address, then fills it from the objects around the object,
    // names in the locale's language.
    uint32_t GetAddress(Address& address, const MapObject& object);
    // Empties the address, then fills it from the object's own attributes;
    // Result::NotFound when they do not make a complete address.
    uint32_t GetAddressDetailed(Address& address, const MapObject& object);
    // Empties the address, then fills it for the point of the type (display
    // pixels as the view now shows them); complete adds the places, areas and
    // postcode around the point.
    uint32_t GetAddressAtPoint(Address& address, const Point2<double>& point, CoordType type, bool complete);
    // Empties the text, then the object's address as one line with its
    // administrative area and country.
    uint32_t GetAddressText(String& text, const MapObject& object);
    // Empties the vector, then fills it with at most the count of objects
    // that the address describes, best first (FindStructuredAddress); fuzzy
    // lets each text be a few edits away.
    uint32_t FindAddress(std::vector<MapObjectPointer>& objects, uint64_t maxCount, const Address& address, bool fuzzy);

    // -- Members --

    const std::shared_ptr<FrameworkEngine>& Engine() const noexcept { return m_engine; }
    const std::shared_ptr<FrameworkMapDataSet>& MapDataSet() const noexcept { return m_mapDataSet; }
    const std::shared_ptr<CMap>& Map() const noexcept { return m_map; }
    const std::shared_ptr<CMapDrawParam>& DrawParam() const noexcept { return m_drawParam; }
    FrameworkView& View() const noexcept;
    // False after any change that makes the drawn map image stale.
    bool MapImageValid() const noexcept { return m_mapImageValid; }

private:
    // -- Set-up and map-data changes --

    void InitSteps(const FrameworkParam& param, std::shared_ptr<FrameworkEngine> engine,
                   std::shared_ptr<FrameworkMapDataSet> dataSet, const StyleSheetList* styleSheets,
                   const VariableDictionary* variables, const std::vector<BlendStyle>* blendStyles);
    std::unique_ptr<Framework> CopySteps(CloneMode mode, FontCopy fonts) const;
    void ApplyMapDataChange(const MapDataChange& change);
    // Keeps the view inside limits that a map-data change moved, and tells
    // the observers when the view moved.
    void CheckViewAfterMapDataChange();

    // -- Style sheets --

    // Installs style sheets and notifies a style change; on failure the
    // previous sheets are installed again (unless the first of them is still
    // the empty slot of a new map) and the failure is thrown.
    void ApplyStyleSheets(const StyleSheetList& styleSheets, const VariableDictionary* variables,
                          const std::vector<BlendStyle>* blendStyles);
    // Replaces the entry at the index in a copy of the list and installs it.
    void ReplaceStyleSheet(std::shared_ptr<const StyleSheetData> data, size_t index);
    void SetStyleSheetsSteps(const StyleSheetList& styleSheets, const VariableDictionary* variables,
                             const std::vector<BlendStyle>* blendStyles);
    void SetStyleSheetTextSteps(const char* text, size_t length, size_t index);
    void SetStyleSheetFileSteps(const MString& fileName, size_t index);

    // -- View --

    void SetResolutionDpiSteps(double dpi);
    // Clears the image flag, keeps the view inside the limits and notifies a view change.
    void ViewChangeSteps();
    // The map's view transform, to undo a view change with.
    using SavedView = ViewTransform;
    SavedView SaveView();
    void RestoreView(const SavedView& saved);
    void ConvertMapGeometrySteps(MapGeometry& geometry, CoordType to);
    void PanSteps(const Point2<double>& from, CoordType fromType, const Point2<double>& to, CoordType toType);
    void ZoomAndRotateSteps(double angleDegrees, double factor, const Point2<double>& point, CoordType type);
    void GetMapExtentSteps(CoordType type, double& minX, double& minY, double& maxX, double& maxY);
    void GetViewCornersSteps(CoordType type, Point2<double>* corners);
    void GetViewExtentSteps(CoordType type, double& minX, double& minY, double& maxX, double& maxY);
    // The map bitmap, drawn again first when the view, style or data changed.
    const Bitmap& MapBitmapSteps(bool* redrawn);
    Point DisplayToMapPoint(double x, double y) const;
    double MapUnitsPerPixel() const;
    void SetViewObjectsSteps(const MapObject* const* objects, size_t count, double marginPixels, double minimumScale);

    // -- Map data --

    void InsertPointObjectSteps(int32_t handle, const MString& layer, double x, double y, CoordType coordType,
                                const MString& attributes, FeatureInfo featureInfo, uint64_t& id,
                                ExistingObject existing);
    void DeleteObjectsSteps(int32_t handle, uint64_t first, uint64_t last, uint64_t& count, const MString& condition);
    void InsertEllipseSteps(int32_t handle, const MString& layer, double centreX, double centreY, CoordType centreType,
                            double radiusX, double radiusY, CoordType radiusType, double rotationDegrees,
                            const MString& attributes, FeatureInfo featureInfo, uint64_t& id, ExistingObject existing);

    // -- Routing, route display and navigation --

    CNavigator& EnsureNavigator();
    // Clears the navigator's observer, then destroys it, which waits for its
    // routing thread to finish the running job and its callback.
    void RetireNavigator();
    // Retires the navigator and forgets the built-in profiles.
    void DropNavigator();
    std::vector<RoutePoint> MapRoutePoints(const RouteCoordSet& points);
    void StartRouteJob(RouteCallback callback, const RouteProfile& profile, const RouteCoordSet& points,
                       const BestOrderOptions* order, PendingJobs pending);
    void DisplayRouteSteps(RouteShow show);
    void UseRouteSteps(std::shared_ptr<const Route> route);
    void DeleteRouteObjectsSteps();
    void UpdateRouteObjectSteps(std::optional<Point> position);
    void SetPositionMarkerSteps(const Point& position, const Point& headingVector);
    void NavigateSteps(const NavigationFix& fix);
    // Applies the follow mode's centre and heading to the view.
    void FollowPosition(const Point& position, double headingDegrees, const Point& headingVector);
    void CentreOnPosition(const Point& position);
    void UpdateRouteWarningsSteps();
    void UpdateTrackSteps();
    // Inserts or replaces one route part as a line and its envelope.
    void SetRouteAttributes(const MPath& path, const MString& layer, const RouteProfile& profile, int32_t profileNumber,
                            double seconds, double metres, bool travelled, uint64_t& lineId, uint64_t& envelopeId);
    void DeleteRouteParts(uint64_t& lineId, uint64_t& envelopeId);
    // Sets "ROUTE_PROFILE"; a change invalidates the image and is told as a style change.
    void SetRouteProfileVariable(const std::string& name);
    String RouteDistanceText(double metres) const;
    String RouteTimeText(double seconds) const;

    // -- Finding --

    void FindAsyncSteps(FoundObjectsCallback callback, const FindParam& param, PendingFinds pending);

    // -- Members --

    std::shared_ptr<FrameworkEngine> m_engine;
    std::shared_ptr<FrameworkMapDataSet> m_mapDataSet;
    std::shared_ptr<CMap> m_map;
    std::shared_ptr<CMapDrawParam> m_drawParam;
    std::unique_ptr<FrameworkView> m_view;
    bool m_mapImageValid = false;
    std::vector<std::weak_ptr<MFrameworkObserver>> m_observers;
    std::weak_ptr<Legend> m_turnInstructionLegend;
    std::string m_locale;
    // In map units; empty until limits are set.
    MapGeometry m_viewLimits;
    bool m_viewLimitsFollowExtent = false;
    // What the tile loader changed since the last UpdateTiles, under a lock of
    // its own: no thread holds it while asking for the set's mutex.
    std::mutex m_pendingChangeMutex;
    MapDataChange m_pendingChange;
    bool m_changePending = false;

    // The sessions of the calls' areas, each in the room of its calls.
    std::unique_ptr<TRouteSession> m_route;
    std::unique_ptr<TEditSession> m_edit;
    std::unique_ptr<TTileSession> m_tiles;
    // Last, so that the find worker's thread stops before any other member
    // goes (it reads only its own copy of the framework, so the destructor's
    // body may run first).
    std::unique_ptr<TFindService> m_find;
};

template <typename Callable>
void Framework::NotifyObservers(Callable&& callable) {
    // A copy: an observer may register another from inside the call.
    const std::vector<std::weak_ptr<MFrameworkObserver>> observers = m_observers;
    bool expiredSeen = false;
    for (const std::weak_ptr<MFrameworkObserver>& entry : observers) {
        if (const std::shared_ptr<MFrameworkObserver> observer = entry.lock())
            callable(*observer);
        else
            expiredSeen = true;
    }
    if (expiredSeen)
        PurgeObservers();
}

} // namespace ZandrivelCore
