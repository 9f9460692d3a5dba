// Path XML: what reads must write and read back the same.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PathCompare.h"
#include "geometry/encoding/OutlineHandler.h"
#include "geometry/shapes/Outline.h"

#include <cstddef>
#include <cstdint>

using namespace ZandrivelCore;

namespace {

// An input of exactly 65536 bytes still runs; one byte more is skipped unread.
constexpr size_t KMaxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Outline outline;
    MemoryInputStream stream(data, size);
    // Text that fails to read ends the run quietly; only an outline that was read must survive the
    // round trip.
    if (ResultOf([&] { outline = Outline::ReadXml(stream); }) != 0)
        return 0;
    MemoryOutputStream written;
    // Outside ResultOf, so a Result thrown while writing would escape and fail the run.
    OutlineHandler::WriteXml(written, outline);
    MemoryInputStream again(written.Bytes().data(), written.Bytes().size());
    Outline reread;
    Fuzz::Require(ResultOf([&] { reread = Outline::ReadXml(again); }) == 0, "written path XML reads back");
    // Contours without points are skipped on both sides, so two empty contours match none.
    Fuzz::Require(Fuzz::SameNonEmptyContours(reread, outline), "written path XML reads back the same");
    return 0;
}
