#pragma once

#include "mapdata/find/FoundObject.h"

#include <cstdint>

namespace ZandrivelCore {

class AbbreviationDictionary;
class MPath;
class MString;

// Scores the objects from start on (0 best, 10000 worst) by how well they
// match the text (MatchAddressText with the dictionary, which may be null), by
// their address level (cities and larger count fully) and by their distance
// from the location's centroid (null: none), stores each score as the ranking
// key, then drops doubles and sorts (SortAndDeduplicateFound). A location on
// the equator or the prime meridian counts as none; an object without a
// projection is taken to lie at the location. With fewer than two objects from
// start nothing changes.
void RankFoundObjects(FoundObjectList& found, const MString& text, uint64_t start, const MPath* location,
                      const AbbreviationDictionary* dictionary);

// Turns the address match stored in every object's ranking key (TAddressMatch)
// into a score, then drops doubles and sorts the whole list.
void RankAddressMatches(FoundObjectList& found);

// Of the objects from start on that are one object found twice keeps the one
// with the smallest ranking key, then sorts them by ranking key (equal keys
// keep their order). Two objects are one when they come from the same data
// base with the same non-zero identifier; objects of identifier 0 have no
// identity and are one only when they are of the same type at the same centre
// with the same attributes, whatever their data bases.
void SortAndDeduplicateFound(FoundObjectList& found, uint64_t start);

} // namespace ZandrivelCore
