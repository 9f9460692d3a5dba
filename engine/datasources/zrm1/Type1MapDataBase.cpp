#include "datasources/zrm1/Type1MapDataBase.h"

#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Zrm1MetaDataTable.h"
#include "datasources/zrm1/Zrm1ProjectionTable.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"

#include <limits>

namespace ZandrivelCore {

namespace {

// Whole projected units become map units by this factor.
constexpr int32_t KMapUnitsPerProjectedUnit = 32;

// An extent beyond this range cannot be expressed in 32-bit map units.
int32_t ToMapUnits(int32_t projectedUnits) {
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min() / KMapUnitsPerProjectedUnit;
    constexpr int32_t highest = std::numeric_limits<int32_t>::max() / KMapUnitsPerProjectedUnit;
    if (projectedUnits < lowest || projectedUnits > highest)
        throw Result(Result::Corrupt);
    return projectedUnits * KMapUnitsPerProjectedUnit;
}

bool IsRouterTable(Zrm1TableId id) {
    return uint16_t(id) >= uint16_t(Zrm1TableId::AStarRouter) &&
           uint16_t(id) <= uint16_t(Zrm1TableId::CompactTurnExpandedRouter);
}

} // namespace

CType1MapDataBase::CType1MapDataBase(std::unique_ptr<InputStream> stream) : m_stream(std::move(stream)) {
    if (!m_stream)
        throw Result(Result::InvalidArgument);
    m_name = m_stream->FileName();
    Zrm1Header header = ReadZrm1Header(*m_stream);
    m_version = header.version;
    m_metaData.fileVersionMajor = header.version.major;
    m_metaData.fileVersionMinor = header.version.minor;
    m_stream->SetPositionWidth(header.positionWidth);
    ReadTables();
    m_metaData.flagA = header.flagA;
    m_metaData.routeDataHasGradients = header.routeDataHasGradients;
    m_metaData.flagC = header.flagC;
}

CType1MapDataBase::CType1MapDataBase(const CType1MapDataBase& source)
    : m_stream(source.m_stream->Copy()), m_name(source.m_name), m_version(source.m_version),
      m_dataSetName(source.m_dataSetName), m_copyright(source.m_copyright), m_extent(source.m_extent),
      m_projection(source.m_projection), m_directory(source.m_directory), m_layers(source.m_layers),
      m_stringTable(source.m_stringTable), m_palettes(source.m_palettes), m_metaData(source.m_metaData) {}

CType1MapDataBase::~CType1MapDataBase() = default;

// The level table needs the layers; the text indexes and router tables are
// read by their own readers.
void CType1MapDataBase::ReadTables() {
    auto directory = std::make_shared<Zrm1TableDirectory>(ReadZrm1TableDirectory(*m_stream));
    m_directory = directory;
    m_metaData.routeTableKind = directory->routeTableKind;

    Zrm1MetaDataTable texts = ReadZrm1MetaDataTable(*m_stream, *directory, m_version, m_metaData);
    m_dataSetName = std::move(texts.dataSetName);
    m_copyright = std::move(texts.copyright);
    SetExtentInMapUnits();

    Type1LayerList layers = ReadZrm1LayerTable(*m_stream, *directory);
    ReadZrm1LevelTable(*m_stream, *directory, layers);
    for (auto& layer : layers) {
        m_metaData.layerNames.push_back(layer->Name()->ToUtf8());
        m_layers.push_back(std::move(layer));
    }

    Zrm1Projection projection = ReadZrm1ProjectionTable(*m_stream, *directory);
    m_projection = std::move(projection.projection);
    m_metaData.projectionName = std::move(projection.name);
    m_metaData.projectionParameters = std::move(projection.parameters);

    Zrm1TableRange strings = directory->Range(Zrm1TableId::Strings);
    if (strings.Present())
        m_stringTable = std::make_shared<const CType1StringTable>(*m_stream, strings);
    m_palettes = ReadZrm1PaletteTable(*m_stream, *directory);
}

void CType1MapDataBase::SetExtentInMapUnits() {
    m_extent = m_metaData.extent;
    if (m_metaData.pointFormat != PointFormat::WholeProjectedUnits)
        return;
    m_extent = Rect(ToMapUnits(m_extent.minX), ToMapUnits(m_extent.minY), ToMapUnits(m_extent.maxX),
                    ToMapUnits(m_extent.maxY));
}

InputStream* CType1MapDataBase::TableStream(Zrm1TableId id) {
    Zrm1TableRange range = TableRange(id);
    if (!IsRouterTable(id) || !range.Present())
        return nullptr;
    m_stream->Seek(range.start);
    return m_stream.get();
}

std::unique_ptr<MapMetaData> CType1MapDataBase::MetaData() const { return std::make_unique<MapMetaData>(m_metaData); }

std::optional<Text> CType1MapDataBase::TableString(uint32_t index) {
    if (!m_stringTable)
        return std::nullopt;
    return m_stringTable->GetString(*m_stream, index, m_onDemandString);
}

} // namespace ZandrivelCore
