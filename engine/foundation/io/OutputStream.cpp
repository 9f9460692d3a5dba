/*
 * Encodes numbers and text into bytes for a virtual Write, which appends them to memory or to a
 * stdio file. The saving stream writes to a temporary file, and Finish flushes, syncs, closes and
 * renames it in that order, so the target is replaced only once the new contents are complete. A
 * null m_file marks that stream as finished, which the destructor, Finish and Write each check.
 */
#include "foundation/io/OutputStream.h"

#include "foundation/core/Result.h"
#include "foundation/io/PosixFile.h"

#include <bit>
#include <cerrno>
#include <exception>

namespace ZandrivelCore {

void OutputStream::WriteUint32BigEndian(uint32_t value) {
    uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    Write(bytes, 4);
}

void OutputStream::WriteDoubleBigEndian(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    WriteUint32BigEndian(uint32_t(bits >> 32));
    WriteUint32BigEndian(uint32_t(bits));
}

void OutputStream::WriteVarUint(uint64_t value) {
    uint8_t bytes[10];
    size_t n = 0;
    // Seven bits go out per byte, lowest first, with the top bit set while more follow: 300
    // becomes 0xAC, 0x02. A 64-bit value needs at most ten bytes, the size of the buffer.
    while (value >= 0x80) {
        bytes[n++] = uint8_t(value | 0x80);
        value >>= 7;
    }
    bytes[n++] = uint8_t(value);
    Write(bytes, n);
}

void OutputStream::WriteVarInt(int64_t value) {
    // Small magnitudes of either sign stay short: 3 becomes 6 and -3 becomes 5. Shifting the
    // unsigned value keeps the lowest int64_t well defined; it maps to the largest uint64_t.
    uint64_t zigzag = value < 0 ? ~(uint64_t(value) << 1) : uint64_t(value) << 1;
    WriteVarUint(zigzag);
}

void OutputStream::WriteUtf8(const MString& text) {
    std::string bytes = text.ToUtf8();
    Write(bytes.data(), bytes.size());
}

void OutputStream::WriteVarLengthUtf8String(const MString& text) {
    std::string bytes = text.ToUtf8();
    WriteVarUint(bytes.size());
    if (!bytes.empty())
        Write(bytes.data(), bytes.size());
}

void OutputStream::WriteXmlText(const MString& text) {
    if (text.Empty())
        return;
    std::string bytes = text.ToUtf8();
    size_t runStart = 0;
    // Unescaped bytes are gathered into runs and written together: "a<b" gives the writes a, &lt;
    // and b. Scanning bytes is enough because UTF-8 multibyte sequences contain no ASCII values.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char* entity;
        switch (bytes[i]) {
            case '\'':
                entity = "&apos;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '&':
                entity = "&amp;";
                break;
            case '\0':
                entity = "";
                break;
            default:
                continue;
        }
        if (i > runStart)
            Write(bytes.data() + runStart, i - runStart);
        if (*entity)
            Write(entity, std::char_traits<char>::length(entity));
        runStart = i + 1;
    }
    if (runStart < bytes.size())
        Write(bytes.data() + runStart, bytes.size() - runStart);
}

void MemoryOutputStream::Write(const void* data, size_t count) {
    if (count == 0)
        return;
    auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
}

void OpenFileOutputStream::Write(const void* data, size_t count) {
    if (count == 0)
        return;
    // A finished file stream has no file left to write to.
    if (!m_file)
        throw Result(Result::InvalidArgument);
    std::fwrite(data, 1, count, m_file);
    // The stdio error flag is sticky, so a failure from an earlier write is reported here too.
    if (std::ferror(m_file))
        ThrowSystemError();
}

FileOutputStream::FileOutputStream(const std::string& name)
    : OpenFileOutputStream(nullptr), m_uncaughtAtStart(std::uncaught_exceptions()) {
    if (name.empty())
        throw Result(Result::InvalidArgument);
    m_target = SaveTarget(name);
    FileDescriptor file = CreateTemporaryBeside(m_target, m_temporary);
    m_file = ::fdopen(file.Get(), "wb");
    if (!m_file) {
        // Saved first, because closing and unlinking may change errno.
        int error = errno;
        file = FileDescriptor();
        RemoveQuietly(m_temporary);
        throw Result::System(error);
    }
    // The stdio file now owns the descriptor; without the release it would be closed twice.
    file.Release();
}

FileOutputStream::~FileOutputStream() {
    if (!m_file)
        return;
    // Comparing with the count at construction lets a stream created during an unwinding still
    // finish normally; only a newer exception discards it.
    if (std::uncaught_exceptions() > m_uncaughtAtStart) {
        Discard();
        return;
    }
    try {
        Finish();
    } catch (...) {
        // Finish has already removed the temporary file; the old file stays.
    }
}

void FileOutputStream::Finish() {
    if (!m_file)
        return;
    std::FILE* file = m_file;
    // Cleared before anything can fail, so a later Finish or the destructor does not close the
    // file again.
    m_file = nullptr;
    int error = 0;
    if (std::fflush(file) != 0 || std::ferror(file))
        error = errno ? errno : EIO;
    if (!error) {
        try {
            SyncToDisk(::fileno(file));
        } catch (const Result&) {
            error = errno;
        }
    }
    // The file is closed even after an earlier error, and the first error is the one kept.
    if (std::fclose(file) != 0 && !error)
        error = errno;
    if (!error && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error) {
        RemoveQuietly(m_temporary);
        throw Result::System(error);
    }
}

void FileOutputStream::Discard() noexcept {
    std::fclose(m_file);
    m_file = nullptr;
    RemoveQuietly(m_temporary);
}

} // namespace ZandrivelCore
