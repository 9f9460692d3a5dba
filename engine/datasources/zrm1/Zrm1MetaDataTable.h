#pragma once

#include "datasources/zrm1/Zrm1Header.h"
#include "foundation/core/String.h"

namespace ZandrivelCore {

class InputStream;
struct MapMetaData;
struct Zrm1TableDirectory;

// What the metadata table gives a data base beside the metadata record.
struct Zrm1MetaDataTable {
    String dataSetName;
    String copyright;
};

// Reads the metadata table into the record: creator version, data-set name,
// copyright, point format, extent and, by file version, the extent in
// degrees. Result::Corrupt when the table is absent or its fields reach past
// its end, Result::Unimplemented when one of its three non-zero marker bytes
// is 0, Result::UnsupportedVersion for a point format other than 2 or 8.
Zrm1MetaDataTable ReadZrm1MetaDataTable(InputStream& stream, const Zrm1TableDirectory& directory, Zrm1Version version,
                                        MapMetaData& metaData);

} // namespace ZandrivelCore
