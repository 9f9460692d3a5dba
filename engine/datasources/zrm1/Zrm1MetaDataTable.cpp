/*
 * Decodes the metadata table in one forward pass, filling the caller's MapMetaData and returning
 * the two texts in their String form as well. The table reader and the direct stream calls advance
 * the same stream, so the statements must stay in the order of the stored fields. The file version
 * decides how the extent in degrees at the end is read, if there is one. A single bounds check
 * after the last field covers the direct reads.
 */
#include "datasources/zrm1/Zrm1MetaDataTable.h"

#include "datasources/zrm1/Zrm1TableReader.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapMetaData.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Files before 4.2 store no extent in degrees; from 8.3 it is finer and unrounded.
constexpr Zrm1Version KFirstWithDegreeExtent = {4, 2};
constexpr Zrm1Version KFirstWithFineDegreeExtent = {8, 3};
// Bytes before the fine extent that the reader has no use for.
constexpr int64_t KBytesBeforeFineExtent = 16;
constexpr double KCoarseDegreeUnit = 1.0 / 65536;
// One fine unit is a 32nd of a coarse one; a signed 32-bit value still covers 1024 degrees either
// way.
constexpr double KFineDegreeUnit = 1.0 / 2097152;
// Data sets smaller than a degree in either direction keep four decimal
// places of their extent, larger ones three.
constexpr int64_t KOneDegreeInCoarseUnits = 65536;

struct TDegreeUnits {
    int32_t west, south, east, north;
};

TDegreeUnits ReadDegreeUnits(InputStream& stream) {
    TDegreeUnits units;
    // The casts restore the sign, so that western and southern positions come out negative.
    units.west = int32_t(stream.ReadUint32BigEndian());
    units.south = int32_t(stream.ReadUint32BigEndian());
    units.east = int32_t(stream.ReadUint32BigEndian());
    units.north = int32_t(stream.ReadUint32BigEndian());
    return units;
}

RectFP RoundedCoarseExtent(const TDegreeUnits& units) {
    // Widened before subtracting, because the difference of two 32-bit values may not fit in 32
    // bits.
    int64_t smaller = std::min(int64_t(units.north) - units.south, int64_t(units.east) - units.west);
    double places = smaller < KOneDegreeInCoarseUnits ? 10000 : 1000;
    // Rounds to the nearest step: 21845 units are 0.33333 degrees, which becomes 0.3333 with four
    // places and 0.333 with three.
    auto degrees = [places](int32_t value) { return std::floor(value * KCoarseDegreeUnit * places + 0.5) / places; };
    return RectFP(degrees(units.west), degrees(units.south), degrees(units.east), degrees(units.north));
}

RectFP ReadExtentInDegrees(InputStream& stream, Zrm1Version version) {
    // Nothing is consumed here, and the caller receives a default rectangle.
    if (version < KFirstWithDegreeExtent)
        return RectFP();
    if (version < KFirstWithFineDegreeExtent)
        return RoundedCoarseExtent(ReadDegreeUnits(stream));
    stream.Skip(KBytesBeforeFineExtent);
    TDegreeUnits units = ReadDegreeUnits(stream);
    return RectFP(units.west * KFineDegreeUnit, units.south * KFineDegreeUnit, units.east * KFineDegreeUnit,
                  units.north * KFineDegreeUnit);
}

Rect ReadExtent(InputStream& stream) {
    Rect extent;
    extent.minX = int32_t(stream.ReadUint32BigEndian());
    extent.minY = int32_t(stream.ReadUint32BigEndian());
    extent.maxX = int32_t(stream.ReadUint32BigEndian());
    extent.maxY = int32_t(stream.ReadUint32BigEndian());
    return extent;
}

PointFormat ReadPointFormat(InputStream& stream) {
    uint8_t format = stream.ReadRequiredByte();
    // Tested as a raw byte before the cast, so that no other value ever becomes a PointFormat.
    if (format != uint8_t(PointFormat::WholeProjectedUnits) && format != uint8_t(PointFormat::MapUnits))
        throw Result(Result::UnsupportedVersion);
    return PointFormat(format);
}

// Marker bytes that only files this reader cannot handle set to 0.
void ExpectMarker(uint8_t marker) {
    if (marker == 0)
        throw Result(Result::Unimplemented);
}

} // namespace

Zrm1MetaDataTable ReadZrm1MetaDataTable(InputStream& stream, const Zrm1TableDirectory& directory, Zrm1Version version,
                                        MapMetaData& metaData) {
    Zrm1TableRange range = directory.Range(Zrm1TableId::MetaData);
    if (!range.Present())
        throw Result(Result::Corrupt);
    TZrm1TableReader table(stream, range);
    ExpectMarker(stream.ReadRequiredByte());

    Zrm1MetaDataTable texts;
    texts.dataSetName = table.ReadShortString();
    texts.copyright = table.ReadShortString();
    // The record gets UTF-8 copies, while the returned texts stay as String.
    metaData.dataSetName = texts.dataSetName.ToUtf8();
    metaData.copyright = texts.copyright.ToUtf8();

    // Major and minor share one number: 1250 gives major 12 and minor 50.
    uint16_t creator = stream.ReadUint16BigEndian();
    metaData.creatorVersionMajor = creator / 100;
    metaData.creatorVersionMinor = creator % 100;
    metaData.creatorBuild = stream.ReadUint16BigEndian();
    metaData.extent = ReadExtent(stream);
    stream.ReadUint32BigEndian(); // nothing in the engine reads it
    metaData.pointFormat = ReadPointFormat(stream);
    stream.ReadRequiredByte(); // nor this one
    uint8_t firstMarker = stream.ReadRequiredByte();
    uint8_t secondMarker = stream.ReadRequiredByte();
    ExpectMarker(firstMarker);
    ExpectMarker(secondMarker);
    metaData.extentInDegrees = ReadExtentInDegrees(stream, version);
    // Catches fixed-size fields that ran into the next table, where the stream could still supply
    // bytes. The record has been written by then, so its contents count only when this function
    // returns normally.
    table.ExpectInside();
    return texts;
}

} // namespace ZandrivelCore
