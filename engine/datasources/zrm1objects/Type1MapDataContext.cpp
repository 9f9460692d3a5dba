/*
 * Walks the tree of one layer level and hands out the objects, or just the record heads, that the
 * request keeps. Query picks layer and level and queues the root node; Next and NextHead then
 * share SeekNextRecord, which opens queued nodes until one has records. Opening a node queues its
 * children that meet the query rectangle and notes where its records start. The file stream is
 * shared with the object reader, so the walk keeps its place in m_nextRecord and seeks before each
 * record. Node positions count from m_nodeBase, record positions from the start of the stream.
 */
#include "datasources/zrm1objects/Type1MapDataContext.h"

#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// Style scales are stored in steps of this many.
constexpr int32_t KScaleStep = 6000;
// The layer whose extent is the widened one.
constexpr char16_t KMapBorderLayer[] = u"map-border";
// The split count and the object count of a node without children; a record
// takes at least its length, flags and minimum corner.
constexpr uint64_t KNodeHeaderBytes = 6;
constexpr uint64_t KMinimumRecordBytes = 13;

Rect DividedBy32(const Rect& rect) noexcept {
    return Rect(rect.minX / 32, rect.minY / 32, rect.maxX / 32, rect.maxY / 32);
}

// Adds in 64 bits, since two coordinates of 2000000000 would overflow a 32-bit sum.
int32_t MidPoint(int32_t a, int32_t b) noexcept { return int32_t((int64_t(a) + b) / 2); }

} // namespace

// The standard heap functions put the greatest element on top, so push and pop must both use this
// reversed comparison.
bool CType1MapDataContext::LaterPosition(const TNodeRef& a, const TNodeRef& b) noexcept {
    return a.position > b.position;
}

CType1MapDataContext::CType1MapDataContext(CType1MapDataBase& dataBase, CType1ObjectReader& reader) noexcept
    : CMapDataContext(dataBase), m_type1DataBase(dataBase), m_reader(reader) {
    const Zrm1Version version = dataBase.FileVersion();
    m_shapeAxis = version > Zrm1Version{5, 0};
}

CType1MapDataContext::~CType1MapDataContext() = default;

bool CType1MapDataContext::Query() {
    m_objectsLeft = 0;
    m_nodeQueue.clear();
    m_visited.clear();
    const TLayerRequest& request = Request();
    if (request.layerName.Empty())
        return false;
    const bool mapBorder = request.layerName.View() == KMapBorderLayer;
    const Rect extent = mapBorder ? m_type1DataBase.WidenedExtent() : m_type1DataBase.Extent();
    TLayerRequest layerRequest = request;
    if (request.region.Bounds().IsEmpty()) {
        layerRequest.region = ClipRegion(extent);
        layerRequest.clipMode = ClipMode::Whole;
    } else if (!extent.Intersects(request.region.Bounds())) {
        return false;
    }

    const int64_t index = m_type1DataBase.LayerIndex(request.layerName);
    if (index < 0 || size_t(index) >= m_type1DataBase.Type1Layers().size())
        return false;
    const CType1Layer& layer = *m_type1DataBase.Type1Layers()[size_t(index)];
    const Type1LayerLevel* level = layer.SelectLevel(request.scaleDenominator / KScaleStep);
    if (!level || level->offset == 0 || level->length <= 0)
        return false;

    m_query = m_reader.StartQuery(layerRequest, layer.Name(), m_type1DataBase.QueryData());
    // With a table start of 1000, offset 40 and length 500, nodes may lie from 40 up to 540, and
    // the reader is given 1540 as the end.
    m_nodeBase = level->tableStart;
    m_dataStart = level->offset;
    m_dataEnd = level->offset + level->length;
    m_queryRect = layerRequest.region.Bounds();
    Rect root = extent;
    // Such files store coordinates 32 times smaller, so the tree is compared in file units;
    // m_query keeps the region in map units because the reader scales each record's box up.
    if (m_type1DataBase.WholeProjectedUnits()) {
        m_queryRect = DividedBy32(m_queryRect);
        root = DividedBy32(root);
    }
    m_nodeQueue.push_back({root, true, level->offset, 0});
    return true;
}

bool CType1MapDataContext::SeekNextRecord() {
    while (m_objectsLeft == 0) {
        if (m_nodeQueue.empty())
            return false;
        std::pop_heap(m_nodeQueue.begin(), m_nodeQueue.end(), LaterPosition);
        // Copied, not referenced, because OpenNode pushes onto the same vector.
        const TNodeRef node = m_nodeQueue.back();
        m_nodeQueue.pop_back();
        OpenNode(node);
    }
    m_type1DataBase.FileStream().Seek(m_nextRecord);
    --m_objectsLeft;
    return true;
}

