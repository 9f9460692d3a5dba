/*
 * Opens a ZRM1 file by reading its header and then its tables through one stream, and answers
 * object, road and router table requests from what it read. The layer list ties these together: an
 * object's identifier is its file position, matched against the data ranges of the layers' levels,
 * and a road entry names its layer by index. Clones share the tables but have a stream and an
 * object reader of their own. Reads move the stream's position, so a seek and the read that relies
 * on it must stay together.
 */
#include "datasources/zrm1/Type1MapDataBase.h"

#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1RouterTables.h"
#include "datasources/zrm1/Zrm1MetaDataTable.h"
#include "datasources/zrm1/Zrm1ProjectionTable.h"
#include "datasources/zrm1objects/Type1MapDataContext.h"
#include "datasources/zrm1objects/Type1ObjectReader.h"
#include "datasources/zrm1objects/Type1TextIndex.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/RouteProfile.h"

#include <limits>

namespace ZandrivelCore {

namespace {

// Whole projected units become map units by this factor.
constexpr int32_t KMapUnitsPerProjectedUnit = 32;

// An extent beyond this range cannot be expressed in 32-bit map units.
int32_t ToMapUnits(int32_t projectedUnits) {
    // The bounds are -67108864 and 67108863; the upper one times 32 is 2147483616, which still
    // fits, while one unit more would overflow.
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min() / KMapUnitsPerProjectedUnit;
    constexpr int32_t highest = std::numeric_limits<int32_t>::max() / KMapUnitsPerProjectedUnit;
    if (projectedUnits < lowest || projectedUnits > highest)
        throw Result(Result::Corrupt);
    return projectedUnits * KMapUnitsPerProjectedUnit;
}

// Second text indexes of files from this version on keep the case of their texts.
constexpr Zrm1Version KCaseKeepingSecondIndex = {8, 2};

// The test relies on the router tables having consecutive ids, 10 to 18.
bool IsRouterTable(Zrm1TableId id) {
    return uint16_t(id) >= uint16_t(Zrm1TableId::AStarRouter) &&
           uint16_t(id) <= uint16_t(Zrm1TableId::CompactTurnExpandedRouter);
}

} // namespace

CType1MapDataBase::CType1MapDataBase(std::unique_ptr<InputStream> stream) : CMapDataBase(std::move(stream)) {
    // The base class already owns the stream here; the test must come before FileStream(), which
    // dereferences the pointer.
    if (!Stream())
        throw Result(Result::InvalidArgument);
    InputStream& input = FileStream();
    Zrm1Header header = ReadZrm1Header(input);
    m_version = header.version;
    m_metaData.fileVersionMajor = header.version.major;
    m_metaData.fileVersionMinor = header.version.minor;
    SetFormatKind(MapFileType::Zrm1);
    SetFormatVersion({header.version.major, header.version.minor});
    // The table readers take offsets with ReadPosition, so the width has to be set before
    // ReadTables.
    input.SetPositionWidth(header.positionWidth);
    ReadTables();
    m_metaData.flagA = header.flagA;
    m_metaData.routeDataHasGradients = header.routeDataHasGradients;
    m_metaData.flagC = header.flagC;
    m_reader = std::make_unique<CType1ObjectReader>(*this);
}

CType1MapDataBase::CType1MapDataBase(const CType1MapDataBase& source, CloneMode mode)
    : CMapDataBase(source.FileStream().Copy()), m_version(source.m_version), m_directory(source.m_directory),
      m_type1Layers(source.m_type1Layers), m_stringTable(source.m_stringTable), m_palettes(source.m_palettes),
      m_metaData(source.m_metaData) {
    CopyFrom(source);
    // The reader is built on this copy, not taken from the source, so that it reads through the
    // copy's stream.
    m_reader = std::make_unique<CType1ObjectReader>(*this);
    if (mode == CloneMode::RereadIndexes)
        ReadTextIndexes();
}

// Defined here because the header only declares the reader and text index classes, and unique_ptr
// needs their full types to delete them.
CType1MapDataBase::~CType1MapDataBase() = default;

// The level table needs the layers; the text indexes and router tables are
// read by their own readers.
void CType1MapDataBase::ReadTables() {
    InputStream& stream = FileStream();
    auto directory = std::make_shared<Zrm1TableDirectory>(ReadZrm1TableDirectory(stream));
    // ReadTextIndexes and ReadRouterTables take the directory from the member, so it is set before
    // they run.
    m_directory = directory;
    m_metaData.routeTableKind = directory->routeTableKind;

    // The metadata comes first because SetExtentInMapUnits needs its point format and extent.
    Zrm1MetaDataTable texts = ReadZrm1MetaDataTable(stream, *directory, m_version, m_metaData);
    SetDataSetName(texts.dataSetName);
    SetCopyright(texts.copyright);
    SetExtentInMapUnits();
    SetExtentInDegrees(m_metaData.extentInDegrees);

    Type1LayerList layers = ReadZrm1LayerTable(stream, *directory);
    ReadZrm1LevelTable(stream, *directory, layers);
    // From here the layers are held as const, so the level table must have been merged into them
    // before. The moves leave the local list with null pointers.
    for (auto& layer : layers) {
        m_metaData.layerNames.push_back(layer->Name()->ToUtf8());
        m_type1Layers.push_back(std::move(layer));
    }
    ReadTextIndexes();

    Zrm1Projection projection = ReadZrm1ProjectionTable(stream, *directory);
    SetProjection(std::move(projection.projection));
    m_metaData.projectionName = std::move(projection.name);
    m_metaData.projectionParameters = std::move(projection.parameters);

    Zrm1TableRange strings = directory->Range(Zrm1TableId::Strings);
    if (strings.Present())
        m_stringTable = std::make_shared<const CType1StringTable>(stream, strings);
    m_palettes = ReadZrm1PaletteTable(stream, *directory);
    // Must follow the loop above, since it appends to m_type1Layers and then publishes the names
    // of the whole list.
    ReadRouterTables();
}

void CType1MapDataBase::ReadTextIndexes() {
    const Zrm1TableRange first = m_directory->Range(Zrm1TableId::TextIndex);
    if (first.Present())
        m_textIndex = std::make_unique<CType1TextIndex>(FileStream(), first, 0, true);
    // The last argument is always true for the first index, but for the second only below version
    // 8.2: 8.1 gives true, 8.2 false.
    const Zrm1TableRange second = m_directory->Range(Zrm1TableId::SecondTextIndex);
    if (second.Present())
        m_secondTextIndex =
            std::make_unique<CType1TextIndex>(FileStream(), second, 0, m_version < KCaseKeepingSecondIndex);
}

// The router tables add layers after those of the layer table; the metadata
// keeps naming the layer table's alone.
void CType1MapDataBase::ReadRouterTables() {
    Type1RouterLayers router = ReadZrm1RouterTables(FileStream(), *m_directory);
    for (auto& layer : router.layers)
        m_type1Layers.push_back(std::move(layer));
    // The names are rebuilt from the full list so that an index into Layers() means the same layer
    // in m_type1Layers; ListRoads and DecodeRoad depend on this.
    std::vector<std::shared_ptr<const String>> names;
    for (const auto& layer : m_type1Layers)
        names.push_back(layer->Name());
    SetLayers(std::move(names));
    SetRouteProfiles(std::move(router.profiles));
}

// Only the base class receives the scaled extent, where 1000 whole units become 32000;
// m_metaData.extent keeps the file's own units.
void CType1MapDataBase::SetExtentInMapUnits() {
    Rect extent = m_metaData.extent;
    if (m_metaData.pointFormat == PointFormat::WholeProjectedUnits)
        extent =
            Rect(ToMapUnits(extent.minX), ToMapUnits(extent.minY), ToMapUnits(extent.maxX), ToMapUnits(extent.maxY));
    SetExtent(extent);
}

std::unique_ptr<CMapDataContext> CType1MapDataBase::CreateContext() {
    return std::make_unique<CType1MapDataContext>(*this, *m_reader);
}

std::pair<size_t, int64_t> CType1MapDataBase::StartRecordById(uint64_t identifier) {
    const int64_t position = int64_t(identifier);
    for (size_t i = 0; i < m_type1Layers.size(); ++i) {
        // Scale step 0 asks for the level used at the largest scales; a layer without levels gives
        // null and is passed over.
        const Type1LayerLevel* level = m_type1Layers[i]->SelectLevel(0);
        if (!level)
            continue;
        // The end is exclusive: a table at 1000 with offset 200 and length 50 holds positions 1200
        // to 1249. An identifier above the signed 64-bit maximum matches no layer and so ends in
        // NotFound.
        const int64_t start = level->tableStart + level->offset;
        const int64_t end = start + level->length;
        if (identifier > uint64_t(std::numeric_limits<int64_t>::max()) || position < start || position >= end)
            continue;
        FileStream().Seek(position);
        return {i, end};
    }
    throw Result(Result::NotFound);
}

// A record that yields no object is turned into NotFound, so callers never receive null.
MapObjectPointer CType1MapDataBase::LoadObjectById(uint64_t identifier) {
    const auto [layer, end] = StartRecordById(identifier);
    MapObjectPointer object = m_reader->ReadObject(m_reader->StartQuery(layer, nullptr), end);
    if (!object)
        throw Result(Result::NotFound);
    return object;
}

bool CType1MapDataBase::LoadFirstContourById(uint64_t identifier, Contour& contour) {
    const auto [layer, end] = StartRecordById(identifier);
    return m_reader->ReadFirstContour(layer, end, contour);
}

void CType1MapDataBase::ListRoads(std::vector<TRoadEntry>& entries, const Rect& mapRect, uint32_t routeTypes) {
    RefreshLayers();
    // The copied list keeps its own shares of the names, so the loop does not depend on the base
    // class's list while the contexts run.
    const std::vector<std::shared_ptr<const String>> layers = Layers();
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!LayerMayHaveRoads(i))
            continue;
        CType1MapDataContext context(*this, *m_reader);
        if (!context.Start(RoadLayerRequest(*layers[i], mapRect, routeTypes)))
            continue;
        // These layers give feature info only with the attributes, so the whole object is decoded
        // and kept in the entry. It is moved in after its identifier and box have been read, as
        // the move empties the pointer.
        if (context.ReadsLegacyFeatureInfo()) {
            while (MapObjectPointer object = context.Next()) {
                if (!TakeAsRoad(*object, routeTypes))
                    continue;
                TRoadEntry entry;
                entry.identifier = object->Identifier();
                entry.box = object->BoundingBox();
                entry.layer = uint32_t(i);
                entry.road = std::move(object);
                entries.push_back(std::move(entry));
            }
            continue;
        }
        // Here the record head is enough to judge the road. The entry's road stays unset, and its
        // identifier and layer are what DecodeRoad needs to read it later.
        TType1RecordHead head;
        while (context.NextHead(head)) {
            if (!IsRoadRecord(head.type, head.info, routeTypes))
                continue;
            TRoadEntry entry;
            entry.identifier = uint64_t(head.identifier);
            entry.box = head.box;
            entry.layer = uint32_t(i);
            entries.push_back(std::move(entry));
        }
    }
}

