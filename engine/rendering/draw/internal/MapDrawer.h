#pragma once

#include "foundation/core/String.h"
#include "geometry/ops/FlatPath.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Rect.h"
#include "graphics/paint/Color.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/draw/MapStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class C32BitColorBitmapGraphicsContext;
class CEngine;
class CKeptMapStore;
class CStripWorkers;
class CIcon;
class CLabelGraphicsContext;
class CMap;
class CMapStyle;
class GraphicsContext;
class MContour;
class MPath;
class MapObject;
class TTestLabelGraphicsContext;
class TTestZGraphicsContext;
struct CMapDrawParam;
struct TBridgeStyle;
struct TDrawingStyle;
struct PerspectiveMatrices;
struct TLabel;
struct TLabelStyle;
struct TLabelTestContexts;
struct TLineStyle;

// What a drawer does with the objects of its view.
enum class MapDrawerMode : uint8_t {
    Collecting = 0,
    Drawing = 1,
};

// One pass of drawing a map view into a graphics context: the background,
// then the style layers range by range, objects level by level and then the
// labels of the range. Lives for one pass, on one thread.
class CMapDrawer {
public:
    // One wall or roof of an extruded shape, in 1/64 pixel, drawn back to front by key.
    struct TExtrusionPart {
        int32_t key = 0;
        // How far the fill is lightened towards white, 0-255.
        int32_t shade = 0;
        Outline outline;
    };

    // A drawer of the map into the target (null when collecting); compiles the map's style when it has none.
    CMapDrawer(CMap& map, GraphicsContext* target, std::shared_ptr<const CMapDrawParam> drawParam, MapDrawerMode mode);
    ~CMapDrawer();
    CMapDrawer(const CMapDrawer&) = delete;
    CMapDrawer& operator=(const CMapDrawer&) = delete;

    // A drawer of one strip of the frame the other drawer draws: its map,
    // style, store, parameters, rectangles and interrupt flag, drawing into
    // the target (limited to the strip's rows) and testing bridges against
    // the scratch contexts, whose marked boxes go to marks.
    CMapDrawer(const CMapDrawer& frame, GraphicsContext& target, TLabelTestContexts& scratch, std::vector<Rect>& marks);

    // Draws from the store the keeper keeps across frames (when drawing),
    // rather than from one read for this pass alone.
    void UseKeptStore(CKeptMapStore& keeper) noexcept { m_keptStore = &keeper; }
    // Takes the clip, switches and display and drawing rectangles from the map and the target.
    void InitViewArea();
    // Draws the whole view; throws Result::Interrupted when the engine's interrupt flag is found set.
    void Draw();
    // Whether Draw may be shared out in strips: the target is a 32-bit
    // colour bitmap (through a perspective or not) of some size, objects are
    // drawn, labels go to no handler, and the style draws no text and nothing
    // into the target while labels are placed (text and the target belong to
    // the labelling thread then).
    bool CanDrawInStrips();
    // Draws what Draw draws, byte for byte, in horizontal strips shared by
    // the workers and the calling thread, while the calling thread places the
    // labels of the whole frame. Throws as Draw; a worker's failure is thrown
    // on once every strip has stopped.
    void DrawInStrips(CStripWorkers& workers);
    // Builds the store of the pass, then draws the background and sets the draw mode.
    void Prepare();
    // The store part of Prepare: clears the label bitmap, builds the store.
    void PrepareStore();
    // The target part of Prepare: the background, then the draw mode.
    void PrepareTarget();
    // Draws the objects of the style layers first up to end (excluded), level by level.
    void DrawObjects(size_t first, size_t end);
    // Places the labels of the style layers first up to end (excluded), label pass by label pass.
    void DrawLabels(size_t first, size_t end);
    // Places the labels and icons of one condition's objects in the label
    // bitmap, points first, then lines, then polygons; each is drawn at the
    // first place where it collides with nothing placed before. Throws
    // Result::Interrupted when the engine's interrupt flag is set.
    void DrawObjectLabels(const CMapStore::TLabelItem& item);
    // Draws polygons, textures and then the lines of a run of groups of one level.
    void DrawLayerGroup(const CMapStore::TLevel& level, size_t first, size_t end);
    // Draws the lines of a run of groups of one level in four passes: bridge
    // sides, borders, interiors with symbols, highlights.
    void DrawLines(const CMapStore::TLevel& level, size_t first, size_t end);
    // Draws the shadow and visible sides of one bridge line.
    void DrawBridge(const MapObject& object, const TBridgeStyle& style, int32_t level);
    // The parts of a highlight chain one pass draws.
    struct THighlightParts {
        bool borders = false;
        bool interiors = false;
        bool symbols = false;
    };
    // Draws the highlight chain of one line: the parts asked for.
    void DrawHighlights(const TDrawingStyle& style, const MapObject& object, THighlightParts parts);
    // Queues the walls and roof of a polygon (1/64 pixel) raised by its
    // heights; false when it is to be drawn flat.
    bool DrawExtrudedShape(const MPath& polygon, double top, double bottom);
    // As DrawExtrudedShape for a target drawing in perspective.
    bool DrawExtrudedShapeInPerspective(const MPath& polygon, double top, double bottom);
    // Appends one part to the extrusion queue.
    void QueueExtrusionPart(int32_t key, int32_t shade, Outline outline);
    // Queues the wall of the edge from p to c, drawn as corners (c and p at the
    // bottom, then p and c at the top), under the key when it faces the viewer,
    // keeping the largest key queued; its top edge joins the roof contour.
    void QueueWall(Point p, Point c, const std::array<Point, 4>& corners, int32_t key, Contour& roofContour,
                   int32_t& largestKey);
    // Queues the roof after every wall of its shape.
    void QueueRoof(int32_t largestWallKey, Outline roof);
    // Sorts the queue back to front and draws it with the style's fill and border.
    void DrawExtrusionQueue(const TDrawingStyle& style);

