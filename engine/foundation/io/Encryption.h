#pragma once

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

// A block cipher.
class Encryption {
public:
    virtual ~Encryption() = default;
    Encryption(const Encryption&) = delete;
    Encryption& operator=(const Encryption&) = delete;

    // Prepares the cipher for a key of count bytes.
    virtual void SetKey(const uint8_t* key, size_t count) = 0;
    // Enciphers one block.
    virtual void EncryptBlock(const uint8_t* input, uint8_t* output) const = 0;
    // Deciphers one block.
    virtual void DecryptBlock(const uint8_t* input, uint8_t* output) const = 0;

    // The block length in bytes.
    int BlockLength() const noexcept { return m_blockLength; }
    // Deciphers blockCount blocks in cipher-block chaining from the chaining
    // value; the destination may be the ciphertext itself.
    void DecryptCbc(const uint8_t* ciphertext, uint8_t* destination, const uint8_t* chainingValue,
                    size_t blockCount) const;

    static constexpr int MaximumBlockLength = 32;

protected:
    explicit Encryption(int blockLength) noexcept : m_blockLength(blockLength) {}

    int m_blockLength;
};

} // namespace ZandrivelCore
