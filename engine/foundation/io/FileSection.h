#pragma once

#include "foundation/io/InputStream.h"
#include "foundation/io/PosixFile.h"

#include <cstdint>
#include <limits>
#include <string>

namespace ZandrivelCore {

// A parsed file name: a name or an open descriptor (":N"), optionally followed
// by ",offset" and ",offset,length".
class FileNameSpec {
public:
    static constexpr int64_t ToTheEnd = std::numeric_limits<int64_t>::max();

    // Parses a name; Result::InvalidArgument for an empty text or an empty name part. The
    // descriptor form is recognised only when forms allows it.
    FileNameSpec(const char* text, FileNameForms forms = FileNameForms::PathsOnly);

    int descriptor = -1;
    std::string name;
    int64_t offset = 0;
    int64_t length = ToTheEnd;
};

// True when a name asks for standard input ("-" or "-." and more) and forms allows it.
bool NamesStandardInput(const std::string& name, FileNameForms forms) noexcept;

// The part of an open file that a stream reads. The descriptor is always our
// own: a descriptor named in a file name is duplicated, so the caller's stays
// open and its offset untouched.
class FileSection {
public:
    FileSection() = default;
    // Opens the file of the name (Result::NotFound when it cannot be opened) and sets
    // the range (Result::InvalidArgument outside the file).
    explicit FileSection(const FileNameSpec& spec);
    // A section of a descriptor that cannot read at an offset (a pipe); its
    // length is unknown.
    static FileSection Sequential(FileDescriptor descriptor);

    // Another section over the same bytes with a descriptor of its own.
    FileSection Duplicate() const;

    const FileDescriptor& Descriptor() const noexcept { return m_descriptor; }
    int64_t Start() const noexcept { return m_start; }
    int64_t Length() const noexcept { return m_length; }
    bool Positional() const noexcept { return m_positional; }

private:
    void SetRange(int64_t offset, int64_t length);

    FileDescriptor m_descriptor;
    int64_t m_start = 0;
    int64_t m_length = 0;
    bool m_positional = true;
};

} // namespace ZandrivelCore