MapObjectPointer CType1MapDataBase::DecodeRoad(const TRoadEntry& entry, const Rect& mapRect, uint32_t routeTypes) {
    const std::vector<std::shared_ptr<const String>>& layers = Layers();
    // The identifier is cast to a signed position below, so larger values are refused first.
    if (entry.layer >= layers.size() || entry.identifier > uint64_t(std::numeric_limits<int64_t>::max()))
        throw Result(Result::InvalidArgument);
    CType1MapDataContext context(*this, *m_reader);
    if (!context.Start(RoadLayerRequest(*layers[entry.layer], mapRect, routeTypes)))
        return nullptr;
    MapObjectPointer road = context.ReadAt(int64_t(entry.identifier));
    // Listing may have judged the head alone, so the decoded object is tested again; null tells
    // the caller that the record gives no road for this request.
    if (!road || !TakeAsRoad(*road, routeTypes))
        return nullptr;
    return road;
}

std::unique_ptr<CMapDataBase> CType1MapDataBase::Clone(CloneMode mode) const {
    return std::make_unique<CType1MapDataBase>(*this, mode);
}

bool CType1MapDataBase::MetaData(MapMetaData& metaData) const {
    metaData = m_metaData;
    return true;
}

InputStream* CType1MapDataBase::TableStream(Zrm1TableId id) {
    Zrm1TableRange range = TableRange(id);
    if (!IsRouterTable(id) || !range.Present())
        return nullptr;
    FileStream().Seek(range.start);
    return Stream();
}

