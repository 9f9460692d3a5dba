#pragma once

#include "mapdata/find/FindInDataBases.h"
#include "mapdata/objects/MapObject.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cstddef>
#include <vector>

namespace ZandrivelCore::Testing {

// A ZRM1 map of in-memory map objects, so that one set of objects can be
// searched both in memory and through the text indexes of a map file:
//
// - one layer per layer name, in the order the names first come; a layer
//   that holds a route line is marked as holding roads;
// - one record per object, with its feature-info word and attributes, in a
//   tree per layer;
// - table 8: every object's label (key 0) and its attributes but the
//   engine's own ("_"), one key name per attribute name in the order the
//   names first come, texts in lower case;
// - table 19, the places and postcode areas of the streets: the key of a
//   street record is its position packed into UTF-16 units, in the street's
//   layer; filed under it in category "sc" are the records of the layers
//   "place" and below "place/", in "sp" those of "postcode" and below
//   "postcode/", in whose area the street lies.
//
// The rule of "lies in an area": a street is a line with a label in a layer
// holding roads; it lies in a place or postcode area when its bounding box
// meets the area's bounds and the centre of that box lies in the area
// (PlaceArea::Holds: the polygon, or the radius of its kind about the
// centre, a settlement point taking its boundary from the boundary data
// bases). That is the test by which the address find of every data base
// takes the streets of a place, so the two finds see the same streets in a
// place.
//
// Every text-index node stores a count: the values of its subtree.

struct Zrm1ObjectMapOptions {
    Zrm1ProjectionSpec projection;
    // Where PlaceArea looks for the boundaries of settlement points (not owned).
    DataBaseList boundaries;
    // Without table 19 the map file has only table 8.
    bool withStreetAreas = true;
};

// Which street lies in which area, by object index.
struct Zrm1StreetArea {
    size_t street = 0;
    size_t area = 0;
    friend bool operator==(const Zrm1StreetArea&, const Zrm1StreetArea&) = default;
};

// The map ready for WriteZrm1, with where each object went.
struct Zrm1ObjectMap {
    Zrm1Spec spec;
    // The layer names in layer order.
    std::vector<String> layerNames;
    // Per object, its layer and the tag of its record in that layer's tree
    // (Zrm1File::RecordPosition gives the record's position from both).
    std::vector<size_t> layers;
    std::vector<size_t> recordTags;
    // What table 19 files, by object index.
    std::vector<Zrm1StreetArea> streetPlaces;
    std::vector<Zrm1StreetArea> streetPostcodes;
};

// The map of the objects (points, lines and polygons in map units; arrays are
// left out). The objects are only read.
Zrm1ObjectMap BuildZrm1ObjectMap(const std::vector<const MapObject*>& objects, const Zrm1ObjectMapOptions& options);

} // namespace ZandrivelCore::Testing
