#pragma once

#include "datasources/http/HttpResponse.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

namespace ZandrivelCore::Test {

// Waits for the response, at most the limit, so that a hang fails the test
// instead of stalling the suite; true when it is done.
inline bool WaitDone(const Pirun::Response& response, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!response.IsDone()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The header lines of a recorded request, between its request line and the
// empty line.
inline std::vector<std::string> HeaderLinesOf(const std::string& request) {
    std::vector<std::string> lines;
    const size_t end = request.find("\r\n\r\n");
    size_t start = request.find("\r\n");
    while (start != std::string::npos && start < end) {
        const size_t next = request.find("\r\n", start + 2);
        lines.push_back(request.substr(start + 2, next - start - 2));
        start = next;
    }
    return lines;
}

// The request line of a recorded request.
inline std::string RequestLineOf(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// The bytes after the header block of a recorded request.
inline std::string BodyOf(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// The lines that name one of the headers libcurl may add itself.
inline bool IsTransportLine(const std::string& line) {
    return line.starts_with("Host: ") || line.starts_with("Accept-Encoding: ") || line.starts_with("Content-Length: ");
}

// The bytes compressed by zlib as gzip (window bits 31) or as a zlib stream (15).
inline std::string Compressed(const std::string& bytes, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace ZandrivelCore::Test
