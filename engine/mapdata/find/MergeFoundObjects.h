#pragma once

#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

// Which points of two lines must meet for the lines to be joined.
enum class LineLinks {
    // Any point of one on any point of the other; the pieces are gathered
    // into one object without reordering.
    AnyPoint,
    // Only first and last points; the pieces are chained end to end.
    EndsOnly,
};

// A group of pieces to merge: the slots of a found-object vector they sit in.
using FoundObjectSlots = std::vector<MapObjectPointer*>;

// Joins the pieces of one feature among the objects from start on: lines of
// one contour that share a point (an end point with EndsOnly) and are
// MapObject::SameFeature become one object marked "_merged" in the slot of
// the first piece; the vector closes up behind them, keeping the order. Each
// object left keeps the ranking key its slot had. Objects before start are
// neither read nor moved; with fewer than two from start nothing changes.
void MergeFoundObjects(MapObjectList& objects, uint64_t start, LineLinks links);

// Merges one group of linked pieces: with AnyPoint all of them into one
// object; with EndsOnly into chains of pieces that continue one another,
// each chain of two or more becoming one object. Pieces left out stay.
void MergeFoundObjectGroup(const FoundObjectSlots& group, LineLinks links);

// Builds one object from the pieces of at least two slots in their order,
// stores it in the first slot and empties the others. It takes the first
// piece's layer, type, projection, identifier and feature type (and keeps
// driving on the left only when every piece does), continues a contour where
// the next begins at its last point, keeps each attribute the pieces agree
// on, and records the number of pieces in "_merged".
void MergeMapObjects(const FoundObjectSlots& pieces);

} // namespace ZandrivelCore
