#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/ViewTransform.h"
#include "graphics/paint/Color.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "rendering/style/BlendStyle.h"
#include "rendering/style/VariableDictionary.h"
#include "rendering/view/MapViewGeometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class C32BitColorBitmapGraphicsContext;
class CEngine;
class Route;
class TerrainHeightFinder;
class CIcon;
class CKeptMapStore;
class CMapDataBase;
class CMapStyle;
class CStripWorkers;
class CNoticeManager;
class FrameworkMapDataSet;
class Address;
class GraphicsContext;
class MapObject;
class Outline;
class StyleSheetData;
enum class MapObjectType : int32_t;
struct CMapDrawParam;
class StringMatchFlags;
struct AddressFindParam;
struct FindParam;
struct MapGeometry;
struct TFoundObject;
struct TDrawingStyle;
struct TLabelMeasures;
struct TLabelTestContexts;
struct XmlErrorLocation;
class MNoticeLegend;
enum class NoticeKind : int32_t;
struct NoticePosition;
struct TNoticeImage;

// One point of a route's height profile.
struct THeightProfilePoint {
    double longitude = 0;
    double latitude = 0;
    // Metres of terrain height.
    double height = 0;
    // Seconds and metres along the route.
    double time = 0;
    double distance = 0;
};

// Whether a point that a view operation centres on is first held inside the map extent.
enum class ExtentClamp {
    None,
    ToMapExtent
};

// Whether a style compile reads every section of the sheets, so that an error
// in a part the current scale skips is found too.
enum class StyleValidation {
    None,
    AllSections
};

// The map view of one framework: the map-data set and engine it draws from,
// the view transform between map units and the display, the display size, the
// scale in two forms, the resolution, the scale limits, the style sheets with
// their variables and blend styles, the compiled style for the current
// settings, the shared notices and the label collision contexts. One thread
// uses a map at a time; it has no lock of its own. Perspective contexts, where
// taken, are the tilted graphics context of the view or null for a flat view.
class CMap {
public:
    using StyleSheetList = std::vector<std::shared_ptr<const StyleSheetData>>;

    static constexpr double KDefaultResolution = 0.5;
    static constexpr double KLowestResolution = 1.0 / 256;
    static constexpr double KHighestResolution = 256;
    static constexpr double KLowestScaleLimit = 100;
    static constexpr double KHighestScaleLimit = 1000000000;
    // The scale at which SetView measures a geometry on the display.
    static constexpr double KMeasuringScale = 100000;
    // A new view shows the whole map, but no closer than this.
    static constexpr double KInitialMinimumScale = 500;
    // The largest display drawn: the bitmap context's widest row, and 2^28
    // pixels (a 1 GiB bitmap, of which a view keeps two), enough for an A4
    // page at 1200 dots per inch.
    static constexpr int32_t KMaxDisplaySide = 32767;
    static constexpr int64_t KMaxDisplayPixels = int64_t(1) << 28;
    // Zoom factors this small count as no zoom.
    static constexpr double KSmallestZoomFactor = 1e-7;
    static constexpr uint32_t KDefaultOutlineColor = 0xFFFFFFFF;
    static constexpr uint32_t KDefaultMapBorderColor = 0xFFD3D3D3;
    // The night colour of a new view.
    static constexpr const char* KDefaultNightColorText = "ncsblue+0.75black";

    // Shows the whole map extent when both sizes are above 0, else keeps the
    // identity view flipped in y; negative sizes become 0. Throws
    // Result::InvalidArgument without a set or a main map or for a size
    // CheckDisplaySize refuses, and what the main map's projection throws.
    CMap(std::shared_ptr<FrameworkMapDataSet> dataSet, int32_t width, int32_t height);
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap();

    // -- Construction and copying --

    // Shares the other map's notice manager from now on.
    void CopyNoticeManager(const CMap& other);
    // The unit vector labels are turned by; (0, 1) for upright labels.
    Point2<double> RotationVector() const noexcept { return m_labelRotationVector; }
    // Sets the label rotation vector: (0, 0) gives (0, 1), any other is made a unit vector.
    void SetRotationVector(double x, double y) noexcept;
    // Stores the locale and sets the localized-name key "name:" + locale (empty for an empty locale).
    void SetLocale(const MString& locale);
    const String& Locale() const noexcept { return m_locale; }
    // The attribute holding names in the user's language, or empty.
    const String& LocalizedNameKey() const noexcept { return m_localizedNameKey; }

    // -- Data access --

