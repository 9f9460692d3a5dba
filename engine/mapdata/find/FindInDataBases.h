#pragma once

#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/find/FoundObject.h"

#include <functional>
#include <optional>
#include <vector>

namespace ZandrivelCore {

class ClipRegion;
struct FindParam;
struct TFindRequest;

// Takes one found object with its data base; false ends the whole find.
using FoundObjectCallback = std::function<bool(TFoundObject)>;
// The data bases of a find, in order; not owned.
using DataBaseList = std::vector<CMapDataBase*>;

// The instant a find of the time-out (seconds) must end by: none for 0 or
// less (or NaN); else now plus at least 10 ms, in whole microseconds, held at
// the clock's latest instant for time-outs the clock cannot reach.
std::optional<FindDeadline> FindDeadlineAfter(double timeOutSeconds);

// FindInDataBaseList over the data bases of the array.
MapObjectList FindInMapDataBases(const CMapDataBaseArray& dataBases, const FindParam& param, const ClipRegion& clip,
                                 const ClipRegion& location);

// The find of the parameters over the data bases (clip and location in map
// units; a region with an empty rectangle is none): first near the location,
// then in the whole clip, at least 1024 objects collected within the time-out
// (never an error), ranked best first with doubles dropped, merged when asked
// and cut to the maximum count. Failures of the data bases and of the
// condition pass out; nothing found is kept then.
MapObjectList FindInDataBaseList(const DataBaseList& dataBases, const FindParam& param, const ClipRegion& clip,
                                 const ClipRegion& location);

// One search of every data base over the region: the text find when the
// parameters have a text (with the condition tested after it), else the named
// layers, else every layer (with the condition selecting inside the data bases).
void RunFindPass(const DataBaseList& dataBases, const FoundObjectCallback& callback, const FindParam& param,
                 const ClipRegion& region, const std::optional<FindDeadline>& deadline);

// The text find of each data base in turn, stopping between data bases once
// the deadline has passed.
void FindTextInDataBases(const DataBaseList& dataBases, const FoundObjectCallback& callback,
                         const TFindRequest& request, const std::optional<FindDeadline>& deadline);

} // namespace ZandrivelCore
