#pragma once

#include "foundation/io/InputStream.h"
#include "foundation/io/PosixFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZandrivelCore {

class FileNameSpec;

// A read-only mapping of a file section, shared by a stream and its copies.
class MemoryMappedFile {
public:
    // Maps the section named (Result::InvalidArgument outside the file, Result::NotFound when the file
    // cannot be opened, the system-error Result when it cannot be mapped).
    explicit MemoryMappedFile(const FileNameSpec& spec);

    const uint8_t* Data() const noexcept { return m_mapping.Data(); }
    int64_t Length() const noexcept { return int64_t(m_mapping.Length()); }

private:
    MemoryMapping m_mapping;
};

// Reads a memory-mapped file section, all of it as one chunk.
class MemoryMappedFileInputStream final : public InputStream {
public:
    // Maps the file section of the name.
    static std::unique_ptr<MemoryMappedFileInputStream> New(const MString& name,
                                                            FileNameForms forms = FileNameForms::PathsOnly);
    MemoryMappedFileInputStream(std::shared_ptr<const MemoryMappedFile> file, std::string name) noexcept;

    // The rest of the mapped data; Result::EndOfData at the end.
    const uint8_t* ReadChunk(size_t& length) override;
    bool EndOfData() override { return m_position >= m_file->Length(); }
    // Result::InvalidArgument below 0, Result::EndOfData beyond the length.
    void SeekTo(int64_t position) override;
    int64_t StreamPosition() override { return m_position; }
    // Shares the mapping; the copy starts at position 0.
    std::unique_ptr<InputStream> Copy() override;
    int64_t Length() override { return m_file->Length(); }
    std::string FileName() const override { return m_name; }

private:
    std::shared_ptr<const MemoryMappedFile> m_file;
    std::string m_name;
    int64_t m_position = 0;
};

} // namespace ZandrivelCore