    // The shared engine graphics contexts of the map are made on.
    const std::shared_ptr<CEngine>& Engine() const noexcept { return m_engine; }
    const std::shared_ptr<FrameworkMapDataSet>& DataSet() const noexcept { return m_dataSet; }
    const std::shared_ptr<CNoticeManager>& NoticeManager() const noexcept { return m_noticeManager; }
    // The map the data set was opened with.
    std::shared_ptr<CMapDataBase> MainDataBase() const;
    // The current array of map data bases, taken under the data set's mutex.
    std::shared_ptr<const CMapDataBaseArray> MapDataBaseArray() const;
    // A point in degrees in map units, through the main map's projection.
    Point2<double> DegreesToMapPoint(const Point2<double>& degrees) const;
    // A point in map units in degrees, through the main map's projection.
    Point2<double> MapPointToDegrees(const Point2<double>& mapUnits) const;

    // -- Coordinates --

    // Converts count points in place, x and y strideBytes apart, between
    // coordinate types; nothing when the types are equal or the count is 0.
    // Throws Result::Unimplemented for map metres when the main map does not
    // store 1/32 projected units, Result::ProjectionOverflow when the
    // perspective context cannot show a point, and the projection's failures;
    // the points before the failing one stay converted.
    void ConvertCoords(double* xBase, double* yBase, size_t strideBytes, size_t count, CoordType from, CoordType to,
                       GraphicsContext* perspective) const;
    // As ConvertCoords over interleaved x, y doubles (doubleCount / 2 points).
    void ConvertPoints(double* coordinates, size_t doubleCount, CoordType from, CoordType to,
                       GraphicsContext* perspective) const;
    // One converted point.
    Point2<double> ConvertPoint(const Point2<double>& point, CoordType from, CoordType to,
                                GraphicsContext* perspective) const;
    // The geometry in map units as MapGeometry::ToOutline makes it; a closed
    // geometry in display pixels has each contour reversed, so that it keeps
    // its winding when y turns from down to up. Throws what the conversion
    // throws and Result::FixedPointOverflow for a coordinate outside the
    // 32-bit range or not a number.
    Outline GeometryToMapOutline(const MapGeometry& geometry, GraphicsContext* perspective) const;
    // The map-unit box around the four display corners.
    RectFP DisplayBoundsInMapUnits(GraphicsContext* perspective) const;
    // The WGS84 geodesic distance in metres between two points of the coordinate type.
    double DistanceInMetres(double x1, double y1, double x2, double y2, CoordType type,
                            GraphicsContext* perspective) const;

    // -- Scale and rotation --

    // Recomputes the scale and the rounded scale from the view transform and the
    // resolution, dropping the compiled style when either changed.
    void UpdateScale();
    // The scale denominator of the view transform, a whole number.
    double Scale() const noexcept { return m_scale; }
    // The rounded scale: corrected by the projection at the display centre, two significant digits above 100.
    double ScaleDenominator() const noexcept { return double(m_roundedScale); }
    // The mean of the projection's x and y scale factors under the display centre.
    double CentreScaleFactor() const;
    double Resolution() const noexcept { return m_resolution; }
    // Sets points per pixel, held to 1/256 .. 256, and updates the scale;
    // Result::InvalidArgument for a value that is not a number.
    void SetResolution(double pointsPerPixel);
    double MinimumScale() const noexcept { return m_minimumScale; }
    double MaximumScale() const noexcept { return m_maximumScale; }
    // Sets the scale limits (a maximum of 0 or less means the highest); the view stays.
    void SetScaleLimits(double minimum, double maximum);
    // Zooms about the display centre to the scale denominator, within the
    // limits; Result::InvalidArgument for a denominator that is not finite.
    void SetScale(double denominator);
    // Zooms so that the scale corrected by the centre scale factor is the
    // denominator; Result::InvalidArgument for one that is not finite.
    void SetTrueScale(double denominator);
    // The view's rotation in degrees, 0 up to 360.
    double Rotation() const noexcept;
    // Sets the absolute rotation about the display centre; the scale and the
    // compiled style stay. Result::InvalidArgument for degrees that are not finite.
    void SetRotation(double degrees);

    // -- View operations --

