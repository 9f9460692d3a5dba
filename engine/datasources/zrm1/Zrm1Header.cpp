/*
 * Validates the start of a map file and turns it into a Zrm1Header. The magic is compared before a
 * version is read, and the major version is range-checked before it decides which optional fields
 * follow. Fields that a version lacks keep the defaults of Zrm1Header.
 */
#include "datasources/zrm1/Zrm1Header.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

#include <cstring>

namespace ZandrivelCore {

namespace {

constexpr char KMagic[4] = {'Z', 'R', 'm', '1'};
constexpr uint16_t KLowestMajor = 4;
constexpr uint16_t KHighestMajor = 8;
// The position-width byte appears in version 5, the flags word in version 7.
constexpr uint16_t KFirstMajorWithWidth = 5;
constexpr uint16_t KFirstMajorWithFlags = 7;

enum HeaderFlag : uint32_t {
    FlagA = 1,
    RouteDataHasGradients = 2,
    FlagC = 4,
};

} // namespace

Zrm1Header ReadZrm1Header(InputStream& stream) {
    stream.Seek(0);
    char magic[4];
    if (stream.ReadBytes(magic, sizeof magic) != sizeof magic || std::memcmp(magic, KMagic, sizeof magic) != 0)
        throw Result(Result::UnknownDataFormat);
    Zrm1Header header;
    header.version.major = stream.ReadUint16BigEndian();
    header.version.minor = stream.ReadUint16BigEndian();
    if (header.version.major < KLowestMajor || header.version.major > KHighestMajor)
        throw Result(Result::UnsupportedVersion);
    // A version 4 file has no width byte. Reading one would consume the start of what follows, so
    // the default width of 4 stands.
    if (header.version.major >= KFirstMajorWithWidth) {
        uint8_t width = stream.ReadRequiredByte();
        if (width != 4 && width != 5)
            throw Result(Result::Corrupt);
        header.positionWidth = width;
    }
    if (header.version.major >= KFirstMajorWithFlags) {
        // Other bits are ignored: a word of 6 sets routeDataHasGradients and flagC and leaves
        // flagA false.
        uint32_t flags = stream.ReadUint32BigEndian();
        header.flagA = flags & FlagA;
        header.routeDataHasGradients = flags & RouteDataHasGradients;
        header.flagC = flags & FlagC;
    }
    return header;
}

} // namespace ZandrivelCore
