/*
 * Serves a file section as one chunk pointing straight into a read-only mapping, so nothing is
 * copied into a buffer. New resolves the name, builds the shared mapping and hands it to the
 * stream, and copies of the stream hold the same mapping alive while keeping their own positions.
 */
#include "foundation/io/MemoryMappedFileInputStream.h"

#include "foundation/core/Result.h"
#include "foundation/io/FileSection.h"

namespace ZandrivelCore {

// The descriptor is needed only to make the mapping, which keeps the file.
MemoryMappedFile::MemoryMappedFile(const FileNameSpec& spec) {
    FileSection section(spec);
    if (!section.Positional())
        throw Result(Result::InvalidArgument);
    m_mapping = MemoryMapping(section.Descriptor().Get(), section.Start(), size_t(section.Length()));
}

std::unique_ptr<MemoryMappedFileInputStream> MemoryMappedFileInputStream::New(const MString& name,
                                                                              FileNameForms forms) {
    std::string utf8 = name.ToUtf8();
    auto file = std::make_shared<const MemoryMappedFile>(FileNameSpec(utf8.c_str(), forms));
    return std::make_unique<MemoryMappedFileInputStream>(std::move(file), std::move(utf8));
}

MemoryMappedFileInputStream::MemoryMappedFileInputStream(std::shared_ptr<const MemoryMappedFile> file,
                                                         std::string name) noexcept
    : m_file(std::move(file)), m_name(std::move(name)) {}

const uint8_t* MemoryMappedFileInputStream::ReadChunk(size_t& length) {
    if (m_position >= m_file->Length())
        throw Result(Result::EndOfData);
    const uint8_t* chunk = m_file->Data() + m_position;
    // The chunk runs from the position to the end: with 100 mapped bytes and a position of 30 it
    // is 70 bytes long, and the position becomes 100, so another call without a seek throws.
    length = size_t(m_file->Length() - m_position);
    m_position = m_file->Length();
    return chunk;
}

void MemoryMappedFileInputStream::SeekTo(int64_t position) {
    if (position < 0)
        throw Result(Result::InvalidArgument);
    // A position equal to the length is accepted and leaves the stream at its end.
    if (position > m_file->Length())
        throw Result(Result::EndOfData);
    m_position = position;
}

std::unique_ptr<InputStream> MemoryMappedFileInputStream::Copy() {
    auto copy = std::make_unique<MemoryMappedFileInputStream>(m_file, m_name);
    copy->m_mode = m_mode;
    // The kept chunk pointer stays valid because both streams share the mapping. If the original's
    // chunk covers bytes 0 to 100, the copy's source must continue at 100; with -1 it stays at 0.
    int64_t chunkEnd = copy->KeepChunkIfAtStart(*this);
    if (chunkEnd >= 0)
        copy->m_position = chunkEnd;
    return copy;
}

} // namespace ZandrivelCore
