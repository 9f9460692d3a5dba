// Every value reader of the stream base over the file kinds: the first byte
// gives the length of a program of reader steps (see TStreamProgram), the rest
// is the file. Each kind, and simple streams with buffers small enough to split
// every value, must read what a memory stream over the same bytes reads.

#include "foundation/io/FileBufferCache.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "fuzz/StreamProgram.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 16 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const Fuzz::TStreamProgramInput input(data, size);
    const auto& [steps, bytes, dataLength, expected] = input;

    const Fuzz::TTemporaryFile file(bytes, dataLength);
    const String name(file.Path());
    for (InputStreamKind kind : {InputStreamKind::BufferedPrivateCache, InputStreamKind::BufferedSharedCache,
                                 InputStreamKind::MemoryMapped, InputStreamKind::Simple}) {
        auto stream = InputStream::Open(kind, std::make_shared<FileBufferCache>(2), name, nullptr);
        Fuzz::Require(steps.Run(*stream) == expected, "every file kind reads what the memory stream reads");
    }
    for (size_t bufferSize : {size_t(1), size_t(5)}) {
        SimpleFileInputStream stream(file.Path(), bufferSize);
        Fuzz::Require(steps.Run(stream) == expected, "small buffers read what the memory stream reads");
    }
    return 0;
}
