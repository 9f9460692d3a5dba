#include "mapdata/find/FindInDataBases.h"

#include "foundation/core/String.h"
#include "foundation/text/Tokenizer.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/MapObjectDictionary.h"
#include "mapdata/find/FindInNamedLayers.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/find/MergeFoundObjects.h"
#include "mapdata/find/RankFoundObjects.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace ZandrivelCore {

namespace {

// Ranking and merging see at least this many candidates, however few are asked for.
constexpr uint64_t KMinimumCollected = 1024;
// No time-out is shorter, so that a find always gets a little work done.
constexpr double KShortestTimeOut = 0.01;
// Layer and attribute lists are split at these.
constexpr char16_t KListSeparators[] = u" ,";

bool Late(const std::optional<FindDeadline>& deadline) {
    return deadline && std::chrono::steady_clock::now() > *deadline;
}

// Gathers the objects of one find up to its limit and deadline.
class TCollector {
public:
    TCollector(FoundObjectList& found, uint64_t limit, std::optional<FindDeadline> deadline)
        : m_found(found), m_limit(limit), m_deadline(deadline) {}

    bool operator()(TFoundObject object) {
        if (m_found.size() >= m_limit || Late(m_deadline))
            return false;
        m_found.push_back(std::move(object));
        return true;
    }

    const std::optional<FindDeadline>& Deadline() const noexcept { return m_deadline; }

private:
    FoundObjectList& m_found;
    uint64_t m_limit;
    std::optional<FindDeadline> m_deadline;
};

std::vector<String> SplitList(const MString& list) { return Tokenizer(list, KListSeparators).Split(); }

// The attribute names of a find: "$" stands for the label, the empty name.
std::vector<String> AttributeNames(const MString& list) {
    std::vector<String> names = SplitList(list);
    for (String& name : names)
        if (name.Equals("$"))
            name.Clear();
    return names;
}

// Hands on the objects that meet the condition; it is read afresh for every
// object, as a text find yields few.
FoundObjectCallback ConditionFilter(const FoundObjectCallback& callback, const MString& condition) {
    return [&callback, &condition](TFoundObject found) {
        CMapObjectDictionary dictionary(*found.object, nullptr, nullptr, nullptr);
        CExpressionEvaluator evaluator(&dictionary);
        if (!evaluator.EvaluateBoolean(condition))
            return true;
        return callback(std::move(found));
    };
}

// The data base's objects to the callback, marked with the data base.
MapObjectCallback FromDataBase(const FoundObjectCallback& callback, CMapDataBase& dataBase) {
    return [&callback, &dataBase](MapObjectPointer object) {
        return callback(TFoundObject{std::move(object), &dataBase});
    };
}

void FindInLayersOfDataBases(const DataBaseList& dataBases, const FoundObjectCallback& callback, const FindParam& param,
                             const ClipRegion& region) {
    // One data base at a time, so that every object keeps its own; the first
    // refusal ends the whole find as it would over the whole list.
    bool more = true;
    const FoundObjectCallback watched = [&](TFoundObject found) { return more = callback(std::move(found)); };
    for (CMapDataBase* dataBase : dataBases) {
        FindInNamedLayers({dataBase}, param.layers, region, FromDataBase(watched, *dataBase), &param.condition);
        if (!more)
            return;
    }
}

// The region searched first: the location, within the clip when there is one.
ClipRegion NearRegion(const ClipRegion& clip, const ClipRegion& location) {
    if (location.Bounds().IsEmpty() || clip.Bounds().IsEmpty())
        return location;
    Rect both = location.Bounds();
    both.Intersect(clip.Bounds());
    return ClipRegion(both);
}

} // namespace

std::optional<FindDeadline> FindDeadlineAfter(double timeOutSeconds) {
    if (!(timeOutSeconds > 0))
        return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const double microseconds = std::floor(std::max(KShortestTimeOut, timeOutSeconds) * 1000000);
    const double nanoseconds = microseconds * 1000;
    // The time left on the clock, converted to double: a time-out at or beyond
    // it (infinity included) cannot be turned into a count without overflow.
    const double left = double((Clock::time_point::max() - now).count());
    if (!(nanoseconds < left))
        return Clock::time_point::max();
    return now + std::chrono::nanoseconds(int64_t(nanoseconds));
}

MapObjectList FindInMapDataBases(const CMapDataBaseArray& dataBases, const FindParam& param, const ClipRegion& clip,
                                 const ClipRegion& location) {
    DataBaseList list;
    list.reserve(dataBases.size());
    for (const std::shared_ptr<CMapDataBase>& dataBase : dataBases)
        list.push_back(dataBase.get());
    return FindInDataBaseList(list, param, clip, location);
}

MapObjectList FindInDataBaseList(const DataBaseList& dataBases, const FindParam& param, const ClipRegion& clip,
                                 const ClipRegion& location) {
    if (dataBases.empty())
        return {};
    FoundObjectList found;
    TCollector collector(found, std::max(param.maxObjectCount, KMinimumCollected), FindDeadlineAfter(param.timeOut));
    const FoundObjectCallback collect = std::ref(collector);
    const ClipRegion near = NearRegion(clip, location);
    if (!near.Bounds().IsEmpty())
        RunFindPass(dataBases, collect, param, near, collector.Deadline());
    RunFindPass(dataBases, collect, param, clip, collector.Deadline());
    const bool located = !location.Bounds().IsEmpty();
    RankFoundObjects(found, param.text, 0, located ? &location.Shape() : nullptr, nullptr);
    MapObjectList objects = TakeFoundObjects(std::move(found));
    if (param.merge)
        MergeFoundObjects(objects, 0, LineLinks::AnyPoint);
    if (objects.size() > param.maxObjectCount) {
        objects.resize(size_t(param.maxObjectCount));
        objects.shrink_to_fit();
    }
    return objects;
}

void RunFindPass(const DataBaseList& dataBases, const FoundObjectCallback& callback, const FindParam& param,
                 const ClipRegion& region, const std::optional<FindDeadline>& deadline) {
    if (dataBases.empty())
        return;
    if (!param.text.Empty()) {
        TFindRequest request;
        request.text = param.text;
        request.layers = SplitList(param.layers);
        request.attributes = AttributeNames(param.attributes);
        request.region = region;
        request.flags = param.flags;
        if (param.condition.Empty())
            FindTextInDataBases(dataBases, callback, request, deadline);
        else
            FindTextInDataBases(dataBases, ConditionFilter(callback, param.condition), request, deadline);
        return;
    }
    if (!param.layers.Empty()) {
        FindInLayersOfDataBases(dataBases, callback, param, region);
        return;
    }
    for (CMapDataBase* dataBase : dataBases)
        dataBase->LoadObjectsInAllLayers(region, FromDataBase(callback, *dataBase), &param.condition);
}

void FindTextInDataBases(const DataBaseList& dataBases, const FoundObjectCallback& callback,
                         const TFindRequest& request, const std::optional<FindDeadline>& deadline) {
    for (CMapDataBase* dataBase : dataBases) {
        dataBase->Find(FromDataBase(callback, *dataBase), request, deadline);
        if (Late(deadline))
            return;
    }
}

} // namespace ZandrivelCore
