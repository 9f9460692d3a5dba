#pragma once

#include "foundation/core/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ZandrivelCore {

// A byte sink with one virtual write and the writers of the binary encodings.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Appends count bytes to the sink.
    virtual void Write(const void* data, size_t count) = 0;

    // 4 bytes, most significant first.
    void WriteUint32BigEndian(uint32_t value);
    // 8 bytes of the IEEE double in big-endian order.
    void WriteDoubleBigEndian(double value);
    // Unsigned varint, at most 10 bytes.
    void WriteVarUint(uint64_t value);
    // Zigzag varint, at most 10 bytes.
    void WriteVarInt(int64_t value);
    // The text as UTF-8, without length or terminator.
    void WriteUtf8(const MString& text);
    // The UTF-8 byte count as a varint, then the bytes.
    void WriteVarLengthUtf8String(const MString& text);
    // The text as UTF-8 with ' " < > & written as entities; a zero unit, which
    // XML cannot hold in any form, is dropped.
    void WriteXmlText(const MString& text);

protected:
    OutputStream() = default;
};

// A growable byte vector in memory.
class MemoryOutputStream final : public OutputStream {
public:
    MemoryOutputStream() = default;

    void Write(const void* data, size_t count) override;

    // The bytes written so far.
    const std::vector<uint8_t>& Bytes() const noexcept { return m_bytes; }
    // Takes the bytes out, leaving the stream empty.
    std::vector<uint8_t> TakeBytes() noexcept { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// Writes to a stdio file opened elsewhere; the caller keeps it.
class OpenFileOutputStream : public OutputStream {
public:
    explicit OpenFileOutputStream(std::FILE* file) noexcept : m_file(file) {}

    // Writes the bytes; the system-error Result when the file's error flag is
    // set, Result::InvalidArgument after a FileOutputStream has finished.
    void Write(const void* data, size_t count) override;

protected:
    std::FILE* m_file;
};

// Saves a file safely: the bytes go to a temporary file beside the target, and
// Finish renames it over the target, so a failed save leaves the old file as it
// was. Destroyed without Finish while an exception unwinds, the stream removes
// its temporary file; destroyed without Finish otherwise, it finishes, keeping
// the old file if that fails.
class FileOutputStream final : public OpenFileOutputStream {
public:
    // Creates the temporary file for the UTF-8 name: Result::InvalidArgument for an empty name,
    // Result::NotFound when it cannot be created.
    explicit FileOutputStream(const std::string& name);
    ~FileOutputStream() override;

    // Flushes, closes and renames the temporary file over the target; throws the
    // system-error Result on failure (the temporary file is then removed).
    void Finish();

private:
    void Discard() noexcept;

    std::string m_target;
    std::string m_temporary;
    int m_uncaughtAtStart;
};

} // namespace ZandrivelCore