// The cast relies on RouteTableKind having the table ids as its values; a value outside the router
// tables gives null.
InputStream* CType1MapDataBase::TableStream(RouteTableKind table) { return TableStream(Zrm1TableId(table)); }

StoredTableRange CType1MapDataBase::TableRange(RouteTableKind table) const {
    const Zrm1TableRange range = TableRange(Zrm1TableId(table));
    return {range.start, range.end};
}

// Router layers are refused whatever their flags. When the file has no level table, first levels
// keep the flags -1, which has every bit set, so each layer of the layer table with data passes.
bool CType1MapDataBase::LayerMayHaveRoads(size_t layer) const {
    if (layer >= m_type1Layers.size())
        return false;
    const CType1Layer& entry = *m_type1Layers[layer];
    return entry.FromLayerTable() && !entry.Levels().empty() &&
           (entry.Levels().front().flags & Type1LayerLevel::MayHaveRoads);
}

// Flags of -1 come back as 0xFFFFFFFF, while 0 may also mean an index beyond the list.
uint32_t CType1MapDataBase::LayerFlags(size_t layer) const {
    if (layer >= m_type1Layers.size() || m_type1Layers[layer]->Levels().empty())
        return 0;
    return uint32_t(m_type1Layers[layer]->Levels().front().flags);
}

// The on-demand buffer belongs to this object and is not copied to clones, so clones sharing the
// string table do not overwrite each other's text.
std::optional<Text> CType1MapDataBase::TableString(uint32_t index) {
    if (!m_stringTable)
        return std::nullopt;
    return m_stringTable->GetString(FileStream(), index, m_onDemandString);
}

} // namespace ZandrivelCore
