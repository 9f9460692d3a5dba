#pragma once

#include "mapdata/db/MapDataBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ZandrivelCore {

class Projection;
class Route;
struct MapMetaData;

// The largest uncompressed reply taken: a view's objects come in one reply,
// and a server must not choose how much memory a client gives it.
inline constexpr uint64_t KMaxOnlineReplyBytes = uint64_t(256) << 20;
// zlib's deflate shrinks data by at most this ratio (258-byte matches coded in
// 2 bits, zlib's technical notes), plus a few bytes of header, trailer and
// block overhead: a length beyond it cannot be what the stream holds.
inline constexpr uint64_t KZlibMaxRatio = 1032;
inline constexpr uint64_t KZlibRatioSlack = 64;

// The bytes a reply body carries: an unsigned varint of the uncompressed
// length N (at most five bytes), then one zlib stream. Gives what the stream
// uncompresses to, at most N bytes. Result::Corrupt for a sixth length byte;
// Result::General for a body that ends inside the length, an N above
// KMaxOnlineReplyBytes or beyond what the compressed bytes can hold (before
// anything is allocated), and any zlib failure (a corrupt or cut stream, more
// than N bytes).
std::string UncompressOnlineReply(std::string_view body);

// The metadata record of an uncompressed metadata reply, route-table kind
// RouteTableKind::None unless the reply names one.
// Result::UnsupportedVersion for a reply version other than 0,
// Result::Corrupt for an over-long varint and for a reply that ends before
// its last field; nothing beyond the reply is read.
MapMetaData ReadOnlineMetaData(std::string_view reply);

// Reads the object records of an uncompressed object reply one by one in the
// data base's context and hands each to the callback as it is read; false
// when the callback stopped the reading (the rest is not decoded). A damaged
// record throws its Result; the objects handed over stay with the callback.
bool ReadOnlineObjects(std::string_view reply, CMapDataBase& dataBase, const MapObjectCallback& callback);

// The route of an uncompressed route reply: route XML when it starts with
// '<', read with the projection. Otherwise the reply is an error number as
// the C library reads one (leading white space and a sign allowed): 0 and an
// empty reply throw Result::InternetIoError, 1 to Result::VariableNotAllowed
// throw themselves, and any other number or text throws Result::General, so
// that a server cannot pass off its failure as an XML, SQLite or system error.
std::unique_ptr<Route> ReadOnlineRoute(std::string_view reply, std::shared_ptr<const Projection> projection);

} // namespace ZandrivelCore
