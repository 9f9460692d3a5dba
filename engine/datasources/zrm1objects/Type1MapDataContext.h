#pragma once

#include "datasources/zrm1objects/Type1ObjectReader.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapDataContext.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace ZandrivelCore {

class CType1MapDataBase;

// The query context of a ZRM1 data base: walks the object tree of one layer
// at the level of detail the request's scale selects, nearest file position
// first, and hands out the objects the data base's object reader makes.
//
// Nodes say where their children lie and how many records follow them; each
// is checked before use: a node must lie inside the level's data and be met
// only once, the tree may be at most KMaxDepth deep, and the children and
// records a node announces must fit in the rest of the data. A failure throws
// the Result from Next; the data base stays usable.
class CType1MapDataContext final : public CMapDataContext {
public:
    // Deeper trees are refused: 32-bit coordinates halve on two axes 64
    // times, so a sound tree is far shallower.
    static constexpr uint32_t KMaxDepth = 256;

    // A context over the data base, reading with its object reader.
    CType1MapDataContext(CType1MapDataBase& dataBase, CType1ObjectReader& reader) noexcept;
    ~CType1MapDataContext() override;

    // False for an empty layer name, a layer the data base lacks or that has
    // no data, and a request rectangle outside the extent (the widened extent
    // for "map-border"); an empty request rectangle reads the whole layer
    // unclipped.
    bool Query() override;
    // The next object of the tree, or null at the end.
    MapObjectPointer Next() override;

    // -- Listing without decoding --

    // True when the layer's records give their feature info only with their
    // attributes (files before version 8): NextHead cannot list them.
    bool ReadsLegacyFeatureInfo() const noexcept { return m_query.legacyFieldMask.has_value(); }
    // The head of the next record the walk keeps, in Next's order; false at the end.
    bool NextHead(TType1RecordHead& head);
    // The object of the record at the position (a head's identifier), read
    // with the query as Next reads it; null when the query skips it.
    // Result::Corrupt when the level's data does not hold the position.
    MapObjectPointer ReadAt(int64_t position);

private:
    // A node to visit: its rectangle in the file's units, its split axis and
    // its position from the level's table start.
    struct TNodeRef {
        Rect rect;
        bool splitY = true;
        int64_t position = 0;
        uint32_t depth = 0;
    };

    // The heap order: the smallest position on top.
    static bool LaterPosition(const TNodeRef& a, const TNodeRef& b) noexcept;
    // Stands the stream at the walk's next record; false at the end.
    bool SeekNextRecord();
    void OpenNode(const TNodeRef& node);
    void PushChildren(const TNodeRef& node, uint16_t splitCount);

    CType1MapDataBase& m_type1DataBase;
    CType1ObjectReader& m_reader;
    TType1ObjectQuery m_query;
    // A min-heap by position, so that the file is read mostly forward.
    std::vector<TNodeRef> m_nodeQueue;
    std::unordered_set<int64_t> m_visited;
    uint32_t m_objectsLeft = 0;
    // Where the next record of the open node starts (absolute).
    int64_t m_nextRecord = 0;
    int64_t m_nodeBase = 0;
    // The level's data, relative to the node base.
    int64_t m_dataStart = 0;
    int64_t m_dataEnd = 0;
    Rect m_queryRect;
    bool m_shapeAxis = false;
};

} // namespace ZandrivelCore
