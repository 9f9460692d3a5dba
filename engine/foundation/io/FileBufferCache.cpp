/*
 * Loads 64 KB blocks of files on demand and keeps them under a replacement policy. A fetch turns a
 * position into a file id and block index, looks that up, and on a miss reads the block through
 * the plain or the enciphered reader before storing it. One mutex covers lookup, reading and
 * removal.
 */
#include "foundation/io/FileBufferCache.h"

#include "foundation/core/Result.h"
#include "foundation/io/BufferedFileInputStream.h"
#include "foundation/io/Encryption.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

std::shared_ptr<FileBuffer> ReadPlainBlock(const BufferedFile& file, int64_t block) {
    const FileSection& section = file.Section();
    auto buffer = std::make_shared<FileBuffer>();
    buffer->start = block * FileBufferCache::BlockSize;
    if (buffer->start > file.DataLength())
        throw Result(Result::InvalidArgument);
    // The last block is short: with 70001 bytes of data, block 1 holds 4465.
    int64_t size = std::min(FileBufferCache::BlockSize, file.DataLength() - buffer->start);
    buffer->end = buffer->start + size;
    buffer->bytes.resize(size_t(size));
    size_t got = section.Descriptor().ReadAt(buffer->bytes.data(), size_t(size), section.Start() + buffer->start);
    if (got != size_t(size))
        throw Result(Result::Corrupt);
    return buffer;
}

// The chaining value of block k is the 16 bytes before its ciphertext, so it
// is read in the same call: 16 + ciphertext bytes from section offset 16 + 65536 k.
std::shared_ptr<FileBuffer> ReadEncipheredBlock(const BufferedFile& file, int64_t block) {
    constexpr int64_t ChainBytes = 16;
    const FileSection& section = file.Section();
    const Encryption& cipher = *file.Cipher();
    auto buffer = std::make_shared<FileBuffer>();
    buffer->start = block * FileBufferCache::BlockSize;
    if (buffer->start > file.DataLength() || section.Length() < buffer->start + ChainBytes)
        throw Result(Result::InvalidArgument);
    int64_t size = std::min(FileBufferCache::BlockSize, file.DataLength() - buffer->start);
    // Rounded up to whole cipher blocks, so 4465 data bytes need 4480 of ciphertext and a read of
    // 4496 with the chaining value. The 15 surplus bytes are cut off after deciphering.
    int64_t cipherSize = (size + 15) / 16 * 16;
    buffer->end = buffer->start + size;
    std::vector<uint8_t> raw(size_t(ChainBytes + cipherSize));
    size_t got = section.Descriptor().ReadAt(raw.data(), raw.size(), section.Start() + ChainBytes + buffer->start);
    if (got != raw.size())
        throw Result(Result::Corrupt);
    // Deciphers in place; the chaining value lies just ahead of the bytes being overwritten.
    cipher.DecryptCbc(raw.data() + ChainBytes, raw.data() + ChainBytes, raw.data(), size_t(cipherSize / 16));
    buffer->bytes.assign(raw.begin() + ChainBytes, raw.begin() + ChainBytes + size);
    return buffer;
}

} // namespace

FileBufferCache::FileBufferCache(uint64_t capacityInBlocks)
    : m_index(std::make_unique<FileBufferIndex>(capacityInBlocks)) {}

std::shared_ptr<const FileBuffer> FileBufferCache::Fetch(const BufferedFile& file, int64_t position) {
    // Held across the read too: block reads of all files of one cache are serialized.
    std::lock_guard lock(m_mutex);
    FileBufferKey key{file.Id(), position / BlockSize};
    if (std::shared_ptr<FileBuffer> block = m_index->Get(key))
        return block;
    std::shared_ptr<FileBuffer> block =
        file.Cipher() ? ReadEncipheredBlock(file, key.block) : ReadPlainBlock(file, key.block);
    // Reached only after a complete read, since the readers throw otherwise; a failed block is
    // therefore not cached and the next fetch tries again.
    m_index->Put(key, block);
    return block;
}

// Takes the same non-recursive mutex as Inspect, so the last reference to a BufferedFile must not
// be dropped inside an inspected function.
void FileBufferCache::RemoveFile(uint64_t file) {
    std::lock_guard lock(m_mutex);
    m_index->RemoveFile(file);
}

} // namespace ZandrivelCore
