// Route-profile XML: what reads must write and read back.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RouteProfileCompare.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteProfileXml.h"

#include <cstddef>
#include <cstdint>

using namespace ZandrivelCore;

namespace {

// Reads the input as a route profile; one that is accepted is written to memory, read again and
// compared with the first. An input that is refused must leave the caller's profile as it was
// constructed.
constexpr size_t KMaxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    RouteProfile profile(RouteProfileType::Ski);
    MemoryInputStream stream(data, size);
    const uint32_t code = ReadRouteProfileFromStream(profile, stream);
    if (code != Result::Success) {
        Fuzz::Require(profile == RouteProfile(RouteProfileType::Ski), "a failed read leaves the profile");
        return 0;
    }
    MemoryOutputStream written;
    Fuzz::Require(WriteRouteProfileXml(profile, written) == Result::Success, "a profile read can be written");
    MemoryInputStream again(written.Bytes().data(), written.Bytes().size());
    RouteProfile reread;
    Fuzz::Require(ResultOf([&] { reread = ReadRouteProfile(again); }) == Result::Success,
                  "written profile XML reads back");
    // The order of the arguments matters: the override bits the writer leaves out are masked on
    // the second profile only, so the one first read goes there.
    Fuzz::RequireSameWrittenProfile(reread, profile);
    return 0;
}
