#pragma once

#include "foundation/io/AdaptiveReplacementCache.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ZandrivelCore {

class BufferedFile;

// One block of a file's data, plain (deciphered when the file is enciphered).
// Shared by the cache and the streams that use it, so it outlives eviction.
struct FileBuffer {
    int64_t start = 0; // stream position of the first byte: 65536 * block index
    int64_t end = 0;   // position just after the last byte
    std::vector<uint8_t> bytes;
};

// A cached block's identity: the file object (not its descriptor number, which
// two sections of one descriptor share and a later file may reuse) and the
// block index.
struct FileBufferKey {
    uint64_t file = 0;
    int64_t block = 0;
    bool operator==(const FileBufferKey&) const = default;
};

// A block's hash: the file spread over the word before the block is mixed in.
struct FileBufferKeyHash {
    size_t operator()(const FileBufferKey& key) const noexcept {
        return std::hash<uint64_t>()(key.file * 0x9E3779B97F4A7C15ull ^ uint64_t(key.block));
    }
};

// The blocks of a cache under the adaptive replacement policy. Not locked:
// the cache calls it under its mutex.
class FileBufferIndex : public AdaptiveReplacementCache<FileBufferKey, FileBuffer, FileBufferKeyHash> {
public:
    explicit FileBufferIndex(uint64_t capacity) : AdaptiveReplacementCache(capacity) {}

    // The cached block of the key (moving it to T2's recent end), or null.
    std::shared_ptr<FileBuffer> Get(const FileBufferKey& key) { return Find(key); }
    // Inserts or replaces the block of the key, evicting as the policy says.
    void Put(const FileBufferKey& key, std::shared_ptr<FileBuffer> block) { Insert(key, std::move(block)); }
    // Forgets every entry of a file.
    void RemoveFile(uint64_t file) {
        RemoveIf([file](const FileBufferKey& key) { return key.file == file; });
    }
};

// Up to a fixed number of 64 KB blocks of any number of files, with one mutex.
class FileBufferCache {
public:
    static constexpr int64_t BlockSize = 65536;

    explicit FileBufferCache(uint64_t capacityInBlocks = 1024);
    FileBufferCache(const FileBufferCache&) = delete;
    FileBufferCache& operator=(const FileBufferCache&) = delete;

    // The block of the file that holds the position, read (and deciphered) on a
    // miss. Result::InvalidArgument for a block outside the file, Result::Corrupt for a block the
    // file cannot supply whole, the system-error Result for a failed read.
    std::shared_ptr<const FileBuffer> Fetch(const BufferedFile& file, int64_t position);
    // Forgets every block of a file.
    void RemoveFile(uint64_t file);
    // Runs a function on the policy under the lock (for inspection).
    template <typename Function>
    auto Inspect(Function&& function) {
        std::lock_guard lock(m_mutex);
        return function(static_cast<const FileBufferIndex&>(*m_index));
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<FileBufferIndex> m_index;
};

} // namespace ZandrivelCore