    const ViewTransform& View() const noexcept { return m_geometry.transform; }
    // The view transform and the display size, without a perspective.
    const MapViewGeometry& ViewGeometry() const noexcept { return m_geometry; }
    // Puts back a view transform taken earlier (to undo a change) and updates the scale.
    void SetViewTransform(const ViewTransform& view);
    // Throws Result::InvalidArgument for a display size beyond KMaxDisplaySide
    // or KMaxDisplayPixels; sizes of 0 or less count as 1.
    static void CheckDisplaySize(int32_t width, int32_t height);
    int32_t DisplayWidth() const noexcept { return m_geometry.width; }
    int32_t DisplayHeight() const noexcept { return m_geometry.height; }
    // Moves the view so that the map content at the first point is shown at
    // the second; Result::InvalidArgument, the view unchanged, when either
    // point is no finite map point.
    void Pan(double x1, double y1, CoordType type1, double x2, double y2, CoordType type2,
             GraphicsContext* perspective);
    // Sets the display size (at least 1 x 1), keeping the map point at the centre
    // (held to the maps' extent unless that is empty) there; the label-test
    // contexts are made again when next needed. A size CheckDisplaySize
    // refuses, or a centre that cannot be found, throws with nothing changed.
    void Resize(int32_t width, int32_t height, GraphicsContext* perspectiveBefore, GraphicsContext* perspectiveAfter);
    // Rotates by the angle (radians) and zooms by the factor (above 1 shows more
    // detail) about the display pixel (x, y), within the scale limits.
    void ZoomAndRotate(double angle, double factor, double x, double y);
    // Shows the point at the display centre moved by the offset (fractions of
    // the display width and height); Result::InvalidArgument, the view
    // unchanged, for a point or offset that is not finite.
    void SetViewCentre(const Point2<double>& point, CoordType type, const Point2<double>& offset, ExtentClamp clamp,
                       GraphicsContext* perspective);
    // Shows the geometry centred and as large as fits inside the margin, but at
    // a scale denominator of at least the minimum. When measuring the geometry
    // throws, the previous scale is restored (the new centre stays) and the
    // Result thrown on.
    void SetView(const MapGeometry& geometry, double marginPixels, double minimumScale, ExtentClamp clamp,
                 GraphicsContext* perspective);

    // -- Drawing --

    // Draws one frame of the view into the target with the draw parameters:
    // background, objects and labels. Throws Result::Interrupted when the
    // engine's interrupt flag is set while drawing, leaving what was drawn.
    // A frame of a bitmap is drawn in strips on as many threads as the
    // parameters ask for; the view keeps those threads, with an engine each,
    // for its next frames.
    void Draw(GraphicsContext& target, std::shared_ptr<const CMapDrawParam> drawParam);
    // Forgets the objects kept from the last frame, so that the next frame
    // reads the maps again: for changes of the data that the data bases'
    // own counters do not show, and to free the memory.
    void DropKeptStore() noexcept;
    // How many times frames read their objects from the maps, rather than
    // drawing the ones kept from the frame before.
    uint64_t StoreReads() const noexcept;
    // The threads a frame is drawn on for the wanted count (0: the
    // hardware's), the calling thread among them: 1 up to KMaxDrawThreads.
    static size_t DrawThreadCount(uint32_t wanted) noexcept;
    // More threads than this share out too little of a frame each.
    static constexpr size_t KMaxDrawThreads = 64;

    // -- Label collisions --

    // The label-test bitmap of the display size, made on first use.
    C32BitColorBitmapGraphicsContext& LabelTestContext();
    // The label-test contexts of the display size, made on first use.
    TLabelTestContexts& LabelTestContexts();
    // The label sizes measured by the frames of this view, made on first use.
    const std::shared_ptr<TLabelMeasures>& LabelMeasures();

    // -- Light --

    // Unit vectors from which three-dimensional buildings are lit.
    const Point3& FirstLightDirection() const noexcept { return m_firstLight; }
    const Point3& SecondLightDirection() const noexcept { return m_secondLight; }

    // -- Style settings --

    // Replaces whichever of the list, variables and blend styles are given,
    // drops the compiled style and compiles it anew with every section read.
    // Nothing at all when none is given. A failing compile throws with the new
    // settings installed and no compiled style.
    void SetStyleSheets(const StyleSheetList* styleSheets, const VariableDictionary* variables,
                        const std::vector<BlendStyle>* blendStyles, XmlErrorLocation* location);
    const StyleSheetList& StyleSheets() const noexcept { return m_styleSheets; }
    const VariableDictionary& Variables() const noexcept { return m_variables; }
    // Sets a variable, or removes it for an empty value; true (and the compiled
    // style dropped) unless it already had that value.
    bool SetStyleSheetVariable(const MString& name, const MString& value);
    // The fixed style scale, 0 for the rounded scale.
    double StyleScale() const noexcept { return m_styleScale; }
    // Sets the fixed style scale (0 for none); a change drops the compiled style.
    void SetStyleScale(double denominator);
    // Installs a custom set with a copy of the list, or with null goes back to
    // the day set; true (and the compiled style dropped) when the current set changed.
    bool SetBlendStyle(const std::vector<BlendStyle>* blendStyles);
    // Switches between the night and the day set; returns whether night was current.
    bool SetNightMode(bool on);
    // Switches between the monochrome and the day set; returns whether monochrome was current.
    bool SetMonochrome(bool on);
    // Remakes the night set from the colour.
    void SetNightModeColor(Color color);
    // True when the night set is current.
    bool NightMode() const noexcept { return m_currentBlendStyles == m_nightBlendStyles; }
    // True when the monochrome set exists and is current.
    bool Monochrome() const noexcept {
        return m_monochromeBlendStyles && m_currentBlendStyles == m_monochromeBlendStyles;
    }
    const std::shared_ptr<const BlendStyleSet>& CurrentBlendStyles() const noexcept { return m_currentBlendStyles; }

