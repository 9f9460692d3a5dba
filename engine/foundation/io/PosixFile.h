#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandrivelCore {

// The operating system's file calls, in one place. Failures are thrown as the
// system-error Result unless a line says otherwise.

// Owns one open descriptor and closes it on destruction.
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int descriptor) noexcept : m_descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    // Opens a file read-only (close-on-exec); Result::NotFound when it cannot be opened.
    static FileDescriptor OpenForReading(const std::string& path);
    // A descriptor of our own for an open one; Result::NotFound when it is not open.
    static FileDescriptor Duplicate(int descriptor);

    int Get() const noexcept { return m_descriptor; }
    bool Valid() const noexcept { return m_descriptor >= 0; }
    // Gives up ownership and returns the descriptor.
    int Release() noexcept;
    // Closes now; the system-error Result when closing fails.
    void Close();

    // The size from the file status.
    int64_t Size() const;
    // False for pipes, sockets and terminals, which cannot read at an offset.
    bool Positional() const noexcept { return IsPositional(m_descriptor); }
    static bool IsPositional(int descriptor) noexcept;
    // Reads at an offset until count bytes are in or the file ends; returns the bytes read.
    size_t ReadAt(void* buffer, size_t count, int64_t offset) const;
    // Reads from the descriptor's own position until count bytes are in or the
    // data ends; returns the bytes read.
    size_t ReadSequential(void* buffer, size_t count) const;

private:
    int m_descriptor = -1;
};

// A read-only mapping of part of a file; a part of length 0 maps nothing.
class MemoryMapping {
public:
    MemoryMapping() noexcept = default;
    // Maps length bytes from offset (any offset: the mapping starts at the page below it).
    MemoryMapping(int descriptor, int64_t offset, size_t length);
    MemoryMapping(MemoryMapping&& other) noexcept;
    MemoryMapping& operator=(MemoryMapping&& other) noexcept;
    ~MemoryMapping();

    const uint8_t* Data() const noexcept { return m_data; }
    size_t Length() const noexcept { return m_length; }

private:
    void* m_address = nullptr;
    size_t m_mappedLength = 0;
    const uint8_t* m_data = nullptr;
    size_t m_length = 0;
};

// True when the file status of the path can be read.
bool FileExists(const std::string& path);

// The file a save to path really replaces: path with its symbolic links followed.
std::string SaveTarget(const std::string& path);
// Creates a new, empty file beside target with a fresh name (returned in
// temporaryPath), with the permissions a plain save would give: the target's
// own when it exists, else those the process creates files with. Result::NotFound when
// it cannot be created, or when the target exists and may not be written.
FileDescriptor CreateTemporaryBeside(const std::string& target, std::string& temporaryPath);
// Makes the written bytes of a descriptor durable on the disk.
void SyncToDisk(int descriptor);
// Renames a file over another in one step.
void RenameOver(const std::string& from, const std::string& to);
// Removes a file; failures are ignored.
void RemoveQuietly(const std::string& path) noexcept;

} // namespace ZandrivelCore