MapObjectPointer CType1MapDataContext::Next() {
    while (SeekNextRecord()) {
        MapObjectPointer object = m_reader.ReadObject(m_query, m_nodeBase + m_dataEnd);
        // The reader leaves the stream at the record's end even when it skips the record and
        // returns null.
        m_nextRecord = m_type1DataBase.FileStream().Position();
        if (object)
            return object;
    }
    return nullptr;
}

bool CType1MapDataContext::NextHead(TType1RecordHead& head) {
    while (SeekNextRecord()) {
        const bool kept = m_reader.ReadHead(m_query, m_nodeBase + m_dataEnd, head);
        m_nextRecord = m_type1DataBase.FileStream().Position();
        if (kept)
            return true;
    }
    return false;
}

// Leaves m_nextRecord alone, so it can be called between two steps of the walk.
MapObjectPointer CType1MapDataContext::ReadAt(int64_t position) {
    if (position < m_nodeBase + m_dataStart || position >= m_nodeBase + m_dataEnd)
        throw Result(Result::Corrupt);
    m_type1DataBase.FileStream().Seek(position);
    return m_reader.ReadObject(m_query, m_nodeBase + m_dataEnd);
}

void CType1MapDataContext::OpenNode(const TNodeRef& node) {
    // A node outside the level's data, or met a second time, would make the
    // walk read other data or go round for ever.
    if (node.position < m_dataStart || node.position >= m_dataEnd || node.depth > KMaxDepth ||
        !m_visited.insert(node.position).second)
        throw Result(Result::Corrupt);
    TNodeRef current = node;
    // Newer files split the longer side, y on a tie, in place of the axis the parent handed down:
    // 100 wide by 60 high splits x.
    if (m_shapeAxis)
        current.splitY = current.rect.Width() <= current.rect.Height();
    InputStream& stream = m_type1DataBase.FileStream();
    stream.Seek(m_nodeBase + node.position);
    const uint64_t left = uint64_t(m_dataEnd - node.position);
    if (left < KNodeHeaderBytes)
        throw Result(Result::Corrupt);
    const uint16_t splitCount = stream.ReadUint16BigEndian();
    // The child entries lie before the object count, so PushChildren must read each one, queued or
    // not, to leave the stream at the count.
    if (splitCount > 0)
        PushChildren(current, splitCount);
    const uint32_t count = stream.ReadUint32BigEndian();
    const int64_t recordsLeft = m_nodeBase + m_dataEnd - stream.Position();
    if (recordsLeft < 0 || count > uint64_t(recordsLeft) / KMinimumRecordBytes)
        throw Result(Result::Corrupt);
    m_objectsLeft = count;
    m_nextRecord = stream.Position();
}

void CType1MapDataContext::PushChildren(const TNodeRef& node, uint16_t splitCount) {
    InputStream& stream = m_type1DataBase.FileStream();
    const uint64_t entryBytes = 4 + uint64_t(stream.PositionWidth());
    // Cannot be negative: OpenNode checked for 6 bytes and has read 2.
    const uint64_t left = uint64_t(m_nodeBase + m_dataEnd - stream.Position());
    if ((uint64_t(splitCount) + 1) > left / entryBytes)
        throw Result(Result::Corrupt);
    const bool y = node.splitY;
    int32_t nodeMin = y ? node.rect.minY : node.rect.minX;
    int32_t previousMin = nodeMin;
    int32_t previousMax = nodeMin;
    // One split makes two children, hence the <=. Each entry gives only the child's upper bound:
    // bounds 40, 70 and 100 in a node starting at 0 make 0 to 40, 40 to 70 and 70 to 100, while
    // the older layout starts the third at 20.
    for (uint32_t i = 0; i <= splitCount; ++i) {
        const int32_t bound = int32_t(stream.ReadUint32BigEndian());
        const int64_t position = stream.ReadPosition();
        int32_t low = previousMax;
        // Files before 5.1 laid out a node of three children with the third
        // starting half-way between the node's start and the second child's.
        if (!m_shapeAxis && splitCount == 2 && i == 2)
            low = MidPoint(previousMin, nodeMin);
        Rect child = node.rect;
        (y ? child.minY : child.minX) = low;
        (y ? child.maxY : child.maxX) = bound;
        // Updated before the skip below, as the next child's start depends on this one even when
        // it is not queued.
        previousMin = low;
        previousMax = bound;
        if (position == 0 || !child.Intersects(m_queryRect))
            continue;
        m_nodeQueue.push_back({child, !node.splitY, position, node.depth + 1});
        std::push_heap(m_nodeQueue.begin(), m_nodeQueue.end(), LaterPosition);
    }
}

} // namespace ZandrivelCore
