#pragma once

#include "mapdata/objects/MapObjectPointer.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class CMapDataBase;
class InputStream;
class MapObject;
class OutputStream;
class Projection;

// The coordinates of a record's points. Records carry no mark of their form:
// writer and reader agree on it by where the record is used.
enum class RecordCoordinates {
    // Map units, as online replies carry them.
    MapUnits,
    // Longitude and latitude in units of 2^-22 degree, as ZRMS files carry them.
    Degrees,
};

// Whether a record ends with the object's condition and request indices.
enum class RecordIndices {
    Without,
    // Online replies add them.
    With,
};

// The fraction bits of the integer degrees in records of the degree form.
inline constexpr int KRecordDegreeBits = 22;

// Writes one map-object record. In the degree form an array throws
// Result::Unimplemented, and an object with neither a projection of its own
// nor the given one (may be null) throws Result::NoProjection, both before
// anything is written. Stream failures pass out.
void WriteMapObject(const MapObject& object, OutputStream& stream, const Projection* projection,
                    RecordCoordinates coordinates, RecordIndices indices);
// WriteMapObject in the degree form without indices, answering with a code
// instead of throwing: 0 done, Result::NoMemory, the Result thrown, or
// Result::General for any other failure.
uint32_t WriteMapObjectNoThrow(const MapObject& object, OutputStream& stream, const Projection* projection) noexcept;
// Reads one record into a new object with the data base's projection and,
// when the data base has the record's layer, its shared layer name. Without
// a projection Result::NoProjection; an unknown object type, or an array in
// the degree form, Result::Unimplemented; a degree point off the Earth or one
// whose map units leave the 32-bit range Result::Corrupt; a record cut short
// the stream's Result::EndOfData. The data base's layer list is not changed.
MapObjectPointer ReadMapObject(InputStream& stream, CMapDataBase& dataBase, RecordCoordinates coordinates,
                               RecordIndices indices);
// One object of an online reply: ReadMapObject in map units with indices.
MapObjectPointer ReadMapObjectsFromStream(InputStream& stream, CMapDataBase& dataBase);

} // namespace ZandrivelCore
