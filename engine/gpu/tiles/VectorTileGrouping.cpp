/*
 * Turns the object lists of a tile's store into draw groups, each a run of neighbouring objects
 * that share one appearance and one sort key. AddGroupsForLayerRange walks the levels and cuts
 * their lists into batches by layer group; AddGroups builds the key for each object style and
 * hands its polygons, lines and arrays to the three helpers. Objects are not reordered, so equal
 * colours that are not neighbours end in separate groups. A group holds a pointer to its list and
 * an index range, so it is valid only while the store lives and its lists stay unchanged.
 */
#include "foundation/core/Result.h"
#include "gpu/drawdata/DrawGroup.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "graphics/bitmap/Palette.h"
#include "graphics/paint/PaintServer.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"

#include <algorithm>
#include <vector>

namespace ZandrivelCore {

namespace {

// The key's fields: the group number in bits 24-31 (all ones marks 3-D),
// the level + 8 in bits 20-23, the style layer and the object style in ten bits each.
constexpr uint32_t KGroupingMaxGroupNumber = 254;
// The largest value a ten-bit field can hold.
constexpr uint64_t KGroupingMaxIndex = 1023;
constexpr size_t KGroupingTerrainClearedEntries = 16;

const String KGroupingColorAttribute(u"_color");
const String KGroupingBorderColorAttribute(u"_border_color");
const String KGroupingExtrusionTopAttribute(u"_t");
const String KGroupingRouteVectorLayer(u"route/vector");
const String KGroupingTerrainFeetLayer(u"terrain-height-feet");

// A colour attribute of the object, or the style's colour when it is absent or empty.
Color GroupingAttributeColor(const MapObject& object, const String& name, Color fallback) {
    const Text text = object.StringAttribute(name);
    return text.Empty() ? fallback : Color(text);
}

StoreMark GroupingStoreMark(const MapObject& object) { return StoreMark(object.Indices()); }

// Objects of one route value share their run: the status, and for any
// route status the one-way, drive-on-left and backward bits.
uint32_t GroupingRouteValue(FeatureInfo featureInfo) {
    const uint32_t word = featureInfo.Word();
    const uint32_t status = word & 3;
    if (status == 0)
        return 0;
    return (3 - status) * (uint32_t(1) << 27) + (word & 0x4001800);
}

void GroupingAddPolygonRuns(std::vector<TVectorObjectGroup>& groups, const MapObjectList& objects,
                            const TDrawingStyle& style, int32_t layerGroup, uint32_t key) {
    if (objects.empty())
        return;
    std::vector<Color> colors(objects.size());
    for (size_t i = 0; i < objects.size(); i++) {
        const MapObject& object = *objects[i];
        // A polygon that the store made from a border takes its colour from the border attribute
        // and the border style, not from the fill.
        colors[i] = GroupingStoreMark(object) == StoreMark::FromBorder
                        ? GroupingAttributeColor(object, KGroupingBorderColorAttribute, style.border.color)
                        : GroupingAttributeColor(object, KGroupingColorAttribute, style.fill.color);
    }
    // Adds one group for each stretch of equal colours from begin to the end of the list. The
    // colours A, A, B, A give the ranges 0-2, 2-3 and 3-4, with the end excluded.
    const auto addRuns = [&](size_t begin, uint8_t flags, uint32_t runKey) {
        for (size_t first = begin; first < objects.size();) {
            size_t end = first + 1;
            while (end < objects.size() && colors[end] == colors[first])
                end++;
            TVectorObjectGroup group;
            group.fillPaintServer = style.fill.server.get();
            group.dashArray = style.dashArray.get();
            group.color = colors[first];
            group.roundedCap = 1;
            group.borderColor = style.border.color;
            group.borderWidth = float(style.borderWidth);
            group.flags = flags;
            group.objects = &objects;
            group.first = uint32_t(first);
            group.end = uint32_t(end);
            group.layerGroup = layerGroup;
            group.key = runKey;
            group.kind = VectorObjectGroupKind::Polygon;
            groups.push_back(group);
            first = end;
        }
    };
    // The flat pass takes the whole list, extruded objects included; those get a second,
    // three-dimensional group below.
    addRuns(0, 0, key);
    if (!style.extrude)
        return;
    // The store keeps the extruded objects at the end of their list.
    for (size_t e = 0; e < objects.size(); e++) {
        // The first object with a top attribute starts the extruded part, and the runs from there
        // reach to the end of the list. This is right only as long as no flat object follows an
        // extruded one.
        if (!objects[e]->StringAttribute(KGroupingExtrusionTopAttribute).Empty()) {
            addRuns(e, KObjectGroupExtruded, key | KDrawKeyThreeDimensional);
            break;
        }
    }
}

// A line run ends where the route value, the store mark or either colour changes, so the head
// object can stand for the whole run when the style is chosen. Status 1 takes the bridge style,
// status 2 the tunnel style and the others the plain line style.
void GroupingAddLineRuns(std::vector<TVectorObjectGroup>& groups, const MapObjectList& objects,
                         const TDrawingStyle& style, int32_t level, int32_t layerGroup, uint32_t key) {
    const size_t count = objects.size();
    std::vector<Color> colors(count), borderColors(count);
    for (size_t i = 0; i < count; i++) {
        colors[i] = GroupingAttributeColor(*objects[i], KGroupingColorAttribute, style.line.fill.color);
        borderColors[i] = GroupingAttributeColor(*objects[i], KGroupingBorderColorAttribute, style.line.border.color);
    }
    for (size_t first = 0; first < count;) {
        const MapObject& head = *objects[first];
        const uint32_t route = GroupingRouteValue(head.GetFeatureInfo());
        const int64_t mark = head.Indices();
        size_t end = first + 1;
        while (end < count && GroupingRouteValue(objects[end]->GetFeatureInfo()) == route &&
               objects[end]->Indices() == mark && colors[end] == colors[first] &&
               borderColors[end] == borderColors[first])
            end++;

        const uint32_t status = head.GetFeatureInfo().Word() & 3;
        const TLineStyle* line = &style.line;
        bool bordered = true;
        if (status == 1) {
            line = &style.bridge.line;
        } else if (status == 2) {
            line = &style.tunnel.line;
            // A dashed tunnel under a solid road shows its dashes without a casing.
            bordered = !(style.tunnel.line.dashArray && !style.line.dashArray);
        }
        Color color = colors[first];
        Color borderColor = borderColors[first];
        uint32_t runKey = key;
        if (mark >= int64_t(StoreMark::Highlight)) {
            const int64_t index = mark - int64_t(StoreMark::Highlight);
            const THighlightStyle* highlight = line->highlights.get();
            // The distance of the mark from Highlight is the position in the linked list: 0 takes
            // the first style, 2 the third. If the list is shorter than that, the pointer ends as
            // null and the run keeps its normal style and colours, but still gets the highlight
            // key.
            for (int64_t n = 0; highlight && n < index; n++)
                highlight = highlight->next.get();
            if (highlight) {
                // The highlight's colours replace the objects' own attributes. Whether there is a
                // casing was already decided from the tunnel and road styles, so dashes in the
                // highlight style do not change it.
                line = &highlight->line;
                color = line->fill.color;
                borderColor = line->border.color;
            }
            runKey = key + 1;
        }

        TVectorObjectGroup group;
        group.color = color;
        group.width = float(line->width);
        if (bordered) {
            group.borderColor = borderColor;
            const double b = line->borderWidth;
            group.borderWidth = float(b);
            // The style's width includes the border on both sides. A width of 10 with a border of
            // 2 becomes a core 6 wide over a casing 10 wide, so in this case borderWidth holds the
            // full casing width. With a width of 3 and a border of 2 no core would be left, and
            // both values stay as the style gives them.
            if (b > 0 && line->width > 2 * b) {
                group.width = float(line->width - 2 * b);
                group.borderWidth = float(line->width);
            }
        }
        group.dashArray = line->dashArray.get();
        // A symbol marked for the label pass is left out of the line group.
        if (!(line->symbolFlags & SymbolInLabelPass) && line->symbol) {
            group.repeatedSymbol = line->symbol.get();
            group.symbolSpacing = float(line->symbolInterval);
            group.symbolColor = line->symbolColor;
            if (line->symbolFlags & OneWayArrow)
                group.flags = KObjectGroupSymbolOnOneWayOnly;
        }
        // Lines above level 0 get no rounded caps.
        group.roundedCap = level <= 0 ? 1 : 0;
        group.kind = VectorObjectGroupKind::Line;
        group.objects = &objects;
        group.first = uint32_t(first);
        group.end = uint32_t(end);
        group.layerGroup = layerGroup;
        group.key = runKey;
        groups.push_back(group);
        first = end;
    }
}

void GroupingAddTextureGroup(std::vector<TVectorObjectGroup>& groups, const MapObjectList& objects,
                             const TDrawingStyle& style, const String& layerName, int32_t layerGroup, uint32_t key) {
    if (objects.empty())
        return;
    TVectorObjectGroup group;
    group.color = style.fill.color;
    group.borderColor = Color(Color::OpaqueBlack);
    group.objects = &objects;
    group.end = uint32_t(objects.size());
    group.layerGroup = layerGroup;
    group.key = key;
    group.kind = VectorObjectGroupKind::Texture;
    if (const PaintServer* server = style.fill.server.get()) {
        // The 256 entries are copied, so clearing the first sixteen for the terrain layer leaves
        // the paint server's own table as it was. A server without a colour table adds no palette.
        if (const Color* table = server->ColorTable()) {
            std::vector<Color> colors(table, table + 256);
            if (layerName == KGroupingTerrainFeetLayer)
                std::fill_n(colors.begin(), KGroupingTerrainClearedEntries, Color(0));
            group.palette = Palette::Create(std::move(colors));
            group.hasPalette = true;
        }
    } else {
        // Without a paint server the images decide: one image with its own palette is enough to
        // mark the whole group.
        group.hasPalette = std::any_of(objects.begin(), objects.end(), [](const MapObjectPointer& object) {
            const Bitmap* image = object->ArrayData();
            return image && image->Palette();
        });
    }
    groups.push_back(group);
}

} // namespace

// Both scans only move forward, so the lists of a level have to be in rising order of their style
// layer. An empty range or a content without a store adds nothing.
void TVectorTileContent::AddGroupsForLayerRange(size_t firstLayer, size_t endLayer, uint32_t groupNumber) {
    if (firstLayer >= endLayer || !store)
        return;
    const std::vector<std::shared_ptr<CLayerStyle>>& layers = style->layers;
    for (const CMapStore::TLevel& level : store->Levels()) {
        const auto& lists = level.groups;
        size_t i = 0;
        while (i < lists.size() && lists[i]->styleLayerIndex < firstLayer)
            i++;
        while (i < lists.size() && lists[i]->styleLayerIndex < endLayer) {
            // A batch: the lists of one layer group, cut at the range's end.
            size_t j = size_t(lists[i]->styleLayerIndex);
            while (j + 1 < layers.size() && layers[j + 1]->group == layers[j]->group)
                j++;
            // Keeps a layer group that crosses the range's end from pulling in later layers. With
            // layers 2 and 3 in one group and a range ending before 3, the batch stops at layer 2,
            // and the list of layer 3 is left for the range that starts there.
            j = std::min(j, endLayer - 1);
            size_t k = i + 1;
            while (k < lists.size() && lists[k]->styleLayerIndex <= j)
                k++;
            AddGroups(level, i, k, groupNumber);
            i = k;
        }
    }
}

void TVectorTileContent::AddGroups(const CMapStore::TLevel& level, size_t firstList, size_t endList,
                                   uint32_t groupNumber) {
    // Wider fields would run into their neighbours: flat groups drawn as
    // buildings, or the wrong layer's mask bit. Such a tile is left undrawn.
    if (groupNumber > KGroupingMaxGroupNumber || level.level < -8 || level.level > 7)
        throw Result(Result::General);
    for (size_t a = firstList; a < endList && a < level.groups.size(); a++) {
        const CMapStore::TLayerGroup& list = *level.groups[a];
        if (list.styleLayerIndex >= style->layers.size())
            throw Result(Result::General);
        const CLayerStyle& layer = *style->layers[size_t(list.styleLayerIndex)];
        if (layer.name == KGroupingRouteVectorLayer)
            continue;
        // The list and the layer can disagree on the number of styles; the smaller count keeps
        // both lookups below in range.
        const uint64_t styleCount = std::min<uint64_t>(list.conditionCount, layer.styles.size());
        for (uint64_t t = 0; t < styleCount; t++) {
            const MapObjectList& polygons = list.Objects(t, MapObjectType::Polygon);
            const MapObjectList& lines = list.Objects(t, MapObjectType::Line);
            const MapObjectList& arrays = list.Objects(t, MapObjectType::Array);
            if (polygons.empty() && lines.empty() && arrays.empty())
                continue;
            // Checked only once objects are found, so layers and styles past the limit are
            // accepted while they are empty.
            if (list.styleLayerIndex > KGroupingMaxIndex || t > KGroupingMaxIndex)
                throw Result(Result::General);
            // Adding 8 maps the levels -8 to 7 onto 0 to 15, which fits four bits. Group number 2,
            // level 0, layer 5 and style 3 give 0x02801403. The checks above keep each field
            // within its bits, so the sum never carries into a neighbour.
            const uint32_t key = (groupNumber << 24) + (uint32_t(level.level + 8) << KDrawKeyLevelShift) +
                                 (uint32_t(list.styleLayerIndex) << KDrawKeyLayerShift) + uint32_t(t);
            const TDrawingStyle& drawing = layer.styles[size_t(t)].style;
            // All three kinds start from the same key; only extruded polygons and highlighted
            // lines change it.
            GroupingAddPolygonRuns(groups, polygons, drawing, layer.group, key);
            GroupingAddLineRuns(groups, lines, drawing, level.level, layer.group, key);
            GroupingAddTextureGroup(groups, arrays, drawing, layer.name, layer.group, key);
        }
    }
}

} // namespace ZandrivelCore
