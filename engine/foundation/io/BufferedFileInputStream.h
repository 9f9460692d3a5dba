#pragma once

#include "foundation/io/FileSection.h"
#include "foundation/io/InputStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZandrivelCore {

class Encryption;
class FileBufferCache;
struct FileBuffer;

// An open file read in blocks through a cache, plain or enciphered; shared by a
// buffered stream and its copies.
class BufferedFile {
public:
    // Opens the file section of the name (a new private cache when cache is
    // null). With a key the file is enciphered: the header is read and checked
    // (Result::IoError when it is shorter than 32 bytes, Result::Unimplemented for a wrong form,
    // Result::Corrupt when the file is shorter than its header says).
    BufferedFile(std::shared_ptr<FileBufferCache> cache, const std::string& name, const std::string* key,
                 FileNameForms forms = FileNameForms::PathsOnly);
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // The cache key of this file: unique for the process's lifetime.
    uint64_t Id() const noexcept { return m_id; }
    const FileSection& Section() const noexcept { return m_section; }
    // The length of the (plain) data.
    int64_t DataLength() const noexcept { return m_dataLength; }
    // The cipher, or null for a plain file.
    const Encryption* Cipher() const noexcept { return m_cipher.get(); }
    FileBufferCache& Cache() const noexcept { return *m_cache; }

private:
    void ReadHeader();

    uint64_t m_id;
    FileSection m_section;
    int64_t m_dataLength = 0;
    std::shared_ptr<FileBufferCache> m_cache;
    std::unique_ptr<Encryption> m_cipher;
};

// A stream over a file read in 64 KB blocks through a shared block cache;
// enciphered files are deciphered block by block as they enter the cache.
class BufferedFileInputStream final : public InputStream {
public:
    // Opens the named file (see BufferedFile) with the cache, or a private one.
    static std::unique_ptr<BufferedFileInputStream> New(std::shared_ptr<FileBufferCache> cache, const MString& name,
                                                        const std::string* key,
                                                        FileNameForms forms = FileNameForms::PathsOnly);
    BufferedFileInputStream(std::shared_ptr<FileBufferCache> cache, const std::string& name, const std::string* key,
                            FileNameForms forms = FileNameForms::PathsOnly);

    // From the position to the end of its block; empty at the end of the data.
    const uint8_t* ReadChunk(size_t& length) override;
    bool EndOfData() override { return m_position >= m_dataLength; }
    // Result::InvalidArgument below 0, Result::EndOfData beyond the data length.
    void SeekTo(int64_t position) override;
    int64_t StreamPosition() override { return m_position; }
    // A stream sharing the file and the current block, at position 0.
    std::unique_ptr<InputStream> Copy() override;
    int64_t Length() override { return m_dataLength; }
    std::string FileName() const override { return m_name; }

private:
    BufferedFileInputStream(std::shared_ptr<const BufferedFile> file, std::string name) noexcept;

    std::string m_name;
    std::shared_ptr<const BufferedFile> m_file;
    std::shared_ptr<const FileBuffer> m_block;
    int64_t m_position = 0;
    int64_t m_dataLength;
};

} // namespace ZandrivelCore
