/*
 * Enciphers and deciphers 16-byte blocks with Twofish, using tables computed in memory. The
 * constructor builds the key-independent tables first, because the key schedule reads them, and
 * then runs the self-test through the same schedule and block code that callers use. SetKey turns
 * a key into 40 subkeys and four S-box tables, and the block methods only read those. A key must
 * therefore be set before the first block, and setting another replaces the whole schedule.
 */
#include "foundation/io/TwofishEncryption.h"

#include "foundation/core/Result.h"
#include "foundation/io/ByteOrder.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZandrivelCore {

namespace {

// The 4-bit tables t0..t3 that build the permutations q0 and q1.
constexpr uint8_t QTables[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}},
};

// Rows give output bytes and columns input bytes; BuildTables folds each column into a table of
// 32-bit words.
constexpr uint8_t Mds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
};
constexpr unsigned MdsPolynomial = 0x169;

constexpr uint8_t Rs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};
constexpr unsigned RsPolynomial = 0x14D;

// Which permutation each stage of h applies to byte i; stage 0 is the last one
// applied, stage 4 the first (used only with 256-bit keys).
constexpr int QOrder[5][4] = {
    {1, 0, 1, 0}, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 0}, {1, 0, 0, 1},
};

// Multiplies in the field of 256 elements by shift and XOR. The polynomial includes its bit 8, so
// the XOR clears the overflow bit and keeps x within a byte: 0x80 times 2 under 0x169 shifts to
// 0x100 and reduces to 0x69.
uint8_t Multiply(uint8_t a, uint8_t b, unsigned polynomial) noexcept {
    unsigned product = 0;
    unsigned x = a;
    for (; b; b >>= 1) {
        if (b & 1)
            product ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= polynomial;
    }
    return uint8_t(product);
}

uint8_t Byte(uint32_t word, int i) noexcept { return uint8_t(word >> (8 * i)); }

// The published known-answer and chained test data.
struct KnownAnswer {
    int keyBytes;
    // Bytes left out of an initialiser are zero. ChainEnds uses only the key size and the
    // ciphertext, which there is the result of a whole chain.
    uint8_t key[32];
    uint8_t ciphertext[16]; // of the all-zero block
};

constexpr KnownAnswer KnownAnswers[] = {
    {16, {}, {0x9F, 0x58, 0x9F, 0x5C, 0xF6, 0x12, 0x2C, 0x32, 0xB6, 0xBF, 0xEC, 0x2F, 0x2A, 0xE8, 0xC3, 0x5A}},
    {24,
     {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
      0x76, 0x54, 0x32, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77},
     {0xCF, 0xD1, 0xD2, 0xE5, 0xA9, 0xBE, 0x9C, 0xDF, 0x50, 0x1F, 0x13, 0xB8, 0x92, 0xBD, 0x22, 0x48}},
    {32,
     {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
      0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
     {0x37, 0x52, 0x7B, 0xE0, 0x05, 0x23, 0x34, 0xB8, 0x9F, 0x0C, 0xFC, 0xCA, 0xE8, 0x7C, 0xFA, 0x20}},
};

// Final ciphertexts of 49 chained encipherments from an all-zero key and block,
// where each step's key is the previous plaintext followed by the previous key.
constexpr KnownAnswer ChainEnds[] = {
    {16, {}, {0x5D, 0x9D, 0x4E, 0xEF, 0xFA, 0x91, 0x51, 0x57, 0x55, 0x24, 0xF1, 0x15, 0x81, 0x5A, 0x12, 0xE0}},
    {24, {}, {0xE7, 0x54, 0x49, 0x21, 0x2B, 0xEE, 0xF9, 0xF4, 0xA3, 0x90, 0xBD, 0x86, 0x0A, 0x64, 0x09, 0x41}},
    {32, {}, {0x37, 0xFE, 0x26, 0xFF, 0x1C, 0xF6, 0x61, 0x75, 0xF5, 0xDD, 0xF4, 0xC3, 0x3B, 0x97, 0xA2, 0x05}},
};

} // namespace

CTwofishEncryption::CTwofishEncryption() : Encryption(16) {
    BuildTables();
    if (!SelfTest()) {
        std::fputs("Twofish self-test failed: the engine is built wrongly\n", stderr);
        std::abort();
    }
    // The self-test leaves the schedule of its last test key behind; clearing it keeps that key
    // from staying in use.
    std::memset(m_sbox, 0, sizeof m_sbox);
    std::memset(m_subkeys, 0, sizeof m_subkeys);
}

