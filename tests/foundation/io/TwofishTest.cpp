/*
 * Checks CTwofishEncryption against published values and against nettle's implementation of the
 * same cipher. Single blocks go both ways after SetKey, chains of encipherments carry an early
 * error on into the last value, and CBC data enciphered by nettle is deciphered here. One cipher
 * object takes many keys in turn, so SetKey has to replace the previous key completely. The random
 * generators have fixed seeds, which makes a failure repeatable.
 */
#include "foundation/core/Result.h"
#include "foundation/io/TwofishEncryption.h"
#include "support/StreamTestSupport.h"

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nettle/cbc.h>
#include <nettle/twofish.h>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Block = std::array<uint8_t, 16>;

// Takes two digits for each byte, so "9F58" gives 9F and 58, and a single digit left at the end is
// ignored. Comparing i + 1 with the size avoids size() - 1, which would wrap around for an empty
// string.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The digits are upper case like those in the tables, because the results are compared as strings.
std::string ToHex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = 0; i < n; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// The published known-answer values of the Twofish test data.
TEST(Twofish, KnownAnswers) {
    // The number of digits sets the key size: 32, 48 and 64 digits are keys of 16, 24 and 32
    // bytes.
    const struct {
        const char* key;
        const char* plaintext;
        const char* ciphertext;
    } cases[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
         "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000",
         "37527BE0052334B89F0CFCCAE87CFA20"},
        {"9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419", "019F9809DE1711858FAAC3A3BA20FBC3"},
    };
    CTwofishEncryption cipher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<uint8_t> key = FromHex(c.key), plain = FromHex(c.plaintext);
        cipher.SetKey(key.data(), key.size());
        Block out, back;
        cipher.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(ToHex(out.data(), 16), c.ciphertext);
        cipher.DecryptBlock(out.data(), back.data());
        EXPECT_EQ(ToHex(back.data(), 16), c.plaintext);
    }
}

// 49 chained encipherments: each key is the previous plaintext followed by
// the previous key, each plaintext the previous ciphertext.
TEST(Twofish, PublishedChainValues) {
    const struct {
        size_t keyBytes;
        const char* last;
    } cases[] = {
        {16, "5D9D4EEFFA9151575524F115815A12E0"},
        {24, "E75449212BEEF9F4A390BD860A640941"},
        {32, "37FE26FF1CF66175F5DDF4C33B97A205"},
    };
    CTwofishEncryption cipher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyBytes);
        // The longest key of 32 bytes still fits after it has moved up by 16, hence 48. SetKey is
        // given only the first keyBytes of them.
        uint8_t key[48] = {}, plain[16] = {}, out[16] = {};
        for (int step = 0; step < 49; ++step) {
            cipher.SetKey(key, c.keyBytes);
            cipher.EncryptBlock(plain, out);
            // The order matters: the old key moves up first to make room for the plaintext, and
            // the plaintext is saved there before the ciphertext replaces it. The two key ranges
            // overlap, which memmove allows and memcpy does not. With 16-byte keys nothing of the
            // old key stays in use; with 24-byte keys its first 8 bytes do.
            std::memmove(key + 16, key, 32);
            std::memcpy(key, plain, 16);
            std::memcpy(plain, out, 16);
        }
        EXPECT_EQ(ToHex(out, 16), c.last);
    }
}

TEST(Twofish, KeyLengths) {
    CTwofishEncryption cipher;
    // One byte more than the longest key, so that the refused length of 33 still lies within the
    // array.
    uint8_t key[33] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ResultOf([&] { cipher.SetKey(key, 7); }), Result::KeyTooShort);
    EXPECT_EQ(ResultOf([&] { cipher.SetKey(key, 33); }), Result::InvalidArgument);
    // Every accepted length is the key padded with zeros to 16, 24 or 32 bytes,
    // which nettle takes as they are.
    std::mt19937 random(7);
    for (size_t length = 8; length <= 32; ++length) {
        SCOPED_TRACE(length);
        for (size_t i = 0; i < length; ++i)
            key[i] = uint8_t(random());
        uint8_t padded[32] = {};
        std::memcpy(padded, key, length);
        // Rounds up to the next full key size: 9 bytes are compared as 16, 17 as 24 and 25 as 32.
        size_t paddedLength = length <= 16 ? 16 : length <= 24 ? 24 : 32;
        twofish_ctx reference;
        twofish_set_key(&reference, paddedLength, padded);
        cipher.SetKey(key, length);
        Block plain, ours, theirs;
        for (auto& b : plain)
            b = uint8_t(random());
        cipher.EncryptBlock(plain.data(), ours.data());
        // nettle takes the destination before the source, the reverse of EncryptBlock.
        twofish_encrypt(&reference, 16, theirs.data(), plain.data());
        EXPECT_EQ(ours, theirs);
    }
}

TEST(Twofish, CbcDeciphersWhatNettleEnciphers) {
    std::mt19937 random(11);
    // 37 blocks of 16 bytes are 592 bytes. DecryptCbc counts its length in blocks, cbc_encrypt in
    // bytes.
    std::vector<uint8_t> plain(16 * 37), key(32), iv(16);
    for (auto* v : {&plain, &key, &iv})
        for (auto& b : *v)
            b = uint8_t(random());
    twofish_ctx reference;
    twofish_set_key(&reference, key.size(), key.data());
    std::vector<uint8_t> cipherText(plain.size());
    // cbc_encrypt overwrites the vector it is given with the last ciphertext block, so it gets a
    // copy and iv stays intact for deciphering.
    std::vector<uint8_t> chain = iv;
    // The cast is needed because nettle's general cipher type takes the context as a void pointer.
    cbc_encrypt(&reference, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), 16, chain.data(), cipherText.size(),
                cipherText.data(), plain.data());

    CTwofishEncryption cipher;
    cipher.SetKey(key.data(), key.size());
    std::vector<uint8_t> out(plain.size());
    cipher.DecryptCbc(cipherText.data(), out.data(), iv.data(), 37);
    EXPECT_EQ(out, plain);
    // CBC combines each deciphered block with the ciphertext block before it. When the output
    // overwrites the input, that block has to be kept before it is lost. The call also relies on
    // the first one having left iv unchanged.
    cipher.DecryptCbc(cipherText.data(), cipherText.data(), iv.data(), 37);
    EXPECT_EQ(cipherText, plain) << "in place";
}

} // namespace
} // namespace ZandrivelCore
