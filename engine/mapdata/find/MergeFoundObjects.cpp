#include "mapdata/find/MergeFoundObjects.h"

#include "foundation/core/String.h"
#include "mapdata/objects/BasicMapObject.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <string>

namespace ZandrivelCore {

namespace {

// Where a line piece has a point, for finding the pieces that meet there.
struct TPointEntry {
    int32_t x = 0;
    int32_t y = 0;
    size_t object = 0;
};

bool SamePlace(const TPointEntry& a, const TPointEntry& b) noexcept { return a.x == b.x && a.y == b.y; }

bool HasOneContourWithPoints(const MapObject& object) {
    return object.ContourCount() == 1 && object.Contour(0).PointCount() > 0;
}

// Polygons, points, arrays and lines of several contours are never joined.
bool IsMergeableLine(const MapObject* object) {
    return object && object->ObjectType() == MapObjectType::Line && object->ContourCount() == 1;
}

OutlinePoint FirstPoint(const MapObject& object) { return object.Contour(0).Point(0); }

OutlinePoint LastPoint(const MapObject& object) {
    const ContourView contour = object.Contour(0);
    return contour.Point(contour.PointCount() - 1);
}

// The pieces linked so far, as rings: each object's index leads to the next
// object of its ring, and a ring of one leads to itself. Exchanging the
// successors of two objects on different rings joins the rings.
class TRings {
public:
    static constexpr size_t KTaken = SIZE_MAX;

    TRings(size_t start, size_t end) : m_start(start), m_next(end - start) {
        for (size_t i = start; i < end; ++i)
            Next(i) = i;
    }

    size_t& Next(size_t index) noexcept { return m_next[index - m_start]; }

    bool OnSameRing(size_t a, size_t b) noexcept {
        for (size_t member = Next(a); member != a; member = Next(member)) {
            if (member == b)
                return true;
        }
        return false;
    }

