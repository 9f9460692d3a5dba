#pragma once

#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObjectPointer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore {

class CType1MapDataBase;
class Contour;
class InputStream;
class MapDataConditionList;
class MapObject;
class Palette;
class StackAllocatorBase;
enum class MapObjectType : int32_t;

// What one query asks of the object reader: made by its StartQuery and kept by
// the query, so that queries over one data base never share state but the
// stream.
struct TType1ObjectQuery {
    // Given to every object read.
    std::shared_ptr<const String> layerName;
    // The request's conditions; null when it has none or an empty list.
    std::shared_ptr<const MapDataConditionList> conditions;
    RequestSelector selector = RequestSelector::Normal;
    // Records whose box misses the clip's rectangle are skipped; none for a
    // read by identifier.
    std::optional<ClipRegion> clip;
    ClipMode clipMode = ClipMode::Whole;
    // The allocator lent for the query; the stack forms are placed in it.
    std::shared_ptr<StackAllocatorBase> arena;
    // Files before version 8 store the feature info of layers other than the
    // router layers in an older form, read with this field mask.
    std::optional<uint32_t> legacyFieldMask;
    // The route types of the route lines wanted, when only those are: other
    // records are left unread.
    std::optional<uint32_t> routeLineTypes;

    TType1ObjectQuery() noexcept;
    TType1ObjectQuery(TType1ObjectQuery&&) noexcept;
    TType1ObjectQuery& operator=(TType1ObjectQuery&&) noexcept;
    ~TType1ObjectQuery();
};

// What a listing needs of a record, read without its attributes and geometry.
struct TType1RecordHead {
    // Where the record starts: the identifier of its object.
    int64_t identifier = 0;
    MapObjectType type{};
    // As RecordBox gives it.
    Rect box;
    FeatureInfo info;
};

// Reads the object records of one ZRM1 data base through its stream: one
// reader per data base copy, used by one query at a time. A record is read
// as far as its filters allow: by kind before the box, by box before the
// feature info, and by the condition before the geometry, so that a rejected
// record costs one skip.
//
// Everything a record states is checked against the record before use: its
// length against its header and the level's data, counts and lengths against
// the bytes the record has left. A failure throws the Result and leaves the
// data base usable.
class CType1ObjectReader {
public:
    // A reader over the data base's stream and tables.
    explicit CType1ObjectReader(CType1MapDataBase& dataBase) noexcept : m_dataBase(dataBase) {}
    CType1ObjectReader(const CType1ObjectReader&) = delete;
    CType1ObjectReader& operator=(const CType1ObjectReader&) = delete;

    // The query of a layer request over the named layer: its conditions,
    // selector, region and clip mode, and the allocator lent by the caller.
    TType1ObjectQuery StartQuery(const TLayerRequest& request, std::shared_ptr<const String> layerName,
                                 std::shared_ptr<StackAllocatorBase> queryData) const;
    // The query of one layer by its index: no conditions, selector 0, no
    // clipping, and the box test only when a clip region is given.
    TType1ObjectQuery StartQuery(size_t layerIndex, const ClipRegion* clip) const;

    // Reads the record at the stream's position, whose data runs to dataEnd
    // (absolute): a new object, or null when the query filtered the record out.
    // Either way the stream is left at the next record. Result::Corrupt for a
    // record that does not fit its header or the data, or states counts its
    // bytes cannot hold.
    MapObjectPointer ReadObject(const TType1ObjectQuery& query, int64_t dataEnd);
    // Reads the kind, box and feature info of the record at the stream's
    // position, checked as ReadObject checks them; false when the query's kind
    // or box test skips the record. The stream is left at the next record. A
    // query that reads legacy feature info (legacyFieldMask) cannot be listed
    // so: Result::InvalidArgument.
    bool ReadHead(const TType1ObjectQuery& query, int64_t dataEnd, TType1RecordHead& head);
    // Reads the first contour of the record at the stream's position, in a
    // layer given by its index, as ReadObject makes it for the layer's query
    // of no filter (StartQuery), in place of the contour's own; false, leaving
    // it empty, for a record of no contours. The points are checked as
    // ReadObject checks them; the feature info and attributes are passed over
    // unread (the length of the attributes checked), and the points of
    // further contours unread. An array is read whole. The stream is left at
    // the next record.
    bool ReadFirstContour(size_t layerIndex, int64_t dataEnd, Contour& contour);

