// Every value reader of the stream base over memory: the first byte gives the
// length of a program of reader steps (see TStreamProgram), the rest is the
// data. A memory stream and chunked streams that split the data differently
// must read the same values.

#include "fuzz/StreamProgram.h"
#include "support/StreamTestSupport.h"

#include <cstddef>
#include <cstdint>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 16 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const Fuzz::TStreamProgramInput input(data, size);
    const auto& [steps, bytes, dataLength, expected] = input;
    for (size_t chunkSize : {size_t(1), size_t(3), size_t(7)}) {
        Testing::ChunkedInputStream chunked(Testing::Bytes(bytes, bytes + dataLength), chunkSize);
        Fuzz::Require(steps.Run(chunked) == expected, "chunked streams read what the memory stream reads");
    }
    return 0;
}
