// Enciphered files with sections: the first byte picks the cache; then come
// the section text after the name (up to a zero byte) and the file, which is
// opened with a fixed key. The header, the length it gives and the cipher
// blocks all come from the bytes.

#include "foundation/core/Result.h"
#include "foundation/io/FileBufferCache.h"
#include "fuzz/FuzzSupport.h"
#include "support/StreamTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;
// The key of the seed files.
const std::string KKey = "fuzzing key 2026";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    const std::string section = input.Line();
    const std::string bytes = input.Rest();

    const Fuzz::TTemporaryFile file(bytes);
    const std::string name = section.empty() ? file.Path() : file.Path() + "," + section;
    const auto kind = options & 1 ? InputStreamKind::BufferedSharedCache : InputStreamKind::BufferedPrivateCache;
    // A tiny cache, so that reading evicts and refetches deciphered blocks.
    auto cache = std::make_shared<FileBufferCache>(1 + (options >> 1 & 3));
    ResultOf([&] {
        auto stream = InputStream::Open(kind, cache, String(name), &KKey);
        const int64_t length = stream->Length();
        Fuzz::Require(length >= 0 && uint64_t(length) <= bytes.size(), "the data fits in the file");
        const Testing::Bytes all = Testing::ReadAll(*stream);
        Fuzz::Require(int64_t(all.size()) == length, "a stream reads as many bytes as its length");
        // Reading backwards block by block deciphers each block again.
        for (int64_t position = length; position > 0;) {
            position = position > 97 ? position - 97 : 0;
            stream->Seek(position);
            uint8_t byte = 0;
            stream->ReadBytes(&byte, 1);
            Fuzz::Require(byte == all[size_t(position)], "a block read again deciphers the same");
        }
        auto copy = stream->Copy();
        Fuzz::Require(Testing::ReadAll(*copy) == all, "a copy reads the same bytes");
    });
    return 0;
}
