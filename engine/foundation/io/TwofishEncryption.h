#pragma once

#include "foundation/io/Encryption.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

// The Twofish block cipher (128-bit blocks; keys of 8 to 32 bytes, zero-padded
// to 128, 192 or 256 bits), in the fully keyed table form: a round is table
// look-ups only, at the price of a large object.
class CTwofishEncryption final : public Encryption {
public:
    // Builds the fixed tables and checks them against the published test data;
    // a failing check is a broken build and ends the process.
    CTwofishEncryption();

    // Result::KeyTooShort below 8 bytes, Result::InvalidArgument above 32.
    void SetKey(const uint8_t* key, size_t count) override;
    void EncryptBlock(const uint8_t* input, uint8_t* output) const override;
    void DecryptBlock(const uint8_t* input, uint8_t* output) const override;

private:
    // Any key of 0 to 32 bytes, padded with zeros to the next Twofish key size.
    void Schedule(const uint8_t* key, size_t count) noexcept;
    void BuildTables() noexcept;
    uint32_t H(uint32_t x, const uint32_t* list, int words) const noexcept;
    uint32_t G(uint32_t x) const noexcept {
        return m_sbox[0][x & 0xFF] ^ m_sbox[1][(x >> 8) & 0xFF] ^ m_sbox[2][(x >> 16) & 0xFF] ^ m_sbox[3][x >> 24];
    }
    bool SelfTest() noexcept;

    uint8_t m_q[2][256];
    uint32_t m_mds[4][256];
    uint32_t m_sbox[4][256] = {};
    uint32_t m_subkeys[40] = {};
};

} // namespace ZandrivelCore
