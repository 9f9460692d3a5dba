// The binary path encoding: what reads must write and read back the same.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PathCompare.h"
#include "geometry/shapes/Outline.h"

#include <cstddef>
#include <cstdint>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Outline outline;
    MemoryInputStream stream(data, size);
    if (ResultOf([&] { outline = Outline::ReadBinary(stream); }) != 0)
        return 0;
    MemoryOutputStream written;
    outline.Serialize(written);
    MemoryInputStream again(written.Bytes().data(), written.Bytes().size());
    Outline reread;
    Fuzz::Require(ResultOf([&] { reread = Outline::ReadBinary(again); }) == 0, "a written path reads back");
    Fuzz::Require(Fuzz::SameNonEmptyContours(reread, outline), "a written path reads back the same");
    return 0;
}
