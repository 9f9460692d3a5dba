/*
 * Undoes cipher-block chaining over whole blocks, leaving the single-block step to the concrete
 * cipher.
 */
#include "foundation/io/Encryption.h"

#include <cassert>
#include <cstring>

namespace ZandrivelCore {

void Encryption::DecryptCbc(const uint8_t* ciphertext, uint8_t* destination, const uint8_t* chainingValue,
                            size_t blockCount) const {
    assert(m_blockLength > 0 && m_blockLength <= MaximumBlockLength);
    const size_t n = size_t(m_blockLength);
    uint8_t chain[MaximumBlockLength];
    uint8_t saved[MaximumBlockLength];
    std::memcpy(chain, chainingValue, n);
    for (size_t block = 0; block < blockCount; ++block) {
        // The ciphertext is saved before deciphering because the destination may overwrite it, and
        // the next block is XORed with this block's ciphertext, not its plain text.
        std::memcpy(saved, ciphertext, n);
        DecryptBlock(ciphertext, destination);
        for (size_t i = 0; i < n; ++i)
            destination[i] ^= chain[i];
        std::memcpy(chain, saved, n);
        ciphertext += n;
        destination += n;
    }
}

} // namespace ZandrivelCore
