/*
 * Enciphers random data with the test support's cipher, puts it in a file and reads it back
 * through BufferedFileInputStream with the same key. The stream must give the plain bytes and the
 * plain length, whether read from front to back or block by block from the end. The other tests
 * damage the file or the key, shorten a file while it is open, or let several streams share one
 * descriptor and one cache.
 */
#include "foundation/core/Result.h"
#include "foundation/io/BufferedFileInputStream.h"
#include "foundation/io/FileBufferCache.h"
#include "support/EncipherTestSupport.h"
#include "support/FileTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::Encipher;
using Testing::HeaderForm;
using Testing::RandomBytes;

class EncipheredStreamTest : public Testing::FileTest {};

TEST_F(EncipheredStreamTest, ReadsBackWhatAnIndependentCipherWrote) {
    // The sizes sit around the 65536-byte block: 65536 fills one exactly, 65537 puts a single byte
    // into a second, and 200000 makes three whole blocks and one of 3392 bytes.
    const struct {
        size_t size;
        HeaderForm form;
        std::string key;
    } cases[] = {
        {100, HeaderForm::Short, "eight ch"},
        {65536, HeaderForm::Short, "a key of twenty bytes"},
        {65537, HeaderForm::Long, "a key that is thirty-two bytes.."},
        {200000, HeaderForm::Long, "another key"},
        {0, HeaderForm::Short, "empty data"},
    };
    auto cache = std::make_shared<FileBufferCache>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes plain = RandomBytes(c.size, unsigned(c.size));
        Bytes file = Encipher(plain, c.key, c.form, 9);
        // The ciphertext follows 32 other bytes and is padded to a multiple of 16: 100 bytes of
        // data give 32 + 112 = 144, and empty data gives just 32.
        EXPECT_EQ(file.size(), 32 + (c.size + 15) / 16 * 16);
        std::string path = Put("enciphered", file);
        BufferedFileInputStream stream(cache, path, &c.key);
        EXPECT_EQ(stream.Length(), int64_t(c.size));
        EXPECT_EQ(Testing::ReadAll(stream), plain);

        // Blocks in any order, each from a fresh file so nothing is cached.
        BufferedFileInputStream backwards(nullptr, path, &c.key);
        // The division can name a block past the data: 65536 / 65536 is 1, yet only block 0
        // exists, and empty data has none. The check on start skips those.
        for (int64_t block = int64_t(c.size) / 65536; block >= 0; --block) {
            int64_t start = block * 65536;
            if (start >= int64_t(c.size))
                continue;
            backwards.Seek(start);
            size_t count = std::min<size_t>(65536, c.size - size_t(start));
            Bytes got(count);
            ASSERT_EQ(backwards.ReadBytes(got.data(), count), count);
            EXPECT_EQ(got, Bytes(plain.begin() + start, plain.begin() + start + ptrdiff_t(count))) << block;
        }
    }
}

TEST_F(EncipheredStreamTest, BadHeadersAndKeys) {
    const std::string key = "sixteen byte key";
    Bytes good = Encipher(RandomBytes(100, 1), key, HeaderForm::Short, 2);
    Bytes wrongSixteen = good;
    wrongSixteen[15] = 0x11;
    Bytes wrongMagic = good;
    wrongMagic[0] = 'X';
    // 144 bytes become 128, which leaves 96 of ciphertext for 100 bytes of data.
    Bytes cutShort(good.begin(), good.end() - 16);
    Bytes header20(good.begin(), good.begin() + 20);
    const struct {
        const char* name;
        Bytes file;
        std::string key;
        uint32_t code;
    } cases[] = {
        {"good", good, key, Result::Success},
        {"short form without 16", wrongSixteen, key, Result::Unimplemented},
        {"unknown magic", wrongMagic, key, Result::Unimplemented},
        {"header cut short", header20, key, Result::IoError},
        {"ciphertext cut short", cutShort, key, Result::Corrupt},
        {"key of 7 bytes", good, "seven b", Result::KeyTooShort},
        {"key of 33 bytes", good, std::string(33, 'k'), Result::InvalidArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Put("file", c.file);
        // The stream is built and dropped inside the lambda, so the code has to come from the
        // constructor, not from a later read.
        EXPECT_EQ(ResultOf([&] { BufferedFileInputStream(nullptr, path, &c.key); }), c.code);
    }
    // A section of the file can hold the enciphered data too.
    Bytes framed = RandomBytes(7, 3);
    // The seven bytes in front move the header to offset 7, so it must be looked for at the start
    // of the section.
    framed.insert(framed.end(), good.begin(), good.end());
    std::string path = Put("framed", framed) + ",7";
    EXPECT_EQ(BufferedFileInputStream(nullptr, path, &key).Length(), 100);
}

// A file that shrinks after it was opened cannot supply its blocks whole.
TEST_F(EncipheredStreamTest, BlocksThatCannotBeReadWholeAreCorrupt) {
    const std::string key = "sixteen byte key";
    for (bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered);
        Bytes plain = RandomBytes(100000, 4);
        std::string path = Put("file", enciphered ? Encipher(plain, key, HeaderForm::Short, 5) : plain);
        BufferedFileInputStream stream(nullptr, path, enciphered ? &key : nullptr);
        // The first block still lies whole within 70000 bytes. The second needs 34464, of which
        // 4464 are left in the plain file and 4432 in the enciphered one, so Seek succeeds and the
        // read that needs the block fails.
        ASSERT_EQ(::truncate(path.c_str(), 70000), 0);
        EXPECT_EQ(stream.ReadByte(), plain[0]);
        stream.Seek(65536);
        EXPECT_EQ(ResultOf([&] { stream.ReadByte(); }), Result::Corrupt);
    }
}

// Blocks are keyed by the file object, so views of one descriptor (plain and
// enciphered, or two sections) never receive each other's blocks.
TEST_F(EncipheredStreamTest, ViewsOfOneDescriptorKeepTheirOwnBlocks) {
    const std::string key = "sixteen byte key";
    Bytes plain = RandomBytes(1000, 6);
    Bytes file = Encipher(plain, key, HeaderForm::Short, 7);
    std::string path = Put("file", file);
    int descriptor = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    auto cache = std::make_shared<FileBufferCache>();
    std::string name = ":" + std::to_string(descriptor);
    // The views hold 1040, 1000 and 540 bytes, so each has only a block 0. With keys made from the
    // descriptor and block number, the second view would be handed the first one's bytes.
    BufferedFileInputStream raw(cache, name, nullptr, FileNameForms::WithDescriptors);
    BufferedFileInputStream deciphered(cache, name, &key, FileNameForms::WithDescriptors);
    BufferedFileInputStream tail(cache, name + ",500", nullptr, FileNameForms::WithDescriptors);
    EXPECT_EQ(Testing::ReadAll(raw), file);
    EXPECT_EQ(Testing::ReadAll(deciphered), plain);
    EXPECT_EQ(Testing::ReadAll(tail), Bytes(file.begin() + 500, file.end()));
    ::close(descriptor);
}

} // namespace
} // namespace ZandrivelCore
