#include "foundation/io/FileBufferCache.h"

#include "foundation/core/Result.h"
#include "foundation/io/BufferedFileInputStream.h"
#include "foundation/io/Encryption.h"

#include <algorithm>

namespace ZandrivelCore {

void FileBufferIndex::KeyList::PushBack(const FileBufferKey& key, std::shared_ptr<FileBuffer> block) {
    order.push_back(key);
    entries[key] = Entry{std::prev(order.end()), std::move(block)};
}

void FileBufferIndex::KeyList::Remove(const FileBufferKey& key) {
    auto found = entries.find(key);
    if (found == entries.end())
        return;
    order.erase(found->second.place);
    entries.erase(found);
}

FileBufferKey FileBufferIndex::KeyList::PopFront() {
    FileBufferKey key = order.front();
    order.pop_front();
    entries.erase(key);
    return key;
}

void FileBufferIndex::KeyList::RemoveFile(uint64_t file) {
    for (auto place = order.begin(); place != order.end();) {
        if (place->file == file) {
            entries.erase(*place);
            place = order.erase(place);
        } else {
            ++place;
        }
    }
}

std::shared_ptr<FileBuffer> FileBufferIndex::Get(const FileBufferKey& key) {
    if (auto found = m_t1.entries.find(key); found != m_t1.entries.end()) {
        std::shared_ptr<FileBuffer> block = found->second.block;
        m_t1.Remove(key);
        m_t2.PushBack(key, block);
        return block;
    }
    if (auto found = m_t2.entries.find(key); found != m_t2.entries.end()) {
        std::shared_ptr<FileBuffer> block = found->second.block;
        m_t2.order.splice(m_t2.order.end(), m_t2.order, found->second.place);
        return block;
    }
    return nullptr;
}

void FileBufferIndex::Replace(const FileBufferKey& key) {
    size_t t1 = m_t1.order.size(), t2 = m_t2.order.size();
    if (t1 != 0 && (t1 > m_target || (m_b2.Contains(key) && t1 == m_target)))
        EvictFront(m_t1, m_b1);
    else if (t2 != 0)
        EvictFront(m_t2, m_b2);
    // The rule picks neither list when T2 is empty and T1 stands exactly at the
    // target; a full cache must still make room, or the block about to enter
    // takes it one past its capacity.
    else if (t1 != 0 && t1 + t2 >= m_capacity)
        EvictFront(m_t1, m_b1);
}

void FileBufferIndex::EvictFront(KeyList& cached, KeyList& ghosts) {
    FileBufferKey evicted = cached.PopFront();
    ghosts.Remove(evicted);
    ghosts.PushBack(evicted, nullptr);
}

void FileBufferIndex::Put(const FileBufferKey& key, std::shared_ptr<FileBuffer> block) {
    if (auto found = m_t1.entries.find(key); found != m_t1.entries.end()) {
        m_t1.Remove(key);
        m_t1.PushBack(key, std::move(block));
        return;
    }
    if (auto found = m_t2.entries.find(key); found != m_t2.entries.end()) {
        m_t2.Remove(key);
        m_t2.PushBack(key, std::move(block));
        return;
    }
    uint64_t b1 = m_b1.order.size(), b2 = m_b2.order.size();
    if (m_b1.Contains(key)) {
        m_target = std::min(m_capacity, m_target + std::max<uint64_t>(1, b2 / std::max<uint64_t>(b1, 1)));
        Replace(key);
        m_b1.Remove(key);
        m_t2.PushBack(key, std::move(block));
        return;
    }
    if (m_b2.Contains(key)) {
        uint64_t d = std::max<uint64_t>(1, b1 / std::max<uint64_t>(b2, 1));
        m_target = d <= m_target ? m_target - d : 0;
        Replace(key);
        m_b2.Remove(key);
        m_t2.PushBack(key, std::move(block));
        return;
    }
    if (m_t1.order.size() + m_t2.order.size() >= m_capacity)
        Replace(key);
    m_t1.PushBack(key, std::move(block));
    while (m_b1.order.size() > m_capacity)
        m_b1.PopFront();
    while (m_b2.order.size() > m_capacity)
        m_b2.PopFront();
}

void FileBufferIndex::RemoveFile(uint64_t file) {
    for (KeyList* list : {&m_t1, &m_t2, &m_b1, &m_b2})
        list->RemoveFile(file);
}

FileBufferIndex::List FileBufferIndex::Where(const FileBufferKey& key) const {
    if (m_t1.Contains(key))
        return List::T1;
    if (m_t2.Contains(key))
        return List::T2;
    if (m_b1.Contains(key))
        return List::B1;
    if (m_b2.Contains(key))
        return List::B2;
    return List::None;
}

size_t FileBufferIndex::Size(List list) const {
    switch (list) {
        case List::T1:
            return m_t1.order.size();
        case List::T2:
            return m_t2.order.size();
        case List::B1:
            return m_b1.order.size();
        case List::B2:
            return m_b2.order.size();
        case List::None:
            break;
    }
    return 0;
}

namespace {

std::shared_ptr<FileBuffer> ReadPlainBlock(const BufferedFile& file, int64_t block) {
    const FileSection& section = file.Section();
    auto buffer = std::make_shared<FileBuffer>();
    buffer->start = block * FileBufferCache::BlockSize;
    if (buffer->start > file.DataLength())
        throw Result(Result::InvalidArgument);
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
    int64_t cipherSize = (size + 15) / 16 * 16;
    buffer->end = buffer->start + size;
    std::vector<uint8_t> raw(size_t(ChainBytes + cipherSize));
    size_t got = section.Descriptor().ReadAt(raw.data(), raw.size(), section.Start() + ChainBytes + buffer->start);
    if (got != raw.size())
        throw Result(Result::Corrupt);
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
    m_index->Put(key, block);
    return block;
}

void FileBufferCache::RemoveFile(uint64_t file) {
    std::lock_guard lock(m_mutex);
    m_index->RemoveFile(file);
}

} // namespace ZandrivelCore
