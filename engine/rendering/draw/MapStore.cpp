/*
 * Loads map objects from the data bases that meet a clip region and files them by level, style
 * layer, condition and object type. LoadObjects drives the fetch: AddObject picks a list through
 * GroupFor, then the lists are sorted, extruded shapes partitioned and icon headings added, all in
 * map units. Transform then turns a store into display coordinates, where CombineIcons merges
 * crowded icons, while Prepare clips to a rectangle and makes highlights and borders objects of
 * their own. KeepMapUnits, called before Transform, lets TransformKept start again for another
 * view. Passes that empty slots remove the nulls before returning, since other passes dereference
 * without a test.
 */
#include "rendering/draw/MapStore.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/transform/ViewTransform.h"
#include "graphics/icons/Icon.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureTypes.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/draw/internal/DrawAttributes.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// The stride of a group's lists: the list of a condition and type is at condition * 4 + type, so
// condition 2 with type 1 is list 9.
constexpr size_t KObjectTypeCount = 4;

// PrepareGroup applies this limit to a polygon and then empties the attribute, so that a prepared
// object does not carry a limit already used.
const String KClipAttribute(u"_clip");
const String KTopHeightAttribute(u"_t");
const String KAngleAttribute(u"_angle");
const String KCombinedAttribute(u"_combined");

// The feature-info word of objects that stand for nothing in particular.
constexpr FeatureInfo KPlainFeatureInfo = FeatureInfo::FromWord(FeatureInfo::KDefaultWord);

// Feature info decides first and the identifier breaks ties. Objects equal in both count as
// equivalent, and std::sort may leave those in either order.
bool IsBefore(const MapObjectPointer& a, const MapObjectPointer& b) {
    const int32_t order = CompareFeatureInfo(a->GetFeatureInfo(), b->GetFeatureInfo());
    if (order != 0)
        return order < 0;
    return a->Identifier() < b->Identifier();
}

int64_t RoundHalfAway64(double value) { return int64_t(std::llround(value)); }

// The part of an object clipped to a rectangle: the object itself when it
// needs no clipping, null when nothing is left.
MapObjectPointer ClippedTo(MapObjectPointer object, const Rect& rect) {
    MapObjectPointer clipped;
    if (!object->ClipToRect(rect, clipped, nullptr, SplitLines::OneObject))
        return object;
    return clipped;
}

// The passes set slots to null while they walk a list and call this afterwards, so that no element
// moves under a running loop or a pointer into the list.
void RemoveEmptied(MapObjectList& objects) { std::erase(objects, nullptr); }

// The sums are made in 64 bits and held to the range of Rect, so a rectangle near the limits stops
// there instead of wrapping. A negative amount shrinks: 0..100 grown by -10 becomes 10..90.
Rect Grown(Rect rect, int64_t by) {
    const auto clamp = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, Rect::Lowest, Rect::Highest)); };
    return {clamp(int64_t(rect.minX) - by), clamp(int64_t(rect.minY) - by), clamp(int64_t(rect.maxX) + by),
            clamp(int64_t(rect.maxY) + by)};
}

Rect Intersection(Rect a, const Rect& b) {
    a.Intersect(b);
    return a;
}

// An empty rectangle stands for nothing at all; the zero rectangle says so to
// the clipper.
Rect ZeroIfEmpty(const Rect& rect) { return rect.IsEmpty() ? Rect() : rect; }

// A new in-memory object carrying what the source carries but its shape.
std::unique_ptr<CBasicMapObject> ShellOf(const MapObject& source, MapObjectType type) {
    // The indices start at 0 and are set by the caller. The copied attributes include the clip
    // attribute, so whoever makes a shell from a clipped polygon has to empty it there too.
    auto object = NewBasicMapObject(source.LayerName(), type, source.SharedComponent(), source.Identifier(), 0);
    object->SetFeatureInfo(source.GetFeatureInfo());
    object->SetStringAttributes(source.StringAttributes());
    return object;
}

// Here j is one past the partner of i, which keeps an empty contour from counting below zero. With
// 5 points, 0 and 4 are swapped, then 1 and 3, and the middle one stays.
void ReverseInPlace(MWritableContour& contour) {
    const size_t count = contour.PointCount();
    for (size_t i = 0, j = count; i + 1 < j; ++i, --j) {
        const OutlinePoint first = contour.Point(i);
        contour.SetPoint(i, contour.Point(j - 1));
        contour.SetPoint(j - 1, first);
    }
}

// Whether the points of each contour are taken over in their order or reversed.
enum class PointOrder {
    AsGiven,
    Reversed
};

void AppendOutline(CBasicMapObject& object, Outline&& outline, PointOrder order) {
    for (Contour& contour : outline.Contours()) {
        if (order == PointOrder::Reversed)
            ReverseInPlace(contour);
        // The contours are moved out, so the outline is spent afterwards; that is why it is taken
        // as an rvalue.
        object.AppendContour(std::move(contour));
    }
}

// The source's contours as an outline.
Outline CopiedContours(const MapObject& source) {
    Outline outline;
    outline.Assign(source);
    return outline;
}