    // -- Compiled style --

    // Compiles the style when there is none; a failing compile throws and
    // leaves none. The location, when given, receives the XML error position.
    void EnsureStyle(XmlErrorLocation* location, StyleValidation validation);
    // The compiled style, compiled first when needed.
    std::shared_ptr<const CMapStyle> Style();
    // The compiled style as it is, null when it has been dropped.
    const std::shared_ptr<const CMapStyle>& CompiledStyle() const noexcept { return m_style; }
    // Drops the compiled style, so that the next draw compiles it again (after a new font, say).
    void DropStyle() noexcept { m_style.reset(); }
    // The fill colour of the style layer "outline", compiled first when
    // needed; KDefaultOutlineColor when the style has no such layer.
    Color OutlineColor();
    // The fill colour of the style layer "map-border", compiled first when
    // needed; KDefaultMapBorderColor when the style has no such layer.
    Color MapBorderColor();
    // The drawing style the compiled style gives such an object (for legend
    // samples); false, and a null style, when the parameters draw no objects.
    bool FindDrawingStyle(const CMapDrawParam& param, const MString& attributes, MapObjectType objectType,
                          const MString& layerName, FeatureInfo featureInfo, const MString& label,
                          const TDrawingStyle** style);
    // The icon a point object is drawn with: the style's icon named by the
    // object's icon-reference attribute, else the style's own icon, or null
    // (the colour then stays). With an icon, the colour becomes the style's
    // icon colour or the object's colour attribute; a text icon shows the
    // object's text attribute through a copy, the style's icon staying as compiled.
    std::shared_ptr<CIcon> IconForObject(Color& color, const TDrawingStyle& style, const MapObject& object);

    // -- Notices and the hit test --

    // Installs a legend as the kind's notice on the shared notice manager, or
    // with null removes that notice.
    void SetLegendNotice(std::shared_ptr<MNoticeLegend> legend, const NoticePosition& position, NoticeKind kind);
    // Enables or disables the legend notice, when there is one.
    void EnableLegend(bool on);
    // Enables or disables the turn-instruction notice, when there is one.
    void EnableTurnInstructions(bool on);
    // Enables or disables every notice.
    void EnableNotices(bool on);
    // Draws the enabled notices into the context, each at its display
    // position minus the origin (pixels).
    void DrawNotices(GraphicsContext& context, const Point& origin);
    // The enabled notices drawn into a bitmap just large enough for their
    // part of the display, with the display position of its top left corner;
    // no bitmap when nothing of them is on the display.
    TNoticeImage DrawNoticesToBitmap();
    // The objects drawn within the radius (pixels, held to 1..32767) of the
    // display pixel, as drawn with their styles (line widths, icons), at
    // most the maximum count of them in the order offered, pieces of one
    // feature merged. Leaves the disc in the label-test bitmap; must not run
    // during a draw pass of this map. Throws what the style compile, the
    // map data bases and the perspective transforms throw.
    std::vector<MapObjectPointer> FindInDisplay(const Point& pixel, int32_t radius, uint64_t maxCount,
                                                const std::shared_ptr<const CMapDrawParam>& param,
                                                GraphicsContext* perspective);
    // The find of the parameters over every map data base of the current
    // array, its clip and location converted to map units from their own
    // coordinate type (display pixels through the perspective context when
    // given): ranked best first and cut to the maximum count. Throws what the
    // conversions and the find throw.
    std::vector<MapObjectPointer> Find(const FindParam& param, GraphicsContext* perspective) const;
    // The address find of every map data base of the current array
    // (CMapDataBase::FindAddress) with the engine's abbreviations, each one's
    // objects after the last's, with the data base beside each. Throws what
    // the data bases throw.
    std::vector<TFoundObject> FindAddress(const AddressFindParam& request) const;
    // The buildings, amenities, tourist places, address points and named land,
    // water and rail features whose names, house names or numbers match the
    // text in the place's box (a point place's grown by the radius of its
    // kind: 6 km for a city down to 250 m for a locality), found as Find does;
    // fuzzy matching is dropped for texts shorter than 4 units, which would
    // take nearly every house number. Throws what the find throws.
    std::vector<MapObjectPointer> FindInPlace(const MapObject& place, StringMatchFlags flags,
                                              const MString& text) const;
    // Fills the address of the object from the objects around its centre
    // (names in the locale's language). Throws what the map data bases throw.
    void GetAddress(Address& address, const MapObject& object, const MString& locale) const;
    // The address of the object from its own attributes alone; complete tells
    // whether it names its street, locality and a wider area or country.
    Address GetAddressForObject(const MapObject& object, const MString& locale, bool& complete) const;

