// The raw-header parser over any bytes: the whole block at once, then the
// same bytes line by line as the transfer hands them over. Either way every
// name comes out folded and without its colon, every value without the
// blanks the colon was followed by.

#include "datasources/http/HttpHeaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ZandrivelCore;

namespace {

// Larger blocks only repeat what smaller ones reach, more slowly.
constexpr size_t KMaxInput = 64 * 1024;

void CheckMap(const Pirun::THeaderMap& headers) {
    for (const auto& [name, value] : headers) {
        for (char c : name)
            if ((c >= 'A' && c <= 'Z') || c == ':' || c == '\n')
                std::abort();
        if (!value.empty() && value.front() == ' ')
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    Pirun::THeaderMap headers;
    Pirun::ParseRawHeaders(block, headers);
    CheckMap(headers);

    Pirun::THeaderMap byLine;
    std::string_view rest = block;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        const Pirun::HeaderLineKind kind = Pirun::ParseHeaderLine(line, byLine);
        if (kind == Pirun::HeaderLineKind::StatusLine && !byLine.empty())
            std::abort();
        rest.remove_prefix(line.size());
    }
    CheckMap(byLine);
    return 0;
}