    // -- What the objects read their geometry with --

    InputStream& Stream() const;
    // The record's box in map units, the maxima one beyond a point.
    const Rect& RecordBox() const noexcept { return m_box; }
    // The record's object type.
    MapObjectType RecordType() const noexcept { return m_type; }
    // Bytes per count of the record: 1, 2 or 4.
    int CountWidth() const noexcept { return m_countWidth; }
    // One count of the record's count width.
    uint32_t ReadCount();
    // Result::Corrupt unless count items of itemBytes each fit in what is left
    // of the record.
    void ExpectRoomFor(uint64_t count, uint64_t itemBytes) const;
    // Result::Corrupt unless a run of count points fits in what is left of the record.
    void ExpectRoomForPoints(uint64_t count) const;
    // Reads a run of points as the record codes them: delta-coded runs start
    // with a whole point and continue with 16-bit steps.
    void ReadPoints(ZandrivelCore::Point* points, size_t count);
    // Bytes left from the stream's position to the record's end; Result::Corrupt
    // when the reading has gone past it.
    int64_t RecordBytesLeft() const;
    // The palette of an index; Result::Corrupt for an index not below the count.
    std::shared_ptr<const Palette> PaletteAt(uint32_t index) const;
    // A scratch buffer of at least the size, reused from record to record.
    uint8_t* Scratch(size_t bytes);

private:
    // Reads the length and flags of the record at the stream's position and
    // sets up the record's state; gives the flags.
    uint8_t StartRecord(int64_t identifier, int64_t dataEnd);
    // After StartRecord: true when the query's kind and box tests keep the record.
    bool KeepsRecord(const TType1ObjectQuery& query, uint8_t flags);
    bool KeepsKind(const TType1ObjectQuery& query, uint8_t flags) const noexcept;
    bool WantedRouteLine(const TType1ObjectQuery& query, FeatureInfo info) const noexcept;
    void ReadBox(uint8_t flags);
    MapObjectPointer MakeObject(const TType1ObjectQuery& query, uint8_t flags) const;
    FeatureInfo ReadFeatureInfo(const TType1ObjectQuery& query, uint8_t flags);
    void ReadAttributes(const TType1ObjectQuery& query, String& block);
    void ReadShortText(String& text);
    // Passes over a text as ReadShortText reads it, checking its length.
    void SkipShortText();
    // The length of the next text: one byte, or 255 and a big-endian 32-bit
    // count; Result::Corrupt when it runs past the record.
    uint32_t ReadShortTextLength();
    // After the attributes: the first contour of the points that follow.
    bool ReadFirstContourPoints(uint8_t flags, Contour& contour);
    void ResolveStringReferences(String& block);
    MapObjectPointer ReadSelected(const TType1ObjectQuery& query, uint8_t flags, int64_t identifier);
    MapObjectPointer Clip(const TType1ObjectQuery& query, MapObjectPointer object) const;

    CType1MapDataBase& m_dataBase;
    // The record being read.
    int64_t m_recordEnd = 0;
    Rect m_box;
    MapObjectType m_type{};
    bool m_delta = false;
    // A point object of one point, made from the box alone.
    bool m_singlePoint = false;
    // The feature-info word as stored, 0 when absent.
    uint32_t m_storedFeatureInfo = 0;
    int m_countWidth = 1;
    std::vector<uint8_t> m_scratch;
    std::vector<ZandrivelCore::Point> m_firstContour;
    std::string m_utf8;
    String m_block;
};

} // namespace ZandrivelCore
