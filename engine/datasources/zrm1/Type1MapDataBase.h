#pragma once

#include "datasources/zrm1/Type1StringTable.h"
#include "datasources/zrm1/Zrm1Header.h"
#include "datasources/zrm1/Zrm1PaletteTable.h"
#include "datasources/zrm1/Zrm1TableDirectory.h"
#include "foundation/core/String.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/objects/MapObjectPointer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ZandrivelCore {

class CType1Layer;
struct Type1LayerLevel;
class CType1ObjectReader;
class CType1TextIndex;
class MapObject;
struct TType1ObjectQuery;
class InputStream;

// A ZRM1 map file as a map data base: its header, table directory and the
// small tables read when it is opened (metadata, layers with their levels,
// projection, strings and palettes), and the objects of its layers read
// through query contexts. It reads through one stream whose position every
// operation moves, so one object serves one thread; threads working in
// parallel use clones, which have their own stream and reader and share the
// tables.
class CType1MapDataBase final : public CMapDataBase {
public:
    // Takes the stream (positioned anywhere) and reads the file; throws the
    // Result of the first failure, releasing the stream with the half-built
    // object.
    explicit CType1MapDataBase(std::unique_ptr<InputStream> stream);
    // A copy reading through its own copy of the source's stream and sharing
    // its tables, layers, palettes and projection. It has text indexes of its
    // own when the mode asks to read them again, else none.
    CType1MapDataBase(const CType1MapDataBase& source, CloneMode mode);
    ~CType1MapDataBase() override;

    // -- CMapDataBase --

    // A context walking the object trees with this data base's reader.
    std::unique_ptr<CMapDataContext> CreateContext() override;
    // A copy for another thread, as the copy constructor makes it.
    std::unique_ptr<CMapDataBase> Clone(CloneMode mode) const override;
    bool MetaData(MapMetaData& metaData) const override;
    // The object whose record starts at the identifier, read from the most
    // detailed level of the first layer whose data holds the position;
    // Result::NotFound when no layer's data does or the record gives no object.
    MapObjectPointer LoadObjectById(uint64_t identifier) override;
    // Through the text index of table 8: the records the index files under
    // the request's text in each layer the patterns select, each layer once
    // in layer order under the first pattern, each record once, read with the
    // request's region; without the index the find of every map data base.
    // A callback answering false ends the find; after the deadline each
    // further pattern reads at most up to its first record and hands it out
    // no more.
    void Find(MapObjectCallback callback, const TFindRequest& request, std::optional<FindDeadline> deadline) override;
    // Through the text indexes of tables 8 and 19; without both the address
    // find of every map data base. Nothing for an empty street text. The
    // streets named the street text in the layers that may have roads (within
    // the request's clip), each record once: with neither locality nor
    // postcode each street graded alone; else each street read and graded once
    // for every place (of the layers below "place/" named the locality) and
    // postcode area (of the layers below "postcode/" holding the postcode, symbols,
    // white space, accents and case aside) that table 19 files it under in
    // "sc" and "sp", every pair when it has both, and dropped when it has
    // neither. The streets are merged (end to end when a building is asked
    // for); a building text then looks for its buildings along the streets for
    // at most a second, and only when none is found do the streets go to the
    // callback, until it answers false.
    void FindAddress(MapObjectCallback callback, const AddressFindParam& param,
                     const AbbreviationDictionary* abbreviations) override;
    // This data base's own stream at the start of a router table, as TableStream of the id.
    InputStream* TableStream(RouteTableKind table) override;
    bool RouteDataFlag() const override { return m_metaData.flagA; }
    bool RouteDataHasGradients() const override { return m_metaData.routeDataHasGradients; }
    // True when the layer has a level whose first level's flags say it may have roads.
    bool LayerMayHaveRoads(size_t layer) const override;
    // The flags of the layer's first level; 0 for a layer without levels.
    uint32_t LayerFlags(size_t layer) const override;
    // The road loader's walk over the layers that may have roads, each record
    // listed from its kind, stored box and feature info alone; layers that
    // give their feature info only with the attributes (files before version
    // 8) are loaded whole. The stored box holds the record's points, as the
    // road loader's own box test assumes.
    void ListRoads(std::vector<TRoadEntry>& entries, const Rect& mapRect, uint32_t routeTypes) override;
    // Reads the entry's record again with the road loader's query over its
    // layer. Result::Corrupt for a position outside the layer's data.
    MapObjectPointer DecodeRoad(const TRoadEntry& entry, const Rect& mapRect, uint32_t routeTypes) override;
    bool LegacyPointFormat() const override { return WholeProjectedUnits(); }
    StoredTableRange TableRange(RouteTableKind table) const override;
    // The record LoadObjectById would read, its points alone: the feature
    // info and attributes are passed over (CType1ObjectReader::ReadFirstContour).
    bool LoadFirstContourById(uint64_t identifier, Contour& contour) override;

