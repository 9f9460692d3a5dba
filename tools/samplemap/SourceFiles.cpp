/*
 * Loads size-limited files into memory, inflates gzip data that must match a known length and
 * SHA-256, and writes finished output under a temporary name first. The functions share no state
 * and signal failure by throwing, which RunMaker turns into a message and exit status 1 when they
 * run inside its callback.
 */
#include "SourceFiles.h"

#include "foundation/core/Result.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nettle/sha2.h>
#include <zlib.h>

namespace ZandrivelCore::SampleMap {
namespace {

std::string Sha256Hex(const Bytes& bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char KHex[] = "0123456789abcdef";
    std::string hex;
    // High nibble first, so 0x3a becomes "3a"; UnpackSource compares this text exactly, so the
    // digits must stay lower-case.
    for (uint8_t byte : digest) {
        hex += KHex[byte >> 4];
        hex += KHex[byte & 15];
    }
    return hex;
}

} // namespace

Bytes ReadFile(const std::string& path, std::int64_t maxLength) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // tellg gives -1 on failure, and both bounds are checked before the length sizes the buffer.
    if (length < 0 || length > maxLength)
        throw std::runtime_error(path + " is too large to be the source");
    in.seekg(0);
    Bytes bytes(size_t(length), 0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

// The data comes from packed alone; path and what serve only the error messages.
Bytes UnpackSource(const std::string& path, const Bytes& packed, size_t length, std::string_view sha256,
                   const std::string& what) {
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("zlib cannot start inflating");
    // One byte more than the source, so that a longer file shows.
    Bytes bytes(length + 1, 0);
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = uInt(packed.size());
    stream.next_out = bytes.data();
    stream.avail_out = uInt(bytes.size());
    // One call has to finish the stream. With length 10 the buffer holds 11 bytes: an 11-byte
    // source ends normally but fails the length test, and a longer one runs out of room before
    // Z_STREAM_END.
    const int status = inflate(&stream, Z_FINISH);
    const size_t unpacked = bytes.size() - stream.avail_out;
    // Input left after the gzip trailer, even a second gzip member, makes the file unacceptable.
    const bool wholeInput = stream.avail_in == 0;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || !wholeInput || unpacked != length)
        throw std::runtime_error(path + " is not " + what + " (its unpacked bytes differ)");
    // Drops the spare byte, which would otherwise be hashed too.
    bytes.resize(unpacked);
    const std::string sha = Sha256Hex(bytes);
    if (sha != sha256)
        throw std::runtime_error(path + " is not " + what + ": its SHA-256 is " + sha);
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    const std::string partial = path + ".partial";
    // A bare file name has an empty parent path; making it absolute first yields the current
    // directory.
    std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + partial);
    }
    // The inner scope has closed the stream by now, and a partial file in the same directory can
    // replace the target by a plain rename.
    std::filesystem::rename(partial, path);
}

int RunMaker(const char* program, const std::function<void()>& make) {
    try {
        make();
    } catch (const Result& result) {
        std::fprintf(stderr, "%s: %s\n", program, ErrorMessage(result.Code()).c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        return 1;
    }
    return 0;
}

} // namespace ZandrivelCore::SampleMap
