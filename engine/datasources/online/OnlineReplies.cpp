/*
 * Turns the bytes of online replies into metadata, map objects or a route. A compressed body is a
 * varint length followed by a zlib stream, and the readers do no uncompressing themselves, so they
 * need the text that comes out of that step. Lengths and counts taken from a reply are checked
 * against a bound before memory is set aside for them. Failures leave as a Result, with running
 * out of data translated to a code that suits the step.
 */
#include "datasources/online/OnlineReplies.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/exchange/MapObjectRecord.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"

#include <zlib.h>

namespace ZandrivelCore {

namespace {

// The reply version this client reads.
constexpr uint32_t KMetaDataVersion = 0;
// The bits of the metadata's flags.
constexpr uint32_t KGradientFlag = 1;
constexpr uint32_t KFlagB = 2;
constexpr uint32_t KFlagA = 4;
constexpr uint32_t KFlagC = 8;

// The uncompressed length that leads a reply body.
uint32_t ReadAnnouncedLength(InputStream& stream) {
    try {
        return stream.ReadVarUint32();
    } catch (const Result& result) {
        // A body too short to hold its length is no zlib reply at all.
        if (result.Code() == Result::EndOfData)
            throw Result(Result::General);
        throw;
    }
}

// A stream that cannot tell its length counts as having nothing left, so the checks built on this
// refuse every text or list that is not empty.
uint64_t BytesLeft(InputStream& stream) { return stream.BytesLeft().value_or(0); }

// A varint byte count and that many bytes, kept as they are.
std::string ReadText(InputStream& stream) {
    // The length stays 64 bits wide until it has been compared with the bytes left, so a huge
    // claim in a short reply ends as Corrupt before the string is allocated.
    const uint64_t length = stream.ReadVarUint64();
    if (length > BytesLeft(stream))
        throw Result(Result::Corrupt);
    std::string text(size_t(length), '\0');
    stream.ReadBytes(text.data(), text.size());
    return text;
}

// Keeps the low 16 bits without failing on a larger number: 65537 reads as 1.
uint16_t ReadLow16(InputStream& stream) { return uint16_t(stream.ReadVarUint32()); }

void ReadLayerNames(InputStream& stream, MapMetaData& metaData) {
    const uint32_t count = stream.ReadVarUint32();
    // Each name takes at least its length byte: a larger count cannot be
    // met, and is refused before anything is reserved for it.
    if (count > BytesLeft(stream))
        throw Result(Result::Corrupt);
    metaData.layerNames.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        metaData.layerNames.push_back(ReadText(stream));
}

void ReadExtents(InputStream& stream, MapMetaData& metaData) {
    // Each number is read into its own local because C++ leaves the evaluation order of
    // constructor arguments open, and the values must leave the stream in this order.
    const int32_t minX = stream.ReadVarInt32();
    const int32_t minY = stream.ReadVarInt32();
    const int32_t maxX = stream.ReadVarInt32();
    const int32_t maxY = stream.ReadVarInt32();
    metaData.extent = Rect(minX, minY, maxX, maxY);
    const double minLongitude = stream.ReadDoubleBigEndian();
    const double minLatitude = stream.ReadDoubleBigEndian();
    const double maxLongitude = stream.ReadDoubleBigEndian();
    const double maxLatitude = stream.ReadDoubleBigEndian();
    metaData.extentInDegrees = RectFP(minLongitude, minLatitude, maxLongitude, maxLatitude);
}

MapMetaData ReadMetaDataFields(InputStream& stream) {
    // The fields carry no tags, so the order of the reads is the format itself. The version comes
    // first because the rest can be interpreted only once it is known to match.
    if (stream.ReadVarUint32() != KMetaDataVersion)
        throw Result(Result::UnsupportedVersion);
    MapMetaData metaData;
    metaData.fileVersionMajor = ReadLow16(stream);
    metaData.fileVersionMinor = ReadLow16(stream);
    metaData.creatorVersionMajor = ReadLow16(stream);
    metaData.creatorVersionMinor = ReadLow16(stream);
    metaData.creatorBuild = stream.ReadVarUint32();
    metaData.dataSetName = ReadText(stream);
    metaData.copyright = ReadText(stream);
    metaData.projectionName = ReadText(stream);
    metaData.projectionParameters = ReadText(stream);
    ReadLayerNames(stream, metaData);
    metaData.pointFormat = PointFormat(stream.ReadRequiredByte());
    ReadExtents(stream, metaData);
    metaData.routeTableKind = RouteTableKind(ReadLow16(stream));
    // Flags of 5, for example, set the gradients and flagA and leave flagB and flagC false; bits
    // above these four are ignored.
    const uint32_t flags = stream.ReadVarUint32();
    metaData.routeDataHasGradients = (flags & KGradientFlag) != 0;
    metaData.flagB = (flags & KFlagB) != 0;
    metaData.flagA = (flags & KFlagA) != 0;
    metaData.flagC = (flags & KFlagC) != 0;
    return metaData;
}

bool IsCSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The code a route reply's error number stands for.
uint32_t RouteErrorCode(std::string_view reply) {
    // Reads the number as atoi does: leading white space, one optional sign, then digits up to the
    // first other character. Text without a digit at that place gives General.
    size_t i = 0;
    while (i < reply.size() && IsCSpace(reply[i]))
        ++i;
    bool negative = false;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-'))
        negative = reply[i++] == '-';
    if (i >= reply.size() || reply[i] < '0' || reply[i] > '9')
        return Result::General;
    // The limit is tested after every digit, so a long run of digits stops at the first one that
    // passes it instead of wrapping round to a small code.
    uint64_t value = 0;
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(reply[i] - '0');
        // Any number this large is none the server may name.
        if (value > Result::VariableNotAllowed)
            return Result::General;
    }
    // Zero is tested before the sign, so "0", "-0" and "000" all give InternetIoError, while "-5"
    // gives General.
    if (value == 0)
        return Result::InternetIoError;
    return negative ? uint32_t(Result::General) : uint32_t(value);
}

} // namespace

