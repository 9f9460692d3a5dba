/*
 * Turns a file name with optional offset and length into an open descriptor and the byte range to
 * read from it. The name is parsed first, the descriptor opened or duplicated next, and the range
 * checked last against the file's size at that moment. Sources that cannot be read at an offset
 * skip the range step and carry a length of -1.
 */
#include "foundation/io/FileSection.h"

#include "foundation/core/Result.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ZandrivelCore {

namespace {

// Numbers in names are 32-bit, as the runtime's atoi reads them: leading
// blanks, a sign and digits, anything else reads as 0. Values are clamped
// rather than left to overflow.
int64_t ParseNumber(const char* text) noexcept {
    // strtoll itself saturates on longer numbers, so the clamps below hold for digits of any
    // count.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return value;
}

} // namespace

FileNameSpec::FileNameSpec(const char* text, FileNameForms forms) {
    if (!text || !*text)
        throw Result(Result::InvalidArgument);
    const char* comma = std::strchr(text, ',');
    std::string part = comma ? std::string(text, size_t(comma - text)) : std::string(text);
    // "data,100,50" gives offset 100 and length 50. An empty offset, as in "data,,50", reads as 0;
    // negative numbers pass here and are refused by SetRange.
    if (comma) {
        offset = ParseNumber(comma + 1);
        if (const char* second = std::strchr(comma + 1, ','))
            length = ParseNumber(second + 1);
    }
    if (part.empty())
        throw Result(Result::InvalidArgument);
    // A digit must follow the colon, so ":3" is descriptor 3 while ":x" remains a path.
    if (forms == FileNameForms::WithDescriptors && part.size() >= 2 && part[0] == ':' &&
        std::isdigit(static_cast<unsigned char>(part[1]))) {
        descriptor = int(ParseNumber(part.c_str() + 1));
        return;
    }
    name = std::move(part);
}

bool NamesStandardInput(const std::string& name, FileNameForms forms) noexcept {
    return forms == FileNameForms::WithDescriptors && (name == "-" || name.starts_with("-."));
}

FileSection::FileSection(const FileNameSpec& spec) {
    m_descriptor =
        spec.descriptor >= 0 ? FileDescriptor::Duplicate(spec.descriptor) : FileDescriptor::OpenForReading(spec.name);
    if (!m_descriptor.Positional()) {
        if (spec.offset != 0 || spec.length != FileNameSpec::ToTheEnd)
            throw Result(Result::InvalidArgument);
        m_positional = false;
        m_length = -1;
        return;
    }
    SetRange(spec.offset, spec.length);
}

FileSection FileSection::Sequential(FileDescriptor descriptor) {
    FileSection section;
    section.m_descriptor = std::move(descriptor);
    section.m_positional = false;
    section.m_length = -1;
    return section;
}

FileSection FileSection::Duplicate() const {
    FileSection copy;
    copy.m_descriptor = FileDescriptor::Duplicate(m_descriptor.Get());
    copy.m_start = m_start;
    copy.m_length = m_length;
    copy.m_positional = m_positional;
    return copy;
}

// An offset equal to the size gives an empty section. The length is compared with size - offset
// because offset + length could overflow. A length parsed from a name is at most INT_MAX and so
// cannot be mistaken for ToTheEnd.
void FileSection::SetRange(int64_t offset, int64_t length) {
    int64_t size = m_descriptor.Size();
    if (offset < 0 || offset > size || length < 0)
        throw Result(Result::InvalidArgument);
    if (length == FileNameSpec::ToTheEnd)
        length = size - offset;
    else if (length > size - offset)
        throw Result(Result::InvalidArgument);
    m_start = offset;
    m_length = length;
}

} // namespace ZandrivelCore