void CTwofishEncryption::BuildTables() noexcept {
    for (int which = 0; which < 2; ++which) {
        const auto& t = QTables[which];
        for (unsigned x = 0; x < 256; ++x) {
            unsigned a = x >> 4, b = x & 15;
            // Mixes the two nibbles of x. The OR rotates b right by one within four bits, 8 * a
            // contributes only the lowest bit of a, and the mask drops what spills above bit 3.
            unsigned a1 = a ^ b, b1 = (a ^ ((b >> 1) | (b << 3)) ^ (8 * a)) & 15;
            unsigned a2 = t[0][a1], b2 = t[1][b1];
            unsigned a3 = a2 ^ b2, b3 = (a2 ^ ((b2 >> 1) | (b2 << 3)) ^ (8 * a2)) & 15;
            unsigned a4 = t[2][a3], b4 = t[3][b3];
            // The nibbles change places here: b4 becomes the high one. For which = 0 and x = 0 the
            // steps give a2 = 8, b2 = 14, a3 = 6, b3 = 15, a4 = 9 and b4 = 10, so the entry is
            // 0xA9.
            m_q[which][x] = uint8_t(16 * b4 + a4);
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (unsigned y = 0; y < 256; ++y) {
            // Packs matrix column i times y into one word, row j in byte j, so that a matrix
            // product becomes four look-ups joined by XOR. For i = 0 and y = 1 the word is
            // 0xEFEF5B01.
            uint32_t column = 0;
            for (int j = 0; j < 4; ++j)
                column |= uint32_t(Multiply(Mds[j][i], uint8_t(y), MdsPolynomial)) << (8 * j);
            m_mds[i][y] = column;
        }
    }
}

// Sends each byte of x through its own chain of permutations and key bytes, then joins the four
// through the matrix tables. The chain starts at stage words, so longer keys add stages in front,
// and list must hold that many words.
uint32_t CTwofishEncryption::H(uint32_t x, const uint32_t* list, int words) const noexcept {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t y = Byte(x, i);
        for (int stage = words; stage >= 1; --stage)
            y = m_q[QOrder[stage][i]][y] ^ Byte(list[stage - 1], i);
        result ^= m_mds[i][m_q[QOrder[0][i]][y]];
    }
    return result;
}

// Fills m_subkeys and m_sbox from the key. The count must not exceed 32, the size of the padded
// copy, and is not checked here. A 20-byte key gets four zero bytes and is scheduled as 24 bytes,
// giving three words per list.
void CTwofishEncryption::Schedule(const uint8_t* key, size_t count) noexcept {
    uint8_t padded[32] = {};
    std::memcpy(padded, key, count);
    const int words = count <= 16 ? 2 : count <= 24 ? 3 : 4;

    uint32_t even[4], odd[4], sboxKey[4];
    for (int i = 0; i < words; ++i) {
        even[i] = LittleEndian32(padded + 8 * i);
        odd[i] = LittleEndian32(padded + 8 * i + 4);
        uint32_t s = 0;
        for (int row = 0; row < 4; ++row) {
            uint8_t value = 0;
            for (int column = 0; column < 8; ++column)
                value ^= Multiply(Rs[row][column], padded[8 * i + column], RsPolynomial);
            s |= uint32_t(value) << (8 * row);
        }
        // The S-box key words are stored in reverse order: the first eight key bytes give the last
        // word.
        sboxKey[words - 1 - i] = s;
    }

    constexpr uint32_t Rho = 0x01010101;
    for (uint32_t i = 0; i < 20; ++i) {
        // The multiplication by Rho repeats the index in all four bytes: i = 3 gives 0x06060606
        // here and 0x07070707 for b. The largest index is 39, so no byte carries into the next.
        // The sums below wrap modulo 2^32, as the cipher requires.
        uint32_t a = H(2 * i * Rho, even, words);
        uint32_t b = std::rotl(H((2 * i + 1) * Rho, odd, words), 8);
        m_subkeys[2 * i] = a + b;
        m_subkeys[2 * i + 1] = std::rotl(a + 2 * b, 9);
    }

    // The fully keyed S-boxes: h with the S-box key, one table per input byte.
    for (int i = 0; i < 4; ++i) {
        for (unsigned x = 0; x < 256; ++x) {
            uint8_t y = uint8_t(x);
            // The same chain as in H, run ahead for every byte value, so that G(x) equals H(x,
            // sboxKey, words) without walking the stages in each round.
            for (int stage = words; stage >= 1; --stage)
                y = m_q[QOrder[stage][i]][y] ^ Byte(sboxKey[stage - 1], i);
            m_sbox[i][x] = m_mds[i][m_q[QOrder[0][i]][y]];
        }
    }
}

// Both checks come before Schedule, so a rejected key leaves the earlier schedule in force.
void CTwofishEncryption::SetKey(const uint8_t* key, size_t count) {
    if (count < 8)
        throw Result(Result::KeyTooShort);
    if (count > 32)
        throw Result(Result::InvalidArgument);
    Schedule(key, count);
}

