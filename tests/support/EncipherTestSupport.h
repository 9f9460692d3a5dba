#pragma once

#include "support/FileTestSupport.h"

#include <cstring>
#include <string>

#include <nettle/cbc.h>
#include <nettle/twofish.h>

namespace ZandrivelCore::Testing {

// The two header forms of enciphered files: a 32-bit length followed by the
// word 16, or a 64-bit length.
enum class HeaderForm {
    Short,
    Long
};

// An enciphered file made by an independent Twofish (nettle's): header, then
// the data in one CBC chain, the last block padded with random bytes.
inline Bytes Encipher(const Bytes& plain, const std::string& key, HeaderForm form, unsigned seed) {
    Bytes file;
    const char* magic = form == HeaderForm::Short ? "ZrCiTwof" : "ZRCITwof";
    file.insert(file.end(), magic, magic + 8);
    uint64_t length = plain.size();
    if (form == HeaderForm::Short) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(uint8_t(length >> shift));
        file.insert(file.end(), {0, 0, 0, 16});
    } else {
        for (int shift = 56; shift >= 0; shift -= 8)
            file.push_back(uint8_t(length >> shift));
    }
    Bytes iv = RandomBytes(16, seed);
    file.insert(file.end(), iv.begin(), iv.end());

    Bytes padded = plain;
    Bytes padding = RandomBytes((16 - plain.size() % 16) % 16, seed + 1);
    padded.insert(padded.end(), padding.begin(), padding.end());
    uint8_t nettleKey[32] = {};
    std::memcpy(nettleKey, key.data(), key.size());
    size_t keyLength = key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32;
    twofish_ctx context;
    twofish_set_key(&context, keyLength, nettleKey);
    Bytes cipher(padded.size());
    cbc_encrypt(&context, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), 16, iv.data(), padded.size(),
                cipher.data(), padded.data());
    file.insert(file.end(), cipher.begin(), cipher.end());
    return file;
}

} // namespace ZandrivelCore::Testing
