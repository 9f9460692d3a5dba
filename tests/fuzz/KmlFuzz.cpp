// KML documents read into a fresh in-memory data base in the UTM 32N
// projection of the sample map, as a KML file imported into the viewer's
// writable map is.
//
// Promises checked: any text ends in success or a Result of the reader's
// (malformed XML, an element out of place or a tuple beyond the map as the
// XML reader's errors, a placemark the data base refuses, the projection's
// own failure), never a crash or hang; every object read is a point, line or
// polygon with a point; what was read, before a failure too, can be written
// as KML, and that text reads again with nothing but a coordinate failing.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/exchange/Kml.h"
#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

MapDataBaseSpec Spec() {
    static const std::shared_ptr<const Projection> utm = MakeUtmProjection({32, true, 0});
    MapDataBaseSpec spec;
    spec.projection = utm;
    return spec;
}

bool IsXmlError(uint32_t code) { return code >= Result::XmlErrorBase && code <= Result::XmlErrorLast; }

// The XML reader's semantic error (number 0) at any line and column.
bool IsSemanticError(uint32_t code) { return code >= Result::XmlErrorBase && code < Result::Xml(1, 0, 0).Code(); }

bool IsProjectionFailure(uint32_t code) {
    return code == Result::ProjectionOverflow || code == Result::ProjectionError;
}

bool IsReaderFailure(uint32_t code) {
    return IsXmlError(code) || IsProjectionFailure(code) || code == Result::Unimplemented ||
           code == Result::InvalidArgument;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    CMemoryMapDataBase dataBase(Spec());
    MemoryInputStream stream(data, size);
    const uint32_t code = ResultOf([&] { ReadKml(dataBase, stream); });
    Fuzz::Require(code == Result::Success || IsReaderFailure(code), "a failure is one of the reader's");

    for (uint64_t id : dataBase.SharedData().Identifiers()) {
        const MapObjectPointer object = dataBase.LoadObjectById(id);
        Fuzz::Require(uint32_t(object->ObjectType()) <= uint32_t(MapObjectType::Polygon), "no array is read");
        Fuzz::Require(!object->IsEmpty(), "every object read has a point");
    }

    // Map units of far-off places need not convert back to degrees.
    MemoryOutputStream written;
    const uint32_t writeCode = ResultOf([&] { WriteKmlDocument(dataBase, written); });
    Fuzz::Require(writeCode == Result::Success || IsProjectionFailure(writeCode), "what was read can be written");
    if (writeCode != Result::Success)
        return 0;
    CMemoryMapDataBase again(Spec());
    MemoryInputStream writtenStream(written.Bytes().data(), written.Bytes().size());
    const uint32_t againCode = ResultOf([&] { ReadKml(again, writtenStream); });
    // Degrees converted back at the edge of the projection's range can land
    // just beyond the map: nothing but coordinates may fail. (The objects
    // need not come back one for one: each contour of a line is a placemark
    // of its own, and objects without a layer are not written.)
    Fuzz::Require(againCode == Result::Success || IsProjectionFailure(againCode) || IsSemanticError(againCode),
                  "a written document reads back");
    return 0;
}
