#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ZandrivelCore::Pirun {

// Header names folded to lower case, in byte order of the names.
using THeaderMap = std::map<std::string, std::string>;

// The name with ASCII A to Z folded to lower case; other bytes stay.
std::string FoldHeaderName(std::string_view name);

// What one received header line was.
enum class HeaderLineKind : uint8_t {
    End,        // the empty line after the headers
    StatusLine, // "HTTP/..." of a new reply: the headers so far are cleared
    Field,      // name:value, stored under the folded name
    Skipped,    // a line without a colon
};

// Parses one header line (a trailing CR LF, LF or CR is ignored) into the map:
// a status line clears it, so that only the last reply's headers remain after
// redirects and interim replies; a field replaces an earlier one of its name,
// its value without the blanks after the colon.
HeaderLineKind ParseHeaderLine(std::string_view line, THeaderMap& headers);

// Clears the map and parses a raw header block whose lines end in CR LF, LF or
// NUL, up to the first empty line or the end.
void ParseRawHeaders(std::string_view block, THeaderMap& headers);

} // namespace ZandrivelCore::Pirun
