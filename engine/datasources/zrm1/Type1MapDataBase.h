#pragma once

#include "datasources/zrm1/Type1StringTable.h"
#include "datasources/zrm1/Zrm1Header.h"
#include "datasources/zrm1/Zrm1PaletteTable.h"
#include "datasources/zrm1/Zrm1TableDirectory.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapMetaData.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore {

class CType1Layer;
class InputStream;
class Projection;

// A ZRM1 map file: its header, table directory and the small tables read when
// it is opened (metadata, layers with their levels, projection, strings and
// palettes). It reads through one stream whose position every operation moves,
// so one object serves one thread; threads working in parallel use copies,
// which have their own stream and share the tables.
class CType1MapDataBase {
public:
    // Takes the stream (positioned anywhere) and reads the file; throws the
    // Result of the first failure, releasing the stream with the half-built
    // object.
    explicit CType1MapDataBase(std::unique_ptr<InputStream> stream);
    // A copy reading through its own copy of the source's stream and sharing
    // its tables, layers, palettes and projection.
    CType1MapDataBase(const CType1MapDataBase& source);
    CType1MapDataBase& operator=(const CType1MapDataBase&) = delete;
    ~CType1MapDataBase();

    // The name of the file the stream was opened from.
    const std::string& Name() const noexcept { return m_name; }
    // The stream the data base reads from.
    InputStream& Stream() const noexcept { return *m_stream; }
    // The file version of the header.
    Zrm1Version FormatVersion() const noexcept { return m_version; }
    // The name of the data set, from the metadata table.
    const String& DataSetName() const noexcept { return m_dataSetName; }
    // The copyright text, from the metadata table.
    const String& Copyright() const noexcept { return m_copyright; }
    // The extent in map units (the file extent times 32 in whole projected units).
    const Rect& Extent() const noexcept { return m_extent; }
    // Minimum longitude, minimum latitude, maximum longitude, maximum latitude;
    // all 0 for files that store none.
    const RectFP& ExtentInDegrees() const noexcept { return m_metaData.extentInDegrees; }
    // True when the file stores whole projected units, which readers multiply by 32.
    bool WholeProjectedUnits() const noexcept { return m_metaData.pointFormat == PointFormat::WholeProjectedUnits; }
    // The map's projection; null when the file names none that the reader knows.
    const std::shared_ptr<Projection>& GetProjection() const noexcept { return m_projection; }
    // The layers in layer order.
    const std::vector<std::shared_ptr<const CType1Layer>>& Layers() const noexcept { return m_layers; }
    // The string table; null when the file has none.
    const std::shared_ptr<const CType1StringTable>& StringTable() const noexcept { return m_stringTable; }
    // The palettes in file order.
    const std::shared_ptr<const Type1PaletteList>& Palettes() const noexcept { return m_palettes; }
    // Flag A of the header, which the routers copy.
    bool RouteDataFlag() const noexcept { return m_metaData.flagA; }
    // True when the route data of the file has gradients.
    bool RouteDataHasGradients() const noexcept { return m_metaData.routeDataHasGradients; }

    // The start and end of a table, {0, 0} when the directory has no entry for it.
    Zrm1TableRange TableRange(Zrm1TableId id) const noexcept { return m_directory->Range(id); }
    // This data base's own stream at the start of a router table (ids 10 to 18),
    // not a copy: the caller reads from the shared position. Null for any other
    // id and for a table that is absent.
    InputStream* TableStream(Zrm1TableId id);
    // A copy of the metadata record for the caller.
    std::unique_ptr<MapMetaData> MetaData() const;
    // A string of the string table, read through this data base's own stream
    // when it is not held in memory; nothing for an index the table does not
    // hold or when there is no table. The text stays valid until the next call.
    std::optional<Text> TableString(uint32_t index);

private:
    void ReadTables();
    void SetExtentInMapUnits();

    std::unique_ptr<InputStream> m_stream;
    std::string m_name;
    Zrm1Version m_version;
    String m_dataSetName;
    String m_copyright;
    Rect m_extent;
    std::shared_ptr<Projection> m_projection;
    std::shared_ptr<const Zrm1TableDirectory> m_directory;
    std::vector<std::shared_ptr<const CType1Layer>> m_layers;
    std::shared_ptr<const CType1StringTable> m_stringTable;
    CType1StringTable::TOnDemand m_onDemandString;
    std::shared_ptr<const Type1PaletteList> m_palettes;
    MapMetaData m_metaData;
};

} // namespace ZandrivelCore
