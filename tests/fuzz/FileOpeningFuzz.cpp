// Opening files with sections, plain and enciphered. The first byte picks the
// stream kind and whether a key is given; then come the section text after the
// name (up to a zero byte), the key (up to a zero byte) and the file. A plain
// section must read exactly the bytes its name selects.

#include "foundation/core/Result.h"
#include "foundation/io/FileBufferCache.h"
#include "foundation/io/FileSection.h"
#include "fuzz/FuzzSupport.h"
#include "support/StreamTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

// The bytes a name selects in the file, or nothing when it names no valid section.
std::optional<Testing::Bytes> Selected(const std::string& name, const std::string& file) {
    const FileNameSpec spec(name.c_str());
    const int64_t size = int64_t(file.size());
    if (spec.offset < 0 || spec.offset > size || spec.length < 0)
        return std::nullopt;
    const int64_t length = spec.length == FileNameSpec::ToTheEnd ? size - spec.offset : spec.length;
    if (length > size - spec.offset)
        return std::nullopt;
    return Testing::Bytes(file.begin() + spec.offset, file.begin() + spec.offset + length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    const auto kind = InputStreamKind(1 + options % 4);
    const bool withKey = options & 4;
    const std::string section = input.Line();
    const std::string key = input.Line();
    const std::string bytes = input.Rest();

    const Fuzz::TTemporaryFile file(bytes);
    // Names reach the streams as UTF-16 text; bytes that are not UTF-8 come out
    // of the round trip changed, so the section is the one of the name as read.
    const String name(file.Path() + "," + section);
    auto cache = std::make_shared<FileBufferCache>(2);
    Testing::Bytes read;
    int64_t length = -1;
    const uint32_t code = ResultOf([&] {
        auto stream = InputStream::Open(kind, cache, name, withKey ? &key : nullptr);
        length = stream->Length();
        read = Testing::ReadAll(*stream);
        // A copy and a seek back read the same bytes again.
        auto copy = stream->Copy();
        Fuzz::Require(Testing::ReadAll(*copy) == read, "a copy reads the same bytes");
        stream->Seek(length / 2);
        const Testing::Bytes back = Testing::ReadAll(*stream);
        Fuzz::Require(back.size() == read.size() - size_t(length / 2), "a seek to the middle reads the rest");
    });
    if (code == 0)
        Fuzz::Require(int64_t(read.size()) == length, "a stream reads as many bytes as its length");
    if (!withKey) {
        const auto expected = Selected(name.ToUtf8(), bytes);
        Fuzz::Require(expected.has_value() == (code == 0), "exactly the valid sections open");
        if (expected)
            Fuzz::Require(read == *expected, "a section reads the bytes its name selects");
    }
    return 0;
}