// Parses an optionally signed decimal integer after optional white space, as
// "%d" reads one, refusing values beyond 32 bits.
std::optional<int32_t> ReadClipNumber(const MString& text, size_t& position) {
    // Leaves position just after the last digit, so the caller can look for the separator there.
    // After a refusal position may have moved as well.
    const size_t length = text.Length();
    while (position < length && (text[position] == u' ' || (text[position] >= u'\t' && text[position] <= u'\r')))
        ++position;
    bool negative = false;
    if (position < length && (text[position] == u'-' || text[position] == u'+')) {
        negative = text[position] == u'-';
        ++position;
    }
    const size_t start = position;
    int64_t value = 0;
    for (; position < length && text[position] >= u'0' && text[position] <= u'9'; ++position) {
        value = value * 10 + (text[position] - u'0');
        // One more than the largest value is let through here because -2147483648 is valid and its
        // sign is applied later. Testing after each digit also keeps the 64-bit value from
        // overflowing on a long row of digits.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    // No digit was read: the text ended, held something else, or had a sign alone.
    if (position == start)
        return std::nullopt;
    value = negative ? -value : value;
    // Refuses 2147483648 without a minus sign, which the test in the loop had to let pass.
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

// Basic copies of the objects, which a store may change and combine freely.
MapObjectList KeptStoreCopiesOf(const MapObjectList& objects) {
    // An object that cannot be copied ends the whole call with its error as an exception; the
    // copies made until then are released with the list.
    MapObjectList copies;
    copies.reserve(objects.size());
    for (const MapObjectPointer& object : objects) {
        uint32_t error = Result::Success;
        MapObjectPointer copy = object->CopyToBasicObject(error);
        if (error != Result::Success)
            throw Result(error);
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace

// Reads minX, minY, maxX and maxY, as in "10,20,300,400". White space may stand before a number
// but not before a comma, so "10 ,20,300,400" gives nothing. Text after the fourth number is not
// looked at, and the order of the edges is not checked.
std::optional<Rect> ParseClipAttribute(const MString& text) {
    std::array<int32_t, 4> numbers{};
    size_t position = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) {
            if (position >= text.Length() || text[position] != u',')
                return std::nullopt;
            ++position;
        }
        const std::optional<int32_t> number = ReadClipNumber(text, position);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return Rect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// This store stays in the map units of the fetch. The style has to be set before LoadObjects,
// which takes the layer requests and the sizes of the groups from it.
CMapStore::CMapStore(const TFetchParam& param, std::shared_ptr<const CMapStyle> style, uint32_t mapDataGeneration)
    : m_allocator(std::make_shared<StackAllocatorBase>()), m_style(std::move(style)),
      m_mapDataGeneration(mapDataGeneration) {
    LoadObjects(param);
}

CMapStore::CMapStore(CMap& map, std::shared_ptr<const CMapDrawParam> drawParam, const RectFP& mapRect,
                     bool useAllocator, ClipMode clipMode)
    : m_allocator(std::make_shared<StackAllocatorBase>()), m_style(map.Style()) {
    TFetchParam param;
    param.mapDataBases = map.MapDataBaseArray();
    // The fetch mode must be read from drawParam before the next line moves the pointer away.
    param.fetchMode = drawParam && !drawParam->drawObjects ? RequestSelector::LabelsOnly : RequestSelector::Normal;
    param.drawParam = std::move(drawParam);
    param.clip = ClipRegion(mapRect.ToRect());
    param.clipMode = clipMode;
    param.useAllocator = useAllocator;
    LoadObjects(param);
    // Comes after the load, because the clip region and the icon headings added there are in map
    // units.
    Transform(map.View());
}

CMapStore::~CMapStore() {
    m_dataSetKeys.clear();
    m_style.reset();
    // Objects of the stack form live in the allocator: they go before it.
    m_levels.clear();
}

void CMapStore::LoadObjects(const TFetchParam& param) {
    // Each request's position among the style layers comes back in the objects as their request
    // index, which is how AddObject finds the layer again.
    std::vector<TLayerRequest> requests;
    m_style->LayerRequests(requests, param.clip, param.clipMode, param.fetchMode);

    // A style layer switched off in the view shows none of its objects.
    std::vector<bool> disabled;
    // The list stays empty when no layer is switched off. The size test in the callback then lets
    // each object through without a lookup by name.
    if (param.drawParam && !param.drawParam->disabledLayers.empty()) {
        disabled.reserve(m_style->layers.size());
        for (const std::shared_ptr<CLayerStyle>& layer : m_style->layers)
            disabled.push_back(param.drawParam->disabledLayers.contains(layer->name));
    }

    // A failed fetch ends the loop over the data bases, but its error is thrown only at the end,
    // once the objects already filed are in order. Exceptions of other types pass straight
    // through.
    std::optional<Result> failure;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *param.mapDataBases) {
        const bool writable = dataBase->Writable() != nullptr;
        // A data base that is disabled, lies outside the clip bounds or is of a kind not asked for
        // is passed over, and adds no key to m_dataSetKeys either.
        if (!dataBase->Enabled() || !dataBase->Extent().Intersects(param.clip.Bounds()) ||
            !(writable ? param.includeWritable : param.includeReadOnly))
            continue;
        // Polygons of older map files wind the other way round.
        const DataFormatVersion version = dataBase->FormatVersion();
        // Versions up to and including 8.0 count as old: 7.5 and 8.0 do, 8.1 does not. Other file
        // kinds never do, whatever their version.
        const bool oldWinding = dataBase->FormatKind() == MapFileType::Zrm1 &&
                                (version.major < 8 || (version.major == 8 && version.minor == 0));
        try {
            dataBase->LoadObjects(
                [&](MapObjectPointer object) {
                    const int32_t styleLayer = object->RequestIndex();
                    if (styleLayer >= 0 && size_t(styleLayer) < disabled.size() && disabled[size_t(styleLayer)])
                        return true;
                    AddObject(std::move(object), param.fetchMode, oldWinding);
                    return true;
                },
                requests, nullptr, param.useAllocator ? m_allocator : nullptr);
        } catch (const Result& error) {
            failure = error;
            break;
        }
        // Reached only when the load went through, so the keys name the data bases whose objects
        // were delivered without an error.
        m_dataSetKeys.push_back(dataBase->DataSetKey());
    }
    // The shortcut of GroupFor serves the fetch alone; it is dropped here so that no pointer to a
    // group outlives it.
    m_lastGroup = nullptr;

    // Sorted, the keys no longer depend on the order in which the data bases were given.
    if (!failure)
        std::sort(m_dataSetKeys.begin(), m_dataSetKeys.end());
    for (TLevel& level : m_levels)
        for (auto& group : level.groups) {
            // Sorting has to come before the partition of extruded shapes, which it would
            // otherwise undo.
            for (MapObjectList& objects : group->objects)
                std::sort(objects.begin(), objects.end(), IsBefore);
            OrderExtrudedShapes(*group);
        }
    // The projection of the first data base serves for the icons of all of them. Without data
    // bases or without a projection the icons keep their single point.
    if (!param.mapDataBases->empty()) {
        if (const std::shared_ptr<const Projection>& projection = param.mapDataBases->front()->GetProjection())
            ApplyIconAngles(*projection);
    }
    if (failure)
        throw *failure;
}

void CMapStore::AddObject(MapObjectPointer object, RequestSelector fetchMode, bool oldWinding) {
    const int32_t styleLayer = object->RequestIndex();
    const int32_t condition = object->ConditionIndex();
    // Data bases are meant to deliver only the indices they were asked for; an
    // object that does not fit its style is never filed.
    if (styleLayer < 0 || size_t(styleLayer) >= m_style->layers.size())
        return;
    const CLayerStyle& layerStyle = *m_style->layers[size_t(styleLayer)];
    if (condition < 0 || size_t(condition) >= layerStyle.styles.size())
        return;
    const TDrawingStyle& style = layerStyle.styles[size_t(condition)].style;

    // With labels alone wanted, an object without attributes has no text to show, and without a
    // style icon it has nothing else to place.
    if (fetchMode == RequestSelector::LabelsOnly && object->StringAttributes().Length() == 0 && !style.icon)
        return;

    TLayerGroup& group = GroupFor(object->GetFeatureInfo().Level(), uint64_t(styleLayer));
    if (uint64_t(condition) >= group.conditionCount)
        return;

    // Only extruded polygons are turned round; others from old files keep the winding they came
    // with.
    if (oldWinding && object->ObjectType() == MapObjectType::Polygon && style.extrude)
        for (size_t i = 0; i < object->ContourCount(); ++i) {
            WritableContourView contour = object->WritableContour(i);
            ReverseInPlace(contour);
        }

    const size_t type = size_t(object->ObjectType());
    // A type beyond the stride would land in the lists of the next condition: type 4 of condition
    // 0 would be list 4, which is type 0 of condition 1.
    if (type >= KObjectTypeCount)
        return;
    group.objects[size_t(condition) * KObjectTypeCount + type].push_back(std::move(object));
}

CMapStore::TLayerGroup& CMapStore::GroupFor(int32_t level, uint64_t styleLayerIndex) {
    // Objects that follow each other with the same level and layer skip both searches below.
    if (m_lastGroup && m_lastGroup->level == level && m_lastGroup->styleLayerIndex == styleLayerIndex)
        return *m_lastGroup;

    // Levels are kept in ascending order. The search stops at the first level not below the wanted
    // one, which is either that level or the place to insert it: with levels 0 and 2, a search for
    // 1 stops at 2 and inserts before it.
    auto levelAt =
        std::find_if(m_levels.begin(), m_levels.end(), [level](const TLevel& entry) { return entry.level >= level; });
    if (levelAt == m_levels.end() || levelAt->level != level)
        levelAt = m_levels.insert(levelAt, TLevel{level, {}});

    auto& groups = levelAt->groups;
    auto groupAt = std::find_if(groups.begin(), groups.end(), [styleLayerIndex](const auto& group) {
        return group->styleLayerIndex >= styleLayerIndex;
    });
    if (groupAt == groups.end() || (*groupAt)->styleLayerIndex != styleLayerIndex) {
        // Groups are held by pointer, so their addresses stay the same when the vectors around
        // them grow. m_lastGroup and the items of LabelList point at them directly.
        auto group = std::make_unique<TLayerGroup>();
        group->level = level;
        group->styleLayerIndex = styleLayerIndex;
        group->conditionCount = m_style->layers[styleLayerIndex]->styles.size();
        // The lists are made once, at full number, and the vector is not resized later.
        // KeepMapUnits relies on this when it remembers lists by address.
        group->objects.resize(group->conditionCount * KObjectTypeCount);
        groupAt = groups.insert(groupAt, std::move(group));
    }
    m_lastGroup = groupAt->get();
    return *m_lastGroup;
}

const TDrawingStyle& CMapStore::ConditionStyle(const TLayerGroup& group, uint64_t condition) const {
    return m_style->layers[group.styleLayerIndex]->styles[condition].style;
}

// The GPU renderer draws flat shapes before those with tops: partition, not
// sort, since the order within each part is kept from the fetch only loosely.
void CMapStore::OrderExtrudedShapes(TLayerGroup& group) {
    // Closes in from both ends and swaps the first shape with a top against the last one without.
    // Given T1 F1 T2 F2, with T for a top, one swap gives F2 F1 T2 T1, and the next round finds
    // nothing left to swap.
    for (uint64_t c = 0; c < group.conditionCount; ++c) {
        if (!ConditionStyle(group, c).extrude)
            continue;
        MapObjectList& polygons = group.Objects(c, MapObjectType::Polygon);
        const auto hasTop = [](const MapObjectPointer& object) {
            return object->StringAttribute(KTopHeightAttribute).Length() != 0;
        };
        auto front = polygons.begin();
        auto back = polygons.end();
        for (;;) {
            front = std::find_if(front, back, hasTop);
            if (front == back)
                break;
            auto last = std::find_if_not(std::make_reverse_iterator(back), std::make_reverse_iterator(front), hasTop);
            // The backward search reached front without finding a flat shape, so everything from
            // front on has a top and the partition is done.
            if (last.base() == front)
                break;
            // A reverse iterator's base is one past the element it stands for, hence the step
            // back. The swapped shape then lies at back, outside the range still to be searched.
            back = std::prev(last.base());
            std::iter_swap(front, back);
            ++front;
        }
    }
}

// Gives a turned icon a second point that lies in its heading from the first. Being a point of the
// contour, it goes through the later transforms with the position, so the direction follows the
// view.
void CMapStore::ApplyIconAngles(const Projection& projection) {
    for (TLevel& level : m_levels)
        for (auto& group : level.groups)
            for (uint64_t c = 0; c < group->conditionCount; ++c) {
                const TDrawingStyle& style = ConditionStyle(*group, c);
                if (!style.icon)
                    continue;
                for (MapObjectPointer& object : group->Objects(c, MapObjectType::Point)) {
                    const Text angleText = object->StringAttribute(KAngleAttribute);
                    // The object's own angle goes before that of the style. An attribute of "0"
                    // still gets a heading point, while a style angle of 0 without an attribute
                    // leaves the object as it is.
                    double angle = style.iconAngle;
                    if (angleText.Length() != 0)
                        angle = angleText.ToDouble();
                    else if (angle == 0)
                        continue;
                    // Without a first point there is no position to take a heading from.
                    if (object->ContourCount() == 0 || object->Contour(0).PointCount() == 0)
                        continue;
                    const OutlinePoint first = object->Contour(0).Point(0);
                    const Point heading = projection.HeadingVector(first.x, first.y, CoordType::MapUnits, angle);
                    // The second point goes into a new basic object that takes over the slot.
                    // Feature info and indices are set on it explicitly, since later passes still
                    // read them.
                    auto turned = std::make_unique<CBasicMapObject>(*object, 0, 0);
                    turned->SetFeatureInfo(object->GetFeatureInfo());
                    turned->SetIndices(object->Indices());
                    turned->WritableContour(0).AppendPoint(
                        OutlinePoint(int32_t(int64_t(first.x) + heading.x), int32_t(int64_t(first.y) + heading.y)));
                    object = std::move(turned);
                }
            }
}

// Hands over the slot itself, so the function may put another object into it, as Simplify does. It
// must not leave the slot null, because the next walk would dereference it.
template <typename TFunction>
void CMapStore::ForEachObject(TFunction&& function) {
    for (TLevel& level : m_levels)
        for (auto& group : level.groups)
            for (MapObjectList& objects : group->objects)
                for (MapObjectPointer& object : objects)
                    function(object);
}

void CMapStore::Simplify(double tolerance) {
    ForEachObject([tolerance](MapObjectPointer& object) {
        if (!object->MayHaveCurves())
            return;
        // A null result means there is no flattened copy to use, and the object stays in place
        // unchanged.
        if (MapObjectPointer flattened = object->FlattenedCopy(tolerance))
            object = std::move(flattened);
    });
}

// Changes the points in place, so a second call would transform display coordinates again. For
// another view, TransformKept puts the map units back first.
void CMapStore::Transform(const ViewTransform& view) {
    ForEachObject([&view](MapObjectPointer& object) { object->TransformToDisplay(view); });
}

bool CMapStore::IconsMayCombine(const TLayerGroup& group, uint64_t condition) const {
    const TDrawingStyle& style = ConditionStyle(group, condition);
    return style.icon && style.iconCanCombine;
}

// Lists are recognised by address, not by content, so two empty lists are still told apart.
bool CMapStore::IsSetAside(const MapObjectList& list) const noexcept {
    for (const auto& [setAside, copies] : m_setAsideIcons)
        if (setAside == &list)
            return true;
    return false;
}

// Records the points as they are at the moment of the call, so it has to run before Transform. The
// counts and points carry no names of objects: TransformKept matches them purely by walking in the
// same order, so the lists not set aside must keep their objects, order and contours in between.
void CMapStore::KeepMapUnits() {
    m_keptCounts.clear();
    m_keptPoints.clear();
    m_setAsideIcons.clear();
    // Combining takes icons out and files new ones under any condition of
    // their group, so the point lists of such a group are kept as copies to
    // start from again, not by their shapes.
    for (TLevel& level : m_levels)
        for (auto& group : level.groups) {
            bool combines = false;
            // The same test that CombineIcons begins with. One such condition is enough to set
            // aside the point lists of the whole group, since a combined icon may be filed under
            // any of its conditions.
            for (uint64_t c = 0; c < group->conditionCount && !combines; ++c)
                combines = group->Objects(c, MapObjectType::Point).size() >= 2 && IconsMayCombine(*group, c);
            if (!combines)
                continue;
            for (uint64_t c = 0; c < group->conditionCount; ++c) {
                MapObjectList& points = group->Objects(c, MapObjectType::Point);
                m_setAsideIcons.emplace_back(&points, KeptStoreCopiesOf(points));
            }
        }
    for (TLevel& level : m_levels)
        for (auto& group : level.groups)
            for (MapObjectList& objects : group->objects) {
                if (IsSetAside(objects))
                    continue;
                for (MapObjectPointer& object : objects)
                    for (size_t i = 0; i < object->ContourCount(); ++i) {
                        WritableContourView contour = object->WritableContour(i);
                        const size_t count = contour.PointCount();
                        // The count is kept even when the contour offers neither form of points
                        // below. TransformKept likewise reads the count first and then passes over
                        // such a contour, so both stay in step.
                        m_keptCounts.push_back(count);
                        if (const OutlinePoint* typed = contour.OutlinePointData())
                            m_keptPoints.insert(m_keptPoints.end(), typed, typed + count);
                        else if (const Point* plain = contour.PointData())
                            for (size_t k = 0; k < count; ++k)
                                m_keptPoints.push_back(OutlinePoint(plain[k]));
                    }
            }
}

// The icons are copied afresh each time, because transforming and combining change what is in the
// lists; the set-aside copies stay in map units for the next view.
void CMapStore::TransformKept(const ViewTransform& view) {
    for (auto& [points, copies] : m_setAsideIcons)
        *points = KeptStoreCopiesOf(copies);
    size_t contourIndex = 0, pointIndex = 0;
    for (TLevel& level : m_levels)
        for (auto& group : level.groups)
            for (MapObjectList& objects : group->objects) {
                if (IsSetAside(objects))
                    continue;
                for (MapObjectPointer& object : objects)
                    for (size_t i = 0; i < object->ContourCount(); ++i) {
                        // More contours than were recorded means the store changed since
                        // KeepMapUnits, and the points can no longer be matched.
                        if (contourIndex >= m_keptCounts.size())
                            throw Result(Result::General);
                        const size_t count = m_keptCounts[contourIndex++];
                        WritableContourView contour = object->WritableContour(i);
                        // Thinning may have shortened the contour; its storage still holds the points.
                        contour.SetSize(count);
                        OutlinePoint* typed = contour.OutlinePointData();
                        Point* plain = typed ? nullptr : contour.PointData();
                        if (!typed && !plain)
                            continue;
                        // Compares with what is left, not with a sum, so a large count cannot
                        // overflow. pointIndex never passes the size, which keeps the subtraction
                        // from wrapping.
                        if (count > m_keptPoints.size() - pointIndex)
                            throw Result(Result::General);
                        const OutlinePoint* from = m_keptPoints.data() + pointIndex;
                        pointIndex += count;
                        if (typed)
                            std::copy(from, from + count, typed);
                        else
                            for (size_t k = 0; k < count; ++k)
                                plain[k] = from[k];
                    }
            }
    // The restored shapes and the fresh icon copies are both in map units at this point, so one
    // pass over the whole store serves for both.
    Transform(view);
}

void CMapStore::Project(const Projection& projection) {
    ForEachObject([&projection](MapObjectPointer& object) {
        for (size_t i = 0; i < object->ContourCount(); ++i) {
            WritableContourView contour = object->WritableContour(i);
            projection.ContourToLatLong(contour);
        }
    });
}

// The last layer is included, and layers beyond the style are ignored. A condition gets its item
// even when its lists are empty.
void CMapStore::LabelList(std::vector<TLabelItem>& list, size_t firstLayer, size_t lastLayer) const {
    list.clear();
    for (size_t layer = firstLayer; layer <= lastLayer && layer < m_style->layers.size(); ++layer)
        for (const TLevel& level : m_levels)
            for (const auto& group : level.groups) {
                if (group->styleLayerIndex != layer)
                    continue;
                // The key orders by layer first and condition second, as long as a layer has fewer
                // than 65536 conditions: layer 2 with condition 3 gives 131075.
                for (uint64_t c = 0; c < group->conditionCount; ++c)
                    list.push_back({group.get(), c, ConditionStyle(*group, c).priority, layer * 65536 + c});
            }
    // Lower priorities come first. Groups of different levels share a key for the same layer and
    // condition, and the stable sort keeps those in ascending order of level.
    std::stable_sort(list.begin(), list.end(), [](const TLabelItem& a, const TLabelItem& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.key < b.key;
    });
}

void CMapStore::Prepare(const Rect& clip, double tolerance) {
    for (TLevel& level : m_levels)
        for (auto& group : level.groups) {
            PrepareGroup(*group, clip, tolerance);
            // PrepareGroup appends borders at the end, so the border of a flat polygon can lie
            // behind shapes with tops; the partition is therefore made once more.
            OrderExtrudedShapes(*group);
        }
}

// Here t scales the widths and distances of the style to the units of the objects: a border width
// of 4 with t = 16 gives a half width of 32. Highlights and borders are made before the final
// clipping of the shapes they come from.
void CMapStore::PrepareGroup(TLayerGroup& group, const Rect& clip, double t) {
    for (uint64_t c = 0; c < group.conditionCount; ++c) {
        const TDrawingStyle& style = ConditionStyle(group, c);

        MapObjectList& lines = group.Objects(c, MapObjectType::Line);
        // Collected apart, since adding to the list being walked would invalidate the loop and
        // give the highlights highlights of their own.
        MapObjectList sideLines;
        int64_t chainIndex = 0;
        for (const THighlightStyle* highlight = style.line.highlights.get(); highlight;
             highlight = highlight->next.get(), ++chainIndex)
            for (const MapObjectPointer& line : lines) {
                // The envelope is taken from the line before it is clipped. Made from the clipped
                // line, it would also run round the ends cut at the edge of the rectangle.
                Outline side = line->EnvelopeOutline(t * highlight->distance).Flattened(t * 0.5);
                // The place in the highlight chain is added to the mark, so that the object can be
                // traced to its style: lines of the third highlight carry Highlight + 2.
                auto object = NewBasicMapObject(line->LayerName(), MapObjectType::Line, line->SharedComponent(), 0,
                                                int64_t(StoreMark::Highlight) + chainIndex);
                object->SetFeatureInfo(KPlainFeatureInfo);
                AppendOutline(*object, std::move(side), PointOrder::AsGiven);
                if (MapObjectPointer kept = ClippedTo(std::move(object), clip))
                    sideLines.push_back(std::move(kept));
            }
        for (MapObjectPointer& line : lines)
            line = ClippedTo(std::move(line), clip);
        RemoveEmptied(lines);
        std::move(sideLines.begin(), sideLines.end(), std::back_inserter(lines));

        // Borders: the line maker closes each contour as a line, the band
        // maker makes a polygon of the ring between the two offsets.
        const double borderWidth = style.borderWidth;
        const bool drawsBorder = borderWidth > 0 && (style.border.server || style.border.color.Alpha() != 0);
        const double halfWidth = borderWidth * 0.5 * t;
        const double offset = t * style.borderOffset;
        // Clipping a polygon gives it false edges along the clip, and these would get a border
        // too. Growing the clip by this much puts that border just outside: with a half width of
        // 32 and an offset of 10 it grows by 22, and the band from -22 to 42 about the false edge
        // then begins exactly at the real clip.
        const int64_t expand = int64_t(std::ceil(halfWidth - offset));
        // A width of 2 or less is made as a line in any colour. A width of 5 is made as a line
        // only with an opaque colour, no server and an offset under one unit; half transparent, it
        // becomes a band.
        const bool lineMaker =
            borderWidth <= 2 || (std::fabs(offset) < 1 && !style.border.server && style.border.color.Alpha() == 255);

        MapObjectList& polygons = group.Objects(c, MapObjectType::Polygon);
        MapObjectList borders;
        for (MapObjectPointer& polygon : polygons) {
            // r1 is the final limit for what is kept, and r2 the grown one that the border is made
            // from.
            Rect r1 = clip;
            Rect r2 = Grown(clip, expand);
            const Text clipText = polygon->StringAttribute(KClipAttribute);
            const bool hasClip = clipText.Length() != 0;
            if (hasClip) {
                // An attribute that cannot be read sets no limit, but hasClip stays true: the
                // attribute is still emptied, and an extruded shape still takes the path of
                // ordinary clipping.
                if (const std::optional<Rect> limit = ParseClipAttribute(clipText)) {
                    r1 = Intersection(r1, *limit);
                    r2 = Intersection(r2, Grown(*limit, expand));
                }
            }
            r1 = ZeroIfEmpty(r1);
            r2 = ZeroIfEmpty(r2);

            MapObjectPointer border;
            if (!style.extrude || hasClip) {
                if (drawsBorder) {
                    // The first of two cuts: the border has to be made from this larger shape
                    // before the polygon is cut down to r1 below.
                    polygon = ClippedTo(std::move(polygon), r2);
                    if (polygon) {
                        auto made = ShellOf(*polygon, lineMaker ? MapObjectType::Line : MapObjectType::Polygon);
                        if (lineMaker) {
                            Outline outline =
                                offset != 0 ? polygon->Offset(offset, 1, false) : CopiedContours(*polygon);
                            // A polygon contour closes by itself but a line does not, so the first
                            // point is repeated at the end unless it is there already. Empty
                            // contours have no first point and are left alone.
                            for (Contour& contour : outline.Contours())
                                if (contour.PointCount() > 0 &&
                                    contour.Point(0) != contour.Point(contour.PointCount() - 1))
                                    contour.AppendPoint(contour.Point(0));
                            AppendOutline(*made, std::move(outline), PointOrder::AsGiven);
                        } else {
                            const double outer = offset + halfWidth;
                            const double inner = offset - halfWidth;
                            // An edge of the band less than one unit from the polygon's own is
                            // taken as the polygon's own contours, without computing an offset.
                            AppendOutline(*made,
                                          std::fabs(outer) >= 1 ? polygon->Offset(outer, 1, false)
                                                                : CopiedContours(*polygon),
                                          PointOrder::AsGiven);
                            // The inner edge runs against the outer one, so that together they
                            // bound a ring and not two filled shapes.
                            AppendOutline(*made,
                                          std::fabs(inner) >= 1 ? polygon->Offset(inner, 1, false)
                                                                : CopiedContours(*polygon),
                                          PointOrder::Reversed);
                        }
                        made->SetIndices(int64_t(StoreMark::FromBorder));
                        // This cut takes away the border along the false edges, which lies between
                        // r1 and r2.
                        border = ClippedTo(std::move(made), r1);
                    }
                }
                if (polygon) {
                    polygon = ClippedTo(std::move(polygon), r1);
                    // The mark tells that the style's border was split off as an object of its
                    // own. It depends on the style alone, so a polygon carries it even when its
                    // border was clipped away entirely.
                    if (polygon)
                        polygon->SetIndices(int64_t(drawsBorder ? StoreMark::BorderSplitOff : StoreMark::Ordinary));
                }
            } else {
                // An extruded shape belongs whole to the one tile holding its centre.
                const Point2<double> centre = polygon->Center();
                const int64_t x = RoundHalfAway64(centre.x);
                const int64_t y = RoundHalfAway64(centre.y);
                // The upper edges are excluded, so a centre exactly on the edge shared by two
                // neighbouring tiles belongs to just one: with tiles 0..4096 and 4096..8192, x =
                // 4096 goes to the second.
                if (x >= r1.minX && x < r1.maxX && y >= r1.minY && y < r1.maxY) {
                    // The shape may reach well beyond the tile but not without limit: a tile 4096
                    // wide is grown by 1984 on each side. A tile narrower than 128 would be shrunk
                    // instead.
                    polygon = ClippedTo(std::move(polygon), Grown(r1, r1.Width() / 2 - 64));
                    if (polygon)
                        polygon->SetIndices(int64_t(StoreMark::Ordinary));
                } else {
                    polygon.reset();
                }
            }

            if (hasClip) {
                // Both need it, since the border took over the polygon's attributes. Either may
                // have been clipped away, and an object may have no attributes to change.
                for (MapObject* object : {polygon.get(), border.get()})
                    if (object)
                        if (String* attributes = object->StringAttributesRef())
                            attributes->SetAttribute(KClipAttribute, Text());
            }
            if (border)
                borders.push_back(std::move(border));
        }
        RemoveEmptied(polygons);
        // Borders go behind the polygons, in the same list even when they were made as lines. Code
        // that walks a polygon list therefore has to look at the object's type.
        std::move(borders.begin(), borders.end(), std::back_inserter(polygons));
    }
}

namespace {

// One cell of the icon-combining grid.
struct TClusterCell {
    int32_t x = 0;
    int32_t y = 0;
    // Zero marks a free cell. One is a single icon still in its list, and more than one is a group
    // that gets a new object.
    uint32_t count = 0;
    FeatureInfo featureInfo = KPlainFeatureInfo;
    String color;
    // The object the cell stands for while it holds only that one.
    MapObjectPointer* slot = nullptr;
};

// Joins two cells at the mean of their positions, weighted by count, and leaves the second one
// free. Three icons at x = 100 and one at x = 200 give (300 + 200) / 4 = 125.
void MergeCell(TClusterCell& into, TClusterCell& from) {
    if (from.count == 0)
        return;
    // The first icon of a cell is moved in whole, with its slot, so that its object survives if
    // nothing joins it.
    if (into.count == 0) {
        into = std::move(from);
        from = {};
        return;
    }
    const double total = double(into.count) + double(from.count);
    into.x = int32_t(RoundHalfAway64((double(into.x) * into.count + double(from.x) * from.count) / total));
    into.y = int32_t(RoundHalfAway64((double(into.y) * into.count + double(from.y) * from.count) / total));
    into.count += from.count;
    // Feature info and colour are kept only while the members agree. Once lost they do not come
    // back, as the plain or empty value differs from that of the next member too.
    if (into.featureInfo != from.featureInfo)
        into.featureInfo = KPlainFeatureInfo;
    if (!(into.color == from.color))
        into.color = String();
    // The joined cell now stands for several icons, so the single objects are removed from their
    // list; they leave null slots for RemoveEmptied.
    for (MapObjectPointer** slot : {&into.slot, &from.slot}) {
        if (*slot)
            (*slot)->reset();
        *slot = nullptr;
    }
    from = {};
}

} // namespace

// Works on a store already transformed: the icons' positions are display coordinates, taken back
// to map units to find their cell. A grid fixed to the map, not to the view, keeps the cell
// boundaries in place when the view moves at the same scale.
void CMapStore::CombineIcons(const RectFP& mapRect, const ViewTransform& view) {
    for (TLevel& level : m_levels)
        for (auto& group : level.groups) {
            const CLayerStyle& layerStyle = *m_style->layers[group->styleLayerIndex];
            for (uint64_t c = 0; c < group->conditionCount; ++c) {
                const TDrawingStyle& style = ConditionStyle(*group, c);
                MapObjectList& points = group->Objects(c, MapObjectType::Point);
                if (points.size() < 2 || !IconsMayCombine(*group, c))
                    continue;

                // New objects take the layer and projection of the first object.
                const std::shared_ptr<const String> layerName = points.front()->LayerName();
                // Held as shared pointers because the first object may itself be merged away
                // before the new ones are made.
                const std::shared_ptr<const Projection> projection = points.front()->SharedComponent();
                const Rect bounds = style.icon->Bounds();
                const double distance = double(std::max(bounds.Width(), bounds.Height()));
                // The side of a cell in map units follows the icon's larger side and shrinks as
                // the scale grows: 24 at a scale of 0.5 gives 24 / 0.5 * 32 = 1536.
                const double cell = distance / view.Scale() * 32;
                // Written as a negation so that a NaN is turned away along with zero and negative
                // sizes; the divisions below need a positive cell.
                if (!(cell > 0))
                    continue;
                // Rounding down also holds for negative coordinates. With a cell of 1000 and x
                // from -500 to 2500, the first column is -1 and there are 3 + 1 + 1 = 5 columns.
                const int64_t firstColumn = int64_t(std::floor(mapRect.minX / cell));
                const int64_t firstRow = int64_t(std::floor(mapRect.minY / cell));
                const int64_t columns = int64_t(std::ceil(mapRect.maxX / cell)) - firstColumn + 1;
                const int64_t rows = int64_t(std::ceil(mapRect.maxY / cell)) - firstRow + 1;
                if (columns <= 0 || rows <= 0)
                    continue;
                std::vector<TClusterCell> cells(size_t(columns * rows));
                const auto at = [&](int64_t column, int64_t row) -> TClusterCell& {
                    return cells[size_t(column * rows + row)];
                };

                for (MapObjectPointer& object : points) {
                    if (object->ContourCount() == 0 || object->Contour(0).PointCount() == 0)
                        continue;
                    const OutlinePoint position = object->Contour(0).Point(0);
                    const Point2<double> mapPoint =
                        view.DisplayToMap({double(position.x), double(position.y)}, DisplayUnits::SixtyFourths);
                    const int64_t column = int64_t(std::floor(mapPoint.x / cell)) - firstColumn;
                    const int64_t row = int64_t(std::floor(mapPoint.y / cell)) - firstRow;
                    // An icon outside the grid takes no part in combining and stays in its list as
                    // it is.
                    if (column < 0 || row < 0 || column >= columns || row >= rows)
                        continue;
                    // The candidate keeps the address of its slot in the list, so the list must
                    // not grow or shrink until the cells have been merged.
                    TClusterCell candidate{position.x,
                                           position.y,
                                           1,
                                           object->GetFeatureInfo(),
                                           String(object->StringAttribute(KColorAttribute)),
                                           &object};
                    MergeCell(at(column, row), candidate);
                }

                // Neighbouring cells closer than a cell merge too.
                const auto near = [cell](const TClusterCell& a, const TClusterCell& b) {
                    return std::hypot(double(a.x) - b.x, double(a.y) - b.y) < cell;
                };
                for (int64_t i = 0; i < columns; ++i)
                    for (int64_t j = 0; j < rows; ++j) {
                        TClusterCell& target = at(i, j);
                        if (target.count == 0)
                            continue;
                        // Half of the eight neighbours is enough, because the other four meet this
                        // cell when their own turn comes. No step goes to a lower row, which is
                        // why nj is not tested against zero.
                        const std::pair<int64_t, int64_t> neighbours[] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
                        for (const auto& [di, dj] : neighbours) {
                            const int64_t ni = i + di;
                            const int64_t nj = j + dj;
                            if (ni < 0 || nj >= rows || ni >= columns)
                                continue;
                            TClusterCell& source = at(ni, nj);
                            // The target moves with each merge, so later neighbours are measured
                            // from its new position.
                            if (source.count != 0 && near(target, source))
                                MergeCell(target, source);
                        }
                    }

                MapObjectList combined;
                for (TClusterCell& entry : cells) {
                    // A cell with one icon needs no new object, as its original is still in the
                    // list.
                    if (entry.count <= 1)
                        continue;
                    auto object =
                        std::make_unique<CBasicMapObject>(Point(entry.x, entry.y), layerName, projection, 0, 0);
                    object->SetFeatureInfo(entry.featureInfo);
                    // The count, such as "5", and the colour are set before the conditions are
                    // tested below, so that a condition can ask for them.
                    object->SetStringAttribute(KCombinedAttribute, String(fmt::format("{}", entry.count)));
                    if (entry.color.Length() != 0)
                        object->SetStringAttribute(KColorAttribute, entry.color);
                    combined.push_back(std::move(object));
                }
                // Has to wait until the cells are done with their slots, and comes before new
                // objects are added to what may be this same list.
                RemoveEmptied(points);

                // File each new object under the condition it meets now.
                for (MapObjectPointer& object : combined) {
                    std::optional<uint64_t> match;
                    int32_t depth = 0;
                    for (size_t k = 0; k < layerStyle.styles.size(); ++k) {
                        const MapDataCondition& condition = layerStyle.styles[k].condition;
                        // Conditions form a tree written in order, with their level as the depth.
                        // After a match only its children, one level deeper, are of interest, and
                        // a lower level ends them. With levels 0, 1, 1, 0, where the first and
                        // third match, the walk stops at the fourth and the third is taken.
                        if (condition.Level() < depth)
                            break;
                        if (condition.Level() == depth && condition.Matches(*object, nullptr)) {
                            match = k;
                            ++depth;
                        }
                    }
                    // An object that meets no condition is not filed at all.
                    if (match && *match < group->conditionCount)
                        group->Objects(*match, MapObjectType::Point).push_back(std::move(object));
                }
            }
        }
}

} // namespace ZandrivelCore
