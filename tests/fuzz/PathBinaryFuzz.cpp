// The binary path encoding: what reads must write and read back the same,
// unless two consecutive points lie further apart than a 32-bit difference
// holds (the 32-bit sums of the reader wrap round): the writer refuses such a
// path as corrupt and writes nothing.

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

bool HasWideDifference(const Outline& outline) {
    for (const Contour& contour : outline.Contours()) {
        int64_t x = 0, y = 0;
        for (const OutlinePoint& point : contour.Points()) {
            const int64_t dx = point.x - x, dy = point.y - y;
            if (dx != int32_t(dx) || dy != int32_t(dy))
                return true;
            x = point.x;
            y = point.y;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Outline outline;
    MemoryInputStream stream(data, size);
    if (ResultOf([&] { outline = Outline::ReadBinary(stream); }) != 0)
        return 0;
    MemoryOutputStream written;
    const uint32_t writeCode = ResultOf([&] { outline.Serialize(written); });
    if (HasWideDifference(outline)) {
        Fuzz::Require(writeCode == Result::Corrupt && written.Bytes().empty(),
                      "a difference beyond 32 bits is refused as corrupt before anything is written");
        return 0;
    }
    Fuzz::Require(writeCode == 0, "a path read can be written");
    MemoryInputStream again(written.Bytes().data(), written.Bytes().size());
    Outline reread;
    const uint32_t code = ResultOf([&] { reread = Outline::ReadBinary(again); });
    Fuzz::Require(code == 0, "a written path reads back");
    Fuzz::Require(Fuzz::SameNonEmptyContours(reread, outline), "a written path reads back the same");
    return 0;
}