    // -- Own operations --

    // The stream the data base reads from.
    InputStream& FileStream() const noexcept { return *Stream(); }
    // The file version of the header.
    Zrm1Version FileVersion() const noexcept { return m_version; }
    // True when the file stores whole projected units, which readers multiply by 32.
    bool WholeProjectedUnits() const noexcept { return m_metaData.pointFormat == PointFormat::WholeProjectedUnits; }
    // The layers with their levels, in layer order.
    const std::vector<std::shared_ptr<const CType1Layer>>& Type1Layers() const noexcept { return m_type1Layers; }
    // The string table; null when the file has none.
    const std::shared_ptr<const CType1StringTable>& StringTable() const noexcept { return m_stringTable; }
    // The palettes in file order.
    const std::shared_ptr<const Type1PaletteList>& Palettes() const noexcept { return m_palettes; }
    // The reader of this data base's object records.
    CType1ObjectReader& ObjectReader() noexcept { return *m_reader; }
    // The text indexes of tables 8 and 19; null when the file or this copy has none.
    CType1TextIndex* TextIndex() const noexcept { return m_textIndex.get(); }
    CType1TextIndex* SecondTextIndex() const noexcept { return m_secondTextIndex.get(); }

    // The object of the record at a position a text index files under the
    // layer, read with the query; null when the query skips it;
    // Result::Corrupt when the layer's data does not hold the position.
    MapObjectPointer ReadIndexedRecord(size_t layer, int64_t position, const TType1ObjectQuery& query);
    // The start and end of a table, {0, 0} when the directory has no entry for it.
    Zrm1TableRange TableRange(Zrm1TableId id) const noexcept { return m_directory->Range(id); }
    // This data base's own stream at the start of a router table (ids 10 to 18),
    // not a copy: the caller reads from the shared position. Null for any other
    // id and for a table that is absent.
    InputStream* TableStream(Zrm1TableId id);
    // A string of the string table, read through this data base's own stream
    // when it is not held in memory; nothing for an index the table does not
    // hold or when there is no table. The text stays valid until the next call.
    std::optional<Text> TableString(uint32_t index);

private:
    // The first layer whose most detailed level's data holds the
    // identifier's position, and that data's end, the stream moved there;
    // Result::NotFound when no layer's data does.
    std::pair<size_t, int64_t> StartRecordById(uint64_t identifier);
    // The level of a layer whose data holds the position; Result::Corrupt
    // when none does.
    const Type1LayerLevel& LevelHolding(size_t layer, int64_t position) const;
    void ReadTables();
    void ReadTextIndexes();
    void ReadRouterTables();
    void SetExtentInMapUnits();

    Zrm1Version m_version;
    std::shared_ptr<const Zrm1TableDirectory> m_directory;
    std::vector<std::shared_ptr<const CType1Layer>> m_type1Layers;
    std::shared_ptr<const CType1StringTable> m_stringTable;
    CType1StringTable::TOnDemand m_onDemandString;
    std::shared_ptr<const Type1PaletteList> m_palettes;
    MapMetaData m_metaData;
    std::unique_ptr<CType1ObjectReader> m_reader;
    std::unique_ptr<CType1TextIndex> m_textIndex;
    std::unique_ptr<CType1TextIndex> m_secondTextIndex;
};

} // namespace ZandrivelCore