    // The store of the pass, null before Prepare.
    const std::shared_ptr<CMapStore>& Store() const noexcept { return m_store; }
    // The parts queued for the condition being drawn.
    const std::vector<TExtrusionPart>& ExtrusionQueue() const noexcept { return m_extrusionQueue; }

private:
    // Label placement. Positions are 1/64 pixel unless named otherwise.
    // Builds the object's label and extra label; gives those to place, in order.
    size_t BuildObjectLabels(const TDrawingStyle& style, const MapObject& object, bool iconOrSymbols,
                             std::array<TLabel*, 2>& labels);
    // Places one label of the object by the object's type.
    void PlaceObjectLabel(TLabel& label, const MapObject& object);
    void DrawPointLabel(TLabel& label, Point point, Point direction, bool iconsMayBeCut);
    void DrawLineLabel(TLabel& label, const MContour& contour, FeatureInfo info);
    void DrawPolygonLabel(TLabel& label, const MPath& polygon, const Point* reference);
    // 0 when the label was drawn (or had nothing to draw), else the collision code.
    uint32_t PlaceLabel(TLabel& label, Point2<double> position, const Point* iconPosition);
    bool PlaceLabelAroundRect(TLabel& label, const RectFP& rect);
    // Tries the label's variants along the flattened path (pixels); an icon
    // point places the icon with a label of the position "icon".
    bool PlaceLabelAlongPath(TLabel& label, FlatPath& path, const Point* iconPoint);
    bool PlacePolygonLabel(TLabel& label, const MPath& polygon, const Rect& box, const Point* reference);
    // The variants a label is tried in, in order; the first is its layout now.
    size_t LabelVariants(TLabel& label, bool allowWrap, std::array<uint32_t, 4>& variants);
    uint32_t TestIcon(TLabel& label, const Point& point, const Point& direction);
    uint32_t DrawIcon(TLabel& label, const Point& point, const Point& direction);
    uint32_t PlaceIcon(TLabel& label, const Point& point, const Point& direction);
    // Takes a path (1/64 pixel) through the target's perspective, when it has one
    // on, to where the display shows it; false when a point cannot be shown.
    bool ToDisplay(Outline& path) const;
    // Reserves the path stroked with the width (pixels), or filled when the width is 0, at level 1.
    void MarkLabelArea(const MPath& path, double width);

    void ThrowIfInterrupted() const;
    // Draws the objects of the layers first up to end (excluded), the parts
    // before and after the split index one after the other.
    void DrawRangeObjects(size_t first, size_t end);
    // The label passes of the layers first up to end (excluded): the first
    // and last layer of each.
    std::vector<std::pair<size_t, size_t>> LabelPasses(size_t first, size_t end) const;
    // Draws the label bitmap into the target as it is, flat, over the whole display.
    void DrawLabelBitmap(const Bitmap& labels);
    // What the strips of a frame share, and one strip's work.
    struct TStripFrame;
    struct TStrip;
    // Draws one strip into fresh contexts over the frame's bitmap, on the strip's worker.
    void DrawStrip(const TStrip& strip);
    // Records the box of a bridge marked into the scratch contexts of a strip.
    void NoteScratchMark(const MPath& path, double widthPixels);
    void DrawBackground();
    void DrawPolygons(const MapObjectList& polygons, const TDrawingStyle& style);
    void DrawTextures(const MapObjectList& arrays, const TDrawingStyle& style);
    // The line style of the object's route status: the bridge's, the tunnel's or the ordinary one.
    const TLineStyle& LineStyleOf(const TDrawingStyle& style, const MapObject& object) const;

    CMap& m_map;
    std::shared_ptr<const CMapStyle> m_style;
    std::shared_ptr<CEngine> m_engine;
    std::shared_ptr<CMapStore> m_store;
    CKeptMapStore* m_keptStore = nullptr;
    GraphicsContext* m_target = nullptr;
    C32BitColorBitmapGraphicsContext* m_labelBitmap = nullptr;
    TTestLabelGraphicsContext* m_labelTest = nullptr;
    TTestZGraphicsContext* m_zTest = nullptr;
    Rect m_displayRect;
    Rect m_drawingRect;
    Rect m_clip;
    bool m_drawObjects = true;
    bool m_drawLabels = true;
    std::shared_ptr<const CMapDrawParam> m_drawParam;
    MapDrawerMode m_mode = MapDrawerMode::Drawing;
    std::vector<TExtrusionPart> m_extrusionQueue;
    // The object's label and extra label, reused for every object.
    std::unique_ptr<TLabel> m_label;
    std::unique_ptr<TLabel> m_extraLabel;
    // Label texts with their duplicate-grid cells already placed.
    std::set<String, TStringLess> m_placedKeys;
    FlatPath m_flatPath;
    // The target draws in perspective, so label places are projected first.
    bool m_labelPerspective = false;
    // A strip's drawer: the boxes (pixels) its bridge tests marked in its scratch contexts.
    std::vector<Rect>* m_scratchMarks = nullptr;
};

// Whether a symbol drawn at a line's end may reach past the target's edge.
enum class SymbolReach {
    WithinTarget,
    BeyondTarget
};

// Draws the start symbol at the first point of the contour and the end symbol
// at its last (either may be null), each turned along its end segment, as far
// as the reach allows. 0, or the first non-zero result of drawing a symbol.
uint32_t DrawEndSymbols(GraphicsContext& target, CLabelGraphicsContext* labelBitmap, const MContour& contour,
                        CIcon* startSymbol, CIcon* endSymbol, SymbolReach reach, Color color);

} // namespace ZandrivelCore
