#pragma once

// What a map-data server sends an online map, built by the tests that play
// one on the loopback server: the metadata record and object records of the
// protocol, each wrapped in its reply framing (the uncompressed length, then
// zlib's stream of the bytes).

#include "datasources/http/HttpTestSupport.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/exchange/MapObjectRecord.h"
#include "mapdata/objects/MapObject.h"
#include "support/HttpTestServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

inline std::string BytesOf(const MemoryOutputStream& stream) {
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// A reply body: the length (the plain bytes' own unless another is
// announced) as a varint, then the bytes as one zlib stream.
inline std::string FramedOnlineReply(const std::string& plain, std::optional<uint64_t> announced = std::nullopt) {
    MemoryOutputStream stream;
    stream.WriteVarUint(announced.value_or(plain.size()));
    return BytesOf(stream) + Test::Compressed(plain, 15);
}

inline void WriteOnlineText(MemoryOutputStream& stream, const std::string& text) {
    stream.WriteVarUint(text.size());
    stream.Write(text.data(), text.size());
}

// The uncompressed metadata reply of the record, with the reply version given.
inline std::string OnlineMetaDataReply(const MapMetaData& metaData, uint32_t version = 0) {
    MemoryOutputStream stream;
    stream.WriteVarUint(version);
    stream.WriteVarUint(metaData.fileVersionMajor);
    stream.WriteVarUint(metaData.fileVersionMinor);
    stream.WriteVarUint(metaData.creatorVersionMajor);
    stream.WriteVarUint(metaData.creatorVersionMinor);
    stream.WriteVarUint(metaData.creatorBuild);
    WriteOnlineText(stream, metaData.dataSetName);
    WriteOnlineText(stream, metaData.copyright);
    WriteOnlineText(stream, metaData.projectionName);
    WriteOnlineText(stream, metaData.projectionParameters);
    stream.WriteVarUint(metaData.layerNames.size());
    for (const std::string& layer : metaData.layerNames)
        WriteOnlineText(stream, layer);
    const uint8_t pointFormat = uint8_t(metaData.pointFormat);
    stream.Write(&pointFormat, 1);
    stream.WriteVarInt(metaData.extent.minX);
    stream.WriteVarInt(metaData.extent.minY);
    stream.WriteVarInt(metaData.extent.maxX);
    stream.WriteVarInt(metaData.extent.maxY);
    stream.WriteDoubleBigEndian(metaData.extentInDegrees.minX);
    stream.WriteDoubleBigEndian(metaData.extentInDegrees.minY);
    stream.WriteDoubleBigEndian(metaData.extentInDegrees.maxX);
    stream.WriteDoubleBigEndian(metaData.extentInDegrees.maxY);
    stream.WriteVarUint(uint16_t(metaData.routeTableKind));
    stream.WriteVarUint(uint32_t(metaData.routeDataHasGradients) | uint32_t(metaData.flagB) << 1 |
                        uint32_t(metaData.flagA) << 2 | uint32_t(metaData.flagC) << 3);
    return BytesOf(stream);
}

// The object's record as online replies carry it: map units, with its indices.
inline std::string OnlineRecord(const MapObject& object) {
    MemoryOutputStream stream;
    WriteMapObject(object, stream, nullptr, RecordCoordinates::MapUnits, RecordIndices::With);
    return BytesOf(stream);
}

// Lays out a 200 reply of the framed bytes for the path.
inline void ServeOnline(Test::THttpTestServer& server, const std::string& path, const std::string& plain,
                        std::optional<uint64_t> announced = std::nullopt) {
    server.Route(path,
                 R"({"status": 200, "body_hex": ")" + Test::HexString(FramedOnlineReply(plain, announced)) + R"("})");
}

} // namespace ZandrivelCore::Testing
