/*
 * Serves a plain or Twofish-enciphered file as chunks taken from cached 64 KB blocks. Opening
 * parses the name into a file section, checks the header when a key is given, and fixes the data
 * length that bounds later reads and seeks. A read asks the file's cache for the block holding the
 * position, and the stream keeps a reference to that block while its bytes are in use. Copies
 * share the opened file, whose cached blocks are dropped once its last holder is gone.
 */
#include "foundation/io/BufferedFileInputStream.h"

#include "foundation/core/Result.h"
#include "foundation/io/FileBufferCache.h"
#include "foundation/io/MemoryMappedFileInputStream.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "foundation/io/TwofishEncryption.h"

#include <atomic>
#include <cstring>

namespace ZandrivelCore {

namespace {

// Ids start at 1 and are handed out atomically, so files opened on several threads get different
// cache keys and none matches a default FileBufferKey, whose file is 0.
std::atomic<uint64_t> NextFileId{1};

// Eight bytes of tag, eight of length fields, then the 16 bytes that ReadEncipheredBlock takes as
// the chaining value of block 0.
constexpr int64_t HeaderSize = 32;

uint64_t BigEndian(const uint8_t* p, size_t width) noexcept {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | p[i];
    return value;
}

} // namespace

BufferedFile::BufferedFile(std::shared_ptr<FileBufferCache> cache, const std::string& name, const std::string* key,
                           FileNameForms forms)
    : m_id(NextFileId.fetch_add(1)), m_section(FileNameSpec(name.c_str(), forms)), m_cache(std::move(cache)) {
    if (!m_cache)
        m_cache = std::make_shared<FileBufferCache>();
    if (!m_section.Positional())
        throw Result(Result::InvalidArgument);
    m_dataLength = m_section.Length();
    if (key) {
        auto cipher = std::make_unique<CTwofishEncryption>();
        cipher->SetKey(reinterpret_cast<const uint8_t*>(key->data()), key->size());
        m_cipher = std::move(cipher);
        ReadHeader();
    }
}

void BufferedFile::ReadHeader() {
    uint8_t header[HeaderSize];
    // The section may be a part of a longer file, so its own length is tested first; otherwise
    // bytes beyond the section could pass for a header.
    size_t got = m_section.Length() < HeaderSize
                     ? 0
                     : m_section.Descriptor().ReadAt(header, size_t(HeaderSize), m_section.Start());
    if (got < size_t(HeaderSize))
        throw Result(Result::IoError);
    uint64_t length;
    if (std::memcmp(header, "ZrCiTwof", 8) == 0) {
        length = BigEndian(header + 8, 4);
        if (BigEndian(header + 12, 4) != 16)
            throw Result(Result::Unimplemented);
    } else if (std::memcmp(header, "ZRCITwof", 8) == 0) {
        length = BigEndian(header + 8, 8);
    } else {
        throw Result(Result::Unimplemented);
    }
    // A file shorter than its header says would serve unread bytes as data.
    uint64_t available = uint64_t(m_section.Length() - HeaderSize);
    // Ciphertext comes in whole 16-byte blocks, so a length of 20 needs 32 bytes after the header.
    // Testing the bare length first keeps length + 15 from wrapping and ensures that the value
    // fits int64_t below.
    if (length > available || (length + 15) / 16 * 16 > available)
        throw Result(Result::Corrupt);
    m_dataLength = int64_t(length);
}

BufferedFile::~BufferedFile() { m_cache->RemoveFile(m_id); }

std::unique_ptr<BufferedFileInputStream> BufferedFileInputStream::New(std::shared_ptr<FileBufferCache> cache,
                                                                      const MString& name, const std::string* key,
                                                                      FileNameForms forms) {
    return std::make_unique<BufferedFileInputStream>(std::move(cache), name.ToUtf8(), key, forms);
}

BufferedFileInputStream::BufferedFileInputStream(std::shared_ptr<FileBufferCache> cache, const std::string& name,
                                                 const std::string* key, FileNameForms forms)
    : BufferedFileInputStream(std::make_shared<const BufferedFile>(std::move(cache), name, key, forms), name) {}

// The length is read through m_file because the parameter has been moved from, so m_file must stay
// declared before m_dataLength.
BufferedFileInputStream::BufferedFileInputStream(std::shared_ptr<const BufferedFile> file, std::string name) noexcept
    : m_name(std::move(name)), m_file(std::move(file)), m_dataLength(m_file->DataLength()) {}

const uint8_t* BufferedFileInputStream::ReadChunk(size_t& length) {
    if (m_position >= m_dataLength) {
        length = 0;
        return nullptr;
    }
    // Position 70000 falls in block 1, which starts at 65536, so the chunk begins 4464 bytes into
    // it. Replacing m_block may free the previous block, so a chunk from an earlier call must not
    // be used afterwards.
    if (!m_block || m_position < m_block->start || m_position >= m_block->end)
        m_block = m_file->Cache().Fetch(*m_file, m_position);
    const uint8_t* chunk = m_block->bytes.data() + (m_position - m_block->start);
    length = size_t(m_block->end - m_position);
    m_position = m_block->end;
    return chunk;
}

void BufferedFileInputStream::SeekTo(int64_t position) {
    if (position < 0)
        throw Result(Result::InvalidArgument);
    if (position > m_dataLength)
        throw Result(Result::EndOfData);
    m_position = position;
}

std::unique_ptr<InputStream> BufferedFileInputStream::Copy() {
    std::unique_ptr<BufferedFileInputStream> copy(new BufferedFileInputStream(m_file, m_name));
    copy->m_block = m_block;
    copy->m_mode = m_mode;
    // The chunk points into m_block, so the copy must hold that block too. A chunk that began at
    // position 0 is replayed from its first byte, and the copy's source position then has to be
    // the chunk's end; otherwise the copy starts at 0 without a chunk.
    int64_t chunkEnd = copy->KeepChunkIfAtStart(*this);
    if (chunkEnd >= 0)
        copy->m_position = chunkEnd;
    return copy;
}

std::unique_ptr<InputStream> InputStream::Open(InputStreamKind kind, std::shared_ptr<FileBufferCache> cache,
                                               const MString& name, const std::string* key, FileNameForms forms) {
    std::string utf8 = name.ToUtf8();
    if (kind == InputStreamKind::BufferedPrivateCache)
        cache = nullptr;
    // A key overrides the requested kind, because deciphering is done as blocks enter the cache.
    if (key)
        return std::make_unique<BufferedFileInputStream>(std::move(cache), utf8, key, forms);
    if (kind == InputStreamKind::Simple) {
        // A descriptor is read through the shared cache unless it is a pipe,
        // which only the simple kind can read.
        FileNameSpec spec(utf8.c_str(), forms);
        if (spec.descriptor >= 0 && FileDescriptor::IsPositional(spec.descriptor))
            kind = InputStreamKind::BufferedSharedCache;
    }
    switch (kind) {
        case InputStreamKind::MemoryMapped:
            return MemoryMappedFileInputStream::New(name, forms);
        case InputStreamKind::Simple:
            return std::make_unique<SimpleFileInputStream>(utf8, 65536, forms);
        default:
            return std::make_unique<BufferedFileInputStream>(std::move(cache), utf8, nullptr, forms);
    }
}

} // namespace ZandrivelCore
