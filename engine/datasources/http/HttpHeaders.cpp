/*
 * Parses reply headers into a map keyed by lower-case names. The line parser reports what each
 * line was; the block parser cuts raw text into lines and feeds them to it until the empty line.
 */
#include "datasources/http/HttpHeaders.h"

namespace ZandrivelCore::Pirun {

std::string FoldHeaderName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folded;
}

HeaderLineKind ParseHeaderLine(std::string_view line, THeaderMap& headers) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty())
        return HeaderLineKind::End;
    if (line.starts_with("HTTP/")) {
        headers.clear();
        return HeaderLineKind::StatusLine;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return HeaderLineKind::Skipped;
    std::string_view value = line.substr(colon + 1);
    const size_t start = value.find_first_not_of(' ');
    value = start == std::string_view::npos ? std::string_view() : value.substr(start);
    headers.insert_or_assign(FoldHeaderName(line.substr(0, colon)), std::string(value));
    return HeaderLineKind::Field;
}

void ParseRawHeaders(std::string_view block, THeaderMap& headers) {
    headers.clear();
    while (!block.empty()) {
        // The explicit length 2 keeps the NUL in the set; without it the literal would end there
        // and only LF would split lines.
        const size_t end = block.find_first_of(std::string_view("\n\0", 2));
        const std::string_view line = block.substr(0, end);
        if (ParseHeaderLine(line, headers) == HeaderLineKind::End)
            return;
        if (end == std::string_view::npos)
            return;
        block.remove_prefix(end + 1);
    }
}

} // namespace ZandrivelCore::Pirun
