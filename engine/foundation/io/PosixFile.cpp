/*
 * Wraps POSIX descriptors, mappings and file replacement, turning failed system calls into Result
 * exceptions. Descriptors and mappings are move-only owners that release their resource on
 * destruction. For a save, SaveTarget first resolves links, CreateTemporaryBeside then creates a
 * file in the resolved target's directory, and after writing and syncing, a rename puts it in
 * place; keeping both in one directory matters because rename cannot cross file systems.
 */
#include "foundation/io/PosixFile.h"

#include "foundation/core/Result.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ZandrivelCore {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = other.Release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

FileDescriptor FileDescriptor::OpenForReading(const std::string& path) {
    int descriptor;
    do
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        throw Result(Result::NotFound);
    return FileDescriptor(descriptor);
}

FileDescriptor FileDescriptor::Duplicate(int descriptor) {
    // The duplicate is closed separately but shares its file offset with the original, so
    // sequential reads through either one move both.
    int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        if (errno == EBADF)
            throw Result(Result::NotFound);
        ThrowSystemError();
    }
    return FileDescriptor(copy);
}

int FileDescriptor::Release() noexcept {
    int descriptor = m_descriptor;
    m_descriptor = -1;
    return descriptor;
}

void FileDescriptor::Close() {
    // Ownership is given up before closing, so the destructor cannot close the same number again
    // when this throws.
    int descriptor = Release();
    if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR)
        ThrowSystemError();
}

int64_t FileDescriptor::Size() const {
    struct stat status;
    if (::fstat(m_descriptor, &status) != 0)
        ThrowSystemError();
    return int64_t(status.st_size);
}

// Moving by zero from the current offset changes nothing, but fails on pipes, sockets and other
// unseekable descriptors.
bool FileDescriptor::IsPositional(int descriptor) noexcept { return ::lseek(descriptor, 0, SEEK_CUR) >= 0; }

