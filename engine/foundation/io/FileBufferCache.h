#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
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

// The adaptive replacement policy: T1 holds blocks used once, T2 blocks used
// again, B1 and B2 remember keys recently evicted from each, and the target p
// moves toward whichever list's evictions are wanted back. Not locked: the
// cache calls it under its mutex.
class FileBufferIndex {
public:
    explicit FileBufferIndex(uint64_t capacity) : m_capacity(capacity) {}

    // The cached block of the key (moving it to T2's recent end), or null.
    std::shared_ptr<FileBuffer> Get(const FileBufferKey& key);
    // Inserts or replaces the block of the key, evicting as the policy says.
    void Put(const FileBufferKey& key, std::shared_ptr<FileBuffer> block);
    // Evicts one cached block into its ghost list as the policy picks; a full
    // cache always gives one up.
    void Replace(const FileBufferKey& key);
    // Forgets every entry of a file.
    void RemoveFile(uint64_t file);

    enum class List {
        None,
        T1,
        T2,
        B1,
        B2
    };
    // Which list holds the key.
    List Where(const FileBufferKey& key) const;
    // Number of entries in a list.
    size_t Size(List list) const;
    // The adaptive target p.
    uint64_t Target() const noexcept { return m_target; }

private:
    struct KeyHash {
        size_t operator()(const FileBufferKey& key) const noexcept {
            return std::hash<uint64_t>()(key.file * 0x9E3779B97F4A7C15ull ^ uint64_t(key.block));
        }
    };
    // Keys from least to most recently used, with a map from key to its place.
    struct KeyList {
        struct Entry {
            std::list<FileBufferKey>::iterator place;
            std::shared_ptr<FileBuffer> block;
        };
        std::list<FileBufferKey> order;
        std::unordered_map<FileBufferKey, Entry, KeyHash> entries;

        bool Contains(const FileBufferKey& key) const { return entries.count(key) != 0; }
        void PushBack(const FileBufferKey& key, std::shared_ptr<FileBuffer> block);
        void Remove(const FileBufferKey& key);
        FileBufferKey PopFront();
        void RemoveFile(uint64_t file);
    };

    // Moves the least recently used key of a cached list to the back of its ghost list.
    static void EvictFront(KeyList& cached, KeyList& ghosts);

    KeyList m_t1, m_t2, m_b1, m_b2;
    uint64_t m_capacity;
    uint64_t m_target = 0;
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