std::string UncompressOnlineReply(std::string_view body) {
    MemoryInputStream stream(body.data(), body.size());
    const uint64_t announced = ReadAnnouncedLength(stream);
    // The varint length has no fixed size, so the zlib data starts wherever the stream stands
    // after reading it.
    const size_t start = size_t(stream.Position());
    const std::string_view compressed = body.substr(start);
    if (announced > KMaxOnlineReplyBytes || announced > compressed.size() * KZlibMaxRatio + KZlibRatioSlack)
        throw Result(Result::General);
    // The announced length decides this allocation, which is why it was first held to the absolute
    // limit and to what the compressed size could expand to.
    std::string reply(size_t(announced), '\0');
    // uncompress2 takes the room available in this variable and returns the bytes written in it. A
    // stream that needs more room than announced does not return Z_OK and is refused below.
    uLongf replyLength = uLongf(reply.size());
    uLong compressedLength = uLong(compressed.size());
    const int status = uncompress2(reinterpret_cast<Bytef*>(reply.data()), &replyLength,
                                   reinterpret_cast<const Bytef*>(compressed.data()), &compressedLength);
    if (status != Z_OK)
        throw Result(Result::General);
    // A stream shorter than announced leaves zero bytes after its data, which
    // the record reader would make empty objects of.
    reply.resize(size_t(replyLength));
    return reply;
}

MapMetaData ReadOnlineMetaData(std::string_view reply) {
    MemoryInputStream stream(reply.data(), reply.size());
    try {
        return ReadMetaDataFields(stream);
    } catch (const Result& result) {
        // Data that ends inside a field means a damaged reply; other codes, such as
        // UnsupportedVersion, pass unchanged.
        if (result.Code() == Result::EndOfData)
            throw Result(Result::Corrupt);
        throw;
    }
}

bool ReadOnlineObjects(std::string_view reply, CMapDataBase& dataBase, const MapObjectCallback& callback) {
    MemoryInputStream stream(reply.data(), reply.size());
    // An empty reply holds no objects and counts as read to the end. When the callback answers
    // false, the remaining records are left unread.
    while (!stream.AtEnd())
        if (!callback(ReadMapObjectsFromStream(stream, dataBase)))
            return false;
    return true;
}

std::unique_ptr<Route> ReadOnlineRoute(std::string_view reply, std::shared_ptr<const Projection> projection) {
    if (reply.empty())
        throw Result(Result::InternetIoError);
    // The first byte alone decides: with white space before the '<' the reply is taken as an error
    // number, and having no digits it gives General.
    if (reply.front() == '<') {
        MemoryInputStream stream(reply.data(), reply.size());
        return Route::ReadXml(stream, std::move(projection));
    }
    throw Result(RouteErrorCode(reply));
}

} // namespace ZandrivelCore
