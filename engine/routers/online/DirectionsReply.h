#pragma once

#include <cstdint>
#include <string_view>

namespace ZandrivelCore {

class CMapDataBase;
class Route;

// Appends one segment per step of the first leg of the first route of a
// directions reply (version 5 JSON) to the route, with the road class, names,
// distance, duration, geometry in the data base's map units, turn and
// instruction of each step; writes the route's weight (its duration when it
// has none), rounded to a whole number of at least 0, to the cost when asked.
// Result::Corrupt for malformed JSON or a member missing or of the wrong
// kind, Result::NotConnected for "NoRoute", Result::NoRoadNearPoint for
// "NoSegment", Result::General for any other code than "Ok" and without a
// data base. The segments of the steps before a failing one stay appended.
void ParseDirectionsReply(std::string_view reply, const CMapDataBase* dataBase, Route& route, uint64_t* cost);

} // namespace ZandrivelCore