    // -- Terrain heights --

    // The terrain height at each map point (map units), -32768 where none is
    // known. The height finder and its cache of 16 height objects last until
    // the map-data set's change counter moves. Failures of the height search
    // (Result::NoInverse for an array transform without inverse) pass out.
    std::vector<double> Heights(const std::vector<Point2<double>>& mapPoints);
    // The route's height profile, a point every step metres (100 for a step of
    // 0 or less) from its start and one at its end; Result::NotFound when any
    // of them has no height. Conversions to degrees and the height search
    // throw their own Results.
    std::vector<THeightProfilePoint> RouteHeightProfile(const Route& route, double stepMetres);

private:
    // A point of the type in map units; other types count as map units.
    Point2<double> ToMapUnits(Point2<double> point, CoordType from, const MapViewGeometry& view) const;
    // A map-unit point in the type; other types leave it unchanged.
    Point2<double> FromMapUnits(Point2<double> point, CoordType to, const MapViewGeometry& view) const;
    // The map point held inside the data set's extent; unchanged when that is empty.
    Point2<double> ClampToExtent(Point2<double> mapPoint) const;
    // A copy of the geometry converted to the coordinate type, as ConvertCoords.
    MapGeometry ConvertedGeometry(const MapGeometry& geometry, CoordType to, GraphicsContext* perspective) const;
    // The display-pixel box of a map-unit geometry's points.
    RectFP DisplayBounds(const MapGeometry& mapGeometry, GraphicsContext* perspective) const;
    // Makes the set current; drops the compiled style when that changed it.
    bool MakeCurrent(const std::shared_ptr<const BlendStyleSet>& set);

    std::shared_ptr<FrameworkMapDataSet> m_dataSet;
    std::shared_ptr<CEngine> m_engine;
    std::shared_ptr<CNoticeManager> m_noticeManager;
    std::shared_ptr<const CMapStyle> m_style;
    StyleSheetList m_styleSheets;
    double m_scale = 0;
    int32_t m_roundedScale = 0;
    double m_styleScale = 0;
    VariableDictionary m_variables;
    std::shared_ptr<const BlendStyleSet> m_currentBlendStyles;
    std::shared_ptr<const BlendStyleSet> m_dayBlendStyles;
    std::shared_ptr<const BlendStyleSet> m_nightBlendStyles;
    std::shared_ptr<const BlendStyleSet> m_monochromeBlendStyles;
    // Without a perspective: calls that take a perspective context lend it one.
    MapViewGeometry m_geometry;
    std::unique_ptr<TLabelTestContexts> m_labelTestContexts;
    std::shared_ptr<TLabelMeasures> m_labelMeasures;
    double m_resolution = KDefaultResolution;
    double m_minimumScale = KLowestScaleLimit;
    double m_maximumScale = KHighestScaleLimit;
    Color m_outlineColor{KDefaultOutlineColor};
    Color m_mapBorderColor{KDefaultMapBorderColor};
    String m_locale;
    String m_localizedNameKey;
    Point2<double> m_labelRotationVector{0, 1};
    Point3 m_firstLight;
    Point3 m_secondLight;
    // Made by Heights for the change counter it was made for.
    std::unique_ptr<TerrainHeightFinder> m_terrainHeights;
    // The objects of the last frame, for the frames after it.
    std::unique_ptr<CKeptMapStore> m_keptStore;
    // Made by Draw for its first frame on several threads; last, so that its
    // threads are joined before anything they read goes.
    std::unique_ptr<CStripWorkers> m_stripWorkers;
};

} // namespace ZandrivelCore