namespace {

// A read may return fewer bytes than asked, or be interrupted: keep reading until
// the block is complete or the file ends. readSome(out, count, done) is one call.
template <typename ReadSome>
size_t ReadFully(void* buffer, size_t count, ReadSome&& readSome) {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = readSome(out + done, count - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystemError();
        }
        // Zero means the end of the file, so the caller sees a count smaller than it asked for
        // rather than an exception.
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

} // namespace

size_t FileDescriptor::ReadAt(void* buffer, size_t count, int64_t offset) const {
    return ReadFully(buffer, count, [&](char* out, size_t wanted, size_t done) {
        // Each retry resumes after the bytes already read: for offset 1000, if 300 bytes arrive,
        // the next call reads at 1300. pread leaves the descriptor's own offset alone.
        return ::pread(m_descriptor, out, wanted, off_t(offset + int64_t(done)));
    });
}

size_t FileDescriptor::ReadSequential(void* buffer, size_t count) const {
    return ReadFully(buffer, count,
                     [&](char* out, size_t wanted, size_t) { return ::read(m_descriptor, out, wanted); });
}

MemoryMapping::MemoryMapping(int descriptor, int64_t offset, size_t length) {
    // mmap refuses a zero length, so an empty section becomes a mapping with null data and length
    // 0.
    if (length == 0)
        return;
    int64_t pageSize = ::sysconf(_SC_PAGESIZE);
    // mmap needs a page-aligned offset, so the mapping starts at the page boundary below. With
    // 4096-byte pages, offset 10000 and length 500, it starts at 8192, the lead is 1808 and 2308
    // bytes are mapped. munmap needs that full range, while m_data and m_length describe only the
    // part asked for.
    int64_t mapStart = offset - offset % pageSize;
    size_t lead = size_t(offset - mapStart);
    void* address = ::mmap(nullptr, length + lead, PROT_READ, MAP_SHARED, descriptor, off_t(mapStart));
    if (address == MAP_FAILED)
        ThrowSystemError();
    m_address = address;
    m_mappedLength = length + lead;
    m_data = static_cast<const uint8_t*>(address) + lead;
    m_length = length;
}

// The source is left empty, so its destructor unmaps nothing.
MemoryMapping::MemoryMapping(MemoryMapping&& other) noexcept
    : m_address(std::exchange(other.m_address, nullptr)), m_mappedLength(std::exchange(other.m_mappedLength, 0)),
      m_data(std::exchange(other.m_data, nullptr)), m_length(std::exchange(other.m_length, 0)) {}

MemoryMapping& MemoryMapping::operator=(MemoryMapping&& other) noexcept {
    if (this != &other) {
        if (m_address)
            ::munmap(m_address, m_mappedLength);
        m_address = std::exchange(other.m_address, nullptr);
        m_mappedLength = std::exchange(other.m_mappedLength, 0);
        m_data = std::exchange(other.m_data, nullptr);
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

MemoryMapping::~MemoryMapping() {
    if (m_address)
        ::munmap(m_address, m_mappedLength);
}

bool FileExists(const std::string& path) {
    struct stat status;
    // stat follows links, so a link whose target is absent counts as not existing, as does a path
    // that cannot be examined.
    return ::stat(path.c_str(), &status) == 0;
}

std::string SaveTarget(const std::string& path) {
    std::string target = path;
    // Follows a chain of links by hand so that a link to a file not yet created
    // still leads to where the file belongs; the bound stops loops.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return target;
        // Some file systems report size 0 for a link, in which case a PATH_MAX buffer is used.
        // readlink adds no terminator, so the string is cut to the count it returns.
        std::string link(size_t(status.st_size > 0 ? status.st_size : PATH_MAX), '\0');
        ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return target;
        link.resize(size_t(n));
        if (!link.empty() && link[0] == '/') {
            target = link;
        } else {
            // A relative link is resolved against the directory holding it: /a/b pointing to c/d
            // leads to /a/c/d.
            size_t slash = target.rfind('/');
            target = slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
        }
    }
    return target;
}

FileDescriptor CreateTemporaryBeside(const std::string& target, std::string& temporaryPath) {
    struct stat status;
    // Only a regular file counts as existing here, so the write check and the copying of
    // permissions are skipped for other kinds.
    bool exists = ::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    // Renaming over a file needs no right to write it; a plain save would be
    // refused, so a file the user protected stays as it is.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw Result(Result::NotFound);
    static std::atomic<uint64_t> counter{0};
    uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The counter gives successive calls in one process different tags, and the process id
        // separates processes. A clash is still possible after the modulo, but O_EXCL then refuses
        // the existing file and the loop tries another name.
        uint64_t tag = seed ^ (counter.fetch_add(1) * uint64_t{0x9E3779B97F4A7C15}) ^ uint64_t(::getpid());
        temporaryPath = target + ".tmp" + std::to_string(tag % 100000000);
        int descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            throw Result(Result::NotFound);
        }
        // From here the descriptor is closed on every path that throws.
        FileDescriptor file(descriptor);
        // The replacement takes over the old file's permission bits, for example 0640, since
        // fchmod ignores the umask. A new file keeps 0666 reduced by the umask.
        if (exists && ::fchmod(descriptor, status.st_mode & 07777) != 0) {
            int error = errno;
            RemoveQuietly(temporaryPath);
            throw Result::System(error);
        }
        return file;
    }
    throw Result(Result::NotFound);
}

void SyncToDisk(int descriptor) {
    // EINVAL and EROFS mean the descriptor does not support syncing, as with a pipe, so they do
    // not fail the save.
    if (::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS)
        ThrowSystemError();
}

void RenameOver(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        ThrowSystemError();
}

// The result is ignored so that cleanup cannot hide the original error, but errno may change, so
// callers save it first.
void RemoveQuietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

} // namespace ZandrivelCore