    void Join(size_t a, size_t b) noexcept { std::swap(Next(a), Next(b)); }

private:
    size_t m_start;
    std::vector<size_t> m_next;
};

void AddPointEntries(const MapObject& object, size_t index, LineLinks links, std::vector<TPointEntry>& entries) {
    const ContourView contour = object.Contour(0);
    const size_t count = contour.PointCount();
    if (count == 0)
        return;
    if (links == LineLinks::EndsOnly) {
        const OutlinePoint first = contour.Point(0);
        const OutlinePoint last = contour.Point(count - 1);
        entries.push_back({first.x, first.y, index});
        entries.push_back({last.x, last.y, index});
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const OutlinePoint point = contour.Point(i);
        entries.push_back({point.x, point.y, index});
    }
}

// Links the pieces of one run of entries at the same place: each entry not
// yet linked takes in every later entry of the same feature.
void LinkRun(const MapObjectList& objects, const TPointEntry* run, size_t count, TRings& rings) {
    std::vector<bool> linked(count, false);
    for (size_t p = 0; p < count; ++p) {
        if (linked[p])
            continue;
        const size_t a = run[p].object;
        for (size_t q = p + 1; q < count; ++q) {
            const size_t b = run[q].object;
            if (a == b || !objects[a]->SameFeature(*objects[b]))
                continue;
            if (!rings.OnSameRing(a, b))
                rings.Join(a, b);
            linked[q] = true;
        }
    }
}

// The first position in the chain where the piece continues it: before the
// first piece, between two pieces or after the last.
std::optional<size_t> PlaceInChain(const FoundObjectSlots& chain, const MapObject& piece) {
    const OutlinePoint first = FirstPoint(piece);
    const OutlinePoint last = LastPoint(piece);
    if (last == FirstPoint(**chain.front()))
        return 0;
    for (size_t k = 1; k <= chain.size(); ++k) {
        if (!(first == LastPoint(**chain[k - 1])))
            continue;
        if (k == chain.size() || last == FirstPoint(**chain[k]))
            return k;
    }
    return std::nullopt;
}

bool ChainCandidate(const MapObjectPointer* slot) { return *slot && HasOneContourWithPoints(**slot); }

bool AllDriveOnLeft(const FoundObjectSlots& pieces) {
    return std::all_of(pieces.begin(), pieces.end(), [](const MapObjectPointer* slot) {
        const FeatureInfo info = (*slot)->GetFeatureInfo();
        return info.IsRoute() && (info.Word() & FeatureInfo::KDriveOnLeft) != 0;
    });
}

void AppendContours(CBasicMapObject& merged, const MapObject& piece) {
    for (size_t c = 0; c < piece.ContourCount(); ++c) {
        const ContourView contour = piece.Contour(c);
        const size_t count = contour.PointCount();
        if (count == 0)
            continue;
        size_t from = 0;
        if (merged.Contours().empty() || !(merged.Contours().back().Points().back() == contour.Point(0)))
            merged.AppendContour();
        else
            from = 1;
        std::vector<OutlinePoint>& points = merged.Contours().back().Points();
        for (size_t i = from; i < count; ++i)
            points.push_back(contour.Point(i));
    }
}

// A value the pieces disagree on is dropped; a later piece with a value sets
// it again. A piece without a label has no label to disagree with.
void MergeAttributes(CBasicMapObject& merged, const MapObject& piece) {
    size_t position = 0;
    Text name;
    Text value;
    while (piece.NextStringAttribute(position, name, value)) {
        if (value.Empty())
            continue;
        const Text current = merged.StringAttribute(name);
        if (current.Empty())
            merged.SetStringAttribute(name, value);
        else if (!current.Equals(value))
            merged.SetStringAttribute(name, Text());
    }
}

} // namespace

void MergeFoundObjects(MapObjectList& objects, uint64_t start, LineLinks links) {
    const size_t end = objects.size();
    if (start >= end || end - start < 2)
        return;
    const size_t first = size_t(start);

    TRings rings(first, end);
    std::vector<TPointEntry> entries;
    for (size_t i = first; i < end; ++i) {
        if (IsMergeableLine(objects[i].get()))
            AddPointEntries(*objects[i], i, links, entries);
    }
    if (entries.size() >= 2) {
        std::sort(entries.begin(), entries.end(),
                  [](const TPointEntry& a, const TPointEntry& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        for (size_t runStart = 0; runStart < entries.size();) {
            size_t runEnd = runStart + 1;
            while (runEnd < entries.size() && SamePlace(entries[runStart], entries[runEnd]))
                ++runEnd;
            if (runEnd - runStart >= 2)
                LinkRun(objects, &entries[runStart], runEnd - runStart, rings);
            runStart = runEnd;
        }
    }

    for (size_t i = first; i < end; ++i) {
        if (!objects[i] || rings.Next(i) == TRings::KTaken)
            continue;
        FoundObjectSlots group;
        size_t member = i;
        do {
            group.push_back(&objects[member]);
            const size_t following = rings.Next(member);
            rings.Next(member) = TRings::KTaken;
            member = following;
        } while (member != i);
        MergeFoundObjectGroup(group, links);
    }

    // A merged object sits in its first piece's slot and carries that
    // piece's ranking key, so only the emptied slots need closing.
    objects.erase(std::remove(objects.begin() + ptrdiff_t(first), objects.end(), nullptr), objects.end());
}

void MergeFoundObjectGroup(const FoundObjectSlots& group, LineLinks links) {
    if (group.size() < 2)
        return;
    if (links == LineLinks::AnyPoint) {
        MergeMapObjects(group);
        return;
    }
    std::vector<bool> taken(group.size(), false);
    for (size_t j = 0;; ++j) {
        while (j + 1 < group.size() && (taken[j] || !ChainCandidate(group[j])))
            ++j;
        if (j + 1 >= group.size())
            return;
        taken[j] = true;
        FoundObjectSlots chain{group[j]};
        // One pass: a piece that would fit only after a later one has joined
        // starts a chain of its own.
        for (size_t k = j + 1; k < group.size(); ++k) {
            if (taken[k] || !ChainCandidate(group[k]))
                continue;
            if (const std::optional<size_t> at = PlaceInChain(chain, **group[k])) {
                chain.insert(chain.begin() + ptrdiff_t(*at), group[k]);
                taken[k] = true;
            }
        }
        if (chain.size() >= 2)
            MergeMapObjects(chain);
    }
}

// The object is built before any piece is touched, so a failure leaves every slot as it was.
void MergeMapObjects(const FoundObjectSlots& pieces) {
    assert(pieces.size() >= 2);
    const MapObject& first = **pieces.front();
    auto merged = std::make_unique<CBasicMapObject>(first.LayerName(), first.ObjectType(), first.SharedComponent(),
                                                    first.Identifier(), first.Indices());
    // Speed limits, one-way and the other fields belong to single pieces.
    FeatureInfo info(first.GetFeatureInfo().GetFeatureType());
    if (info.IsRoute() && AllDriveOnLeft(pieces))
        info = FeatureInfo::FromWord(info.Word() | FeatureInfo::KDriveOnLeft);
    merged->SetFeatureInfo(info);

    for (const MapObjectPointer* slot : pieces) {
        AppendContours(*merged, **slot);
        MergeAttributes(*merged, **slot);
    }
    merged->SetStringAttribute(Text(u"_merged"), String(std::to_string(pieces.size()).c_str()));

    for (size_t i = 1; i < pieces.size(); ++i)
        pieces[i]->reset();
    *pieces.front() = std::move(merged);
}

} // namespace ZandrivelCore
