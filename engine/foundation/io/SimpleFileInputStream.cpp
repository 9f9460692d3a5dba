/*
 * Serves a file section, or standard input, as chunks read into one buffer that the stream owns.
 * The section decides the path: a positional one is read at offsets from its start, so seeking,
 * copying and the length work, while a sequential one is read from the descriptor's own position
 * and refuses all three. ReadChunk overwrites the buffer, so a chunk has to be used before the
 * next call.
 */
#include "foundation/io/SimpleFileInputStream.h"

#include "foundation/core/Result.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace ZandrivelCore {

namespace {

constexpr size_t MinimumBuffer = 1024;

FileSection OpenSection(const std::string& name, FileNameForms forms) {
    // The descriptor is duplicated so that destroying the stream leaves the process's standard
    // input open.
    if (NamesStandardInput(name, forms))
        return FileSection::Sequential(FileDescriptor::Duplicate(STDIN_FILENO));
    return FileSection(FileNameSpec(name.c_str(), forms));
}

} // namespace

SimpleFileInputStream::SimpleFileInputStream(const std::string& name, size_t bufferSize, FileNameForms forms)
    : SimpleFileInputStream(OpenSection(name, forms), name, bufferSize) {}

SimpleFileInputStream::SimpleFileInputStream(FileSection section, std::string name, size_t bufferSize)
    : m_section(std::move(section)), m_buffer(std::max(bufferSize, MinimumBuffer)), m_name(std::move(name)) {}

std::unique_ptr<SimpleFileInputStream> SimpleFileInputStream::New(uint32_t& code, const std::string& name,
                                                                  size_t bufferSize, FileNameForms forms) noexcept {
    std::unique_ptr<SimpleFileInputStream> stream;
    code = ResultOf([&] { stream = std::make_unique<SimpleFileInputStream>(name, bufferSize, forms); });
    return stream;
}

const uint8_t* SimpleFileInputStream::ReadChunk(size_t& length) {
    size_t count;
    if (m_section.Positional()) {
        // Cuts the last read at the section's end: with a 1024-byte buffer and 2500 bytes, the
        // chunks are 1024, 1024 and 452.
        size_t want = size_t(std::min<int64_t>(int64_t(m_buffer.size()), m_section.Length() - m_position));
        count = m_section.Descriptor().ReadAt(m_buffer.data(), want, m_section.Start() + m_position);
    } else {
        count = m_section.Descriptor().ReadSequential(m_buffer.data(), m_buffer.size());
    }
    m_position += int64_t(count);
    if (count == 0)
        m_end = true;
    length = count;
    return m_buffer.data();
}

// A sequential source shows its end only through an empty read, so a caller may get one empty
// chunk first. For a positional one, m_end covers a file that ends before its section does.
bool SimpleFileInputStream::EndOfData() {
    if (!m_section.Positional())
        return m_end;
    return m_end || m_position >= m_section.Length();
}

void SimpleFileInputStream::SeekTo(int64_t position) {
    if (!m_section.Positional())
        throw Result::System(ESPIPE);
    if (position < 0 || position > m_section.Length())
        throw Result(Result::InvalidArgument);
    m_position = position;
    // An end met earlier no longer holds at the new position.
    m_end = false;
}

std::unique_ptr<InputStream> SimpleFileInputStream::Copy() {
    if (!m_section.Positional())
        throw Result(Result::Unimplemented);
    // std::make_unique cannot reach the private constructor.
    std::unique_ptr<SimpleFileInputStream> copy(
        new SimpleFileInputStream(m_section.Duplicate(), m_name, m_buffer.size()));
    copy->m_mode = m_mode;
    return copy;
}

int64_t SimpleFileInputStream::Length() {
    if (!m_section.Positional())
        throw Result(Result::Unimplemented);
    return m_section.Length();
}

} // namespace ZandrivelCore