// Subkeys 0 to 3 whiten the input, 4 to 7 the output, and 8 to 39 serve the sixteen rounds in
// pairs. The whole input is loaded before anything is stored, so input and output may be the same
// buffer.
void CTwofishEncryption::EncryptBlock(const uint8_t* input, uint8_t* output) const {
    uint32_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = LittleEndian32(input + 4 * i) ^ m_subkeys[i];
    for (int round = 0; round < 16; ++round) {
        uint32_t t0 = G(r[0]);
        uint32_t t1 = G(std::rotl(r[1], 8));
        uint32_t f0 = t0 + t1 + m_subkeys[2 * round + 8];
        uint32_t f1 = t0 + 2 * t1 + m_subkeys[2 * round + 9];
        uint32_t r2 = std::rotr(r[2] ^ f0, 1);
        uint32_t r3 = std::rotl(r[3], 1) ^ f1;
        r[2] = r[0];
        r[3] = r[1];
        r[0] = r2;
        r[1] = r3;
    }
    // The last round swaps the halves like the others; the index (i + 2) % 4 undoes that swap.
    for (int i = 0; i < 4; ++i)
        StoreLittleEndian32(output + 4 * i, r[(i + 2) % 4] ^ m_subkeys[i + 4]);
}

// Runs the rounds backwards with the same subkeys. The half that a round left unchanged now stands
// in r[2] and r[3], so G yields the same t0 and t1, and the rotations are applied in the opposite
// direction and order to take f0 and f1 out again.
void CTwofishEncryption::DecryptBlock(const uint8_t* input, uint8_t* output) const {
    uint32_t r[4];
    for (int i = 0; i < 4; ++i)
        r[(i + 2) % 4] = LittleEndian32(input + 4 * i) ^ m_subkeys[i + 4];
    for (int round = 15; round >= 0; --round) {
        uint32_t t0 = G(r[2]);
        uint32_t t1 = G(std::rotl(r[3], 8));
        uint32_t f0 = t0 + t1 + m_subkeys[2 * round + 8];
        uint32_t f1 = t0 + 2 * t1 + m_subkeys[2 * round + 9];
        uint32_t r2 = std::rotl(r[0], 1) ^ f0;
        uint32_t r3 = std::rotr(r[1] ^ f1, 1);
        r[0] = r[2];
        r[1] = r[3];
        r[2] = r2;
        r[3] = r3;
    }
    for (int i = 0; i < 4; ++i)
        StoreLittleEndian32(output + 4 * i, r[i] ^ m_subkeys[i]);
}

// Overwrites the current schedule with test keys, so it has to run before a caller's key is set.
bool CTwofishEncryption::SelfTest() noexcept {
    const uint8_t zero[16] = {};
    uint8_t block[16], back[16];
    for (const KnownAnswer& answer : KnownAnswers) {
        Schedule(answer.key, size_t(answer.keyBytes));
        // The second pass shows that using a schedule does not change it.
        for (int twice = 0; twice < 2; ++twice) {
            EncryptBlock(zero, block);
            DecryptBlock(block, back);
            if (std::memcmp(block, answer.ciphertext, 16) != 0 || std::memcmp(back, zero, 16) != 0)
                return false;
        }
    }
    for (const KnownAnswer& end : ChainEnds) {
        uint8_t key[32] = {}, plain[16] = {}, cipher[16];
        for (int step = 0; step < 49; ++step) {
            Schedule(key, size_t(end.keyBytes));
            EncryptBlock(plain, cipher);
            DecryptBlock(cipher, back);
            if (std::memcmp(back, plain, 16) != 0)
                return false;
            // The next key is joined in a separate buffer because it takes in part of the old one:
            // a 24-byte key becomes the 16 plaintext bytes and the first 8 old key bytes. This
            // must happen before plain is replaced by the ciphertext.
            uint8_t next[48];
            std::memcpy(next, plain, 16);
            std::memcpy(next + 16, key, 32);
            std::memcpy(key, next, size_t(end.keyBytes));
            std::memcpy(plain, cipher, 16);
        }
        if (std::memcmp(cipher, end.ciphertext, 16) != 0)
            return false;
    }
    // Shorter keys are the same keys padded with zeros.
    uint8_t key[32] = {};
    // The byte at index length is set only at the end of a pass, so everything from length onwards
    // is still zero and both schedules must agree. The bytes filled in begin 0x5A, 0x7F.
    for (size_t length = 0; length < 32; ++length) {
        Schedule(key, length);
        uint32_t subkeys[40], sbox0[256];
        std::memcpy(subkeys, m_subkeys, sizeof subkeys);
        std::memcpy(sbox0, m_sbox[3], sizeof sbox0);
        Schedule(key, length <= 16 ? 16 : length <= 24 ? 24 : 32);
        if (std::memcmp(subkeys, m_subkeys, sizeof subkeys) != 0 || std::memcmp(sbox0, m_sbox[3], sizeof sbox0) != 0)
            return false;
        key[length] = uint8_t(0x5A + 37 * length);
    }
    return true;
}

} // namespace ZandrivelCore
