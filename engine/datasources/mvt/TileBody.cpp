#include "datasources/mvt/TileBody.h"

#include "foundation/core/Result.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <zlib.h>

namespace ZandrivelCore::Mvt {

namespace {

// The protocol-buffer key of a tile's layers (field 3, length-delimited).
constexpr uint8_t KLayersKey = 0x1A;
// Window bits that accept both gzip and zlib headers.
constexpr int KAnyHeaderWindowBits = 47;
// The output grows by this much at a time, so that a small tile never
// reserves the whole cap.
constexpr size_t KGrowth = size_t(256) << 10;

struct TInflateEnd {
    void operator()(z_stream* stream) const noexcept { inflateEnd(stream); }
};

std::string Inflate(std::string_view input, size_t maxBytes) {
    if (input.size() > std::numeric_limits<uInt>::max())
        throw Result(Result::General);
    z_stream stream{};
    if (inflateInit2(&stream, KAnyHeaderWindowBits) != Z_OK)
        throw Result(Result::General);
    const std::unique_ptr<z_stream, TInflateEnd> owner(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = uInt(input.size());
    std::string output;
    for (;;) {
        // One byte past the cap, so that a stream that would exceed it shows.
        const size_t room = std::min(KGrowth, maxBytes + 1 - output.size());
        if (room == 0)
            throw Result(Result::General);
        const size_t used = output.size();
        output.resize(used + room);
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + used);
        stream.avail_out = uInt(room);
        const int outcome = inflate(&stream, Z_NO_FLUSH);
        output.resize(used + room - stream.avail_out);
        if (outcome == Z_STREAM_END)
            break;
        if (outcome != Z_OK && outcome != Z_BUF_ERROR)
            throw Result(Result::General);
        // All the input was offered at once: room left over without the
        // stream's end means the input ran out, cut (or empty).
        if (stream.avail_out != 0)
            throw Result(Result::General);
    }
    if (output.size() > maxBytes)
        throw Result(Result::General);
    return output;
}

} // namespace

TileBodyKind RecogniseTileBody(std::string_view body) noexcept {
    if (body.size() < 2 || uint8_t(body[0]) == KLayersKey)
        return TileBodyKind::Plain;
    const auto first = uint8_t(body[0]);
    const auto second = uint8_t(body[1]);
    if (first == 0x1F && second == 0x8B)
        return TileBodyKind::Gzip;
    // Deflate with a window of at most 32 KiB, and the header's check sum.
    if ((first & 0x0F) == 8 && (first >> 4) <= 7 && (first << 8 | second) % 31 == 0)
        return TileBodyKind::Zlib;
    return TileBodyKind::Plain;
}

std::string TileBytesOfBody(std::string body, size_t maxBytes) {
    if (RecogniseTileBody(body) == TileBodyKind::Plain)
        return body;
    return Inflate(body, maxBytes);
}

} // namespace ZandrivelCore::Mvt
