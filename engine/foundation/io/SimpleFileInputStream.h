#pragma once

#include "foundation/io/FileSection.h"
#include "foundation/io/InputStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore {

// Reads a file once from start to end through a private buffer. Pipes and
// standard input are read as they come; their length is unknown.
class SimpleFileInputStream final : public InputStream {
public:
    // Opens a file name with a section (Result::InvalidArgument for a bad name or section,
    // Result::NotFound when it cannot be opened) with a buffer of at least 1024 bytes.
    // With forms allowing it, "-" and names beginning "-." read standard input.
    SimpleFileInputStream(const std::string& name, size_t bufferSize, FileNameForms forms = FileNameForms::PathsOnly);
    // The same, reporting a failure as a code (the stream is then null).
    static std::unique_ptr<SimpleFileInputStream> New(uint32_t& code, const std::string& name, size_t bufferSize,
                                                      FileNameForms forms = FileNameForms::PathsOnly) noexcept;

    // Up to one buffer-full, never past the section; empty at the end.
    const uint8_t* ReadChunk(size_t& length) override;
    bool EndOfData() override;
    // Result::InvalidArgument below 0 or beyond the section; the system-error Result on a pipe.
    void SeekTo(int64_t position) override;
    int64_t StreamPosition() override { return m_position; }
    // A stream over the same section at position 0; Result::Unimplemented for a pipe.
    std::unique_ptr<InputStream> Copy() override;
    // The section length; Result::Unimplemented when it is not known (pipes, standard input).
    int64_t Length() override;
    std::string FileName() const override { return m_name; }

private:
    SimpleFileInputStream(FileSection section, std::string name, size_t bufferSize);

    FileSection m_section;
    std::vector<uint8_t> m_buffer;
    std::string m_name;
    int64_t m_position = 0;
    bool m_end = false;
};

} // namespace ZandrivelCore
