// Querying ZRM1 map files: the bytes are the file, read from memory. A file
// that opens is read whole at two scales in both forms, its objects loaded by
// identifier (also one byte into their records) and their first contours read
// alone, searched through its text index and without it, and searched for an
// address through its two text indexes; every failure must be a Result of its
// own, every object handed out sound, and a first contour read alone the one
// of the object loaded whole.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;
// Enough loads by identifier to reach every record of a small map.
constexpr size_t KLoadsById = 64;

void CheckObject(const MapObject& object) {
    for (size_t c = 0; c < object.ContourCount(); ++c) {
        const ContourView contour = object.Contour(c);
        int64_t sum = 0;
        for (size_t i = 0; i < contour.PointCount(); ++i)
            sum += contour.At(i).x;
        Fuzz::Keep(uint64_t(sum));
    }
    const Text label = object.Label();
    Fuzz::Require(label.Length() <= object.StringAttributes().Length(), "the label is part of the attributes");
}

void Check(uint32_t code) { Fuzz::RequireOwnResult(code, "a damaged file gives a Result of its own"); }

// The points-only read skips the attributes, so it may succeed where the
// whole load fails on them, but not the other way round; and they agree.
void CheckFirstContour(CType1MapDataBase& db, uint64_t identifier) {
    MapObjectPointer object;
    const uint32_t whole = ResultOf([&] { object = db.LoadObjectById(identifier); });
    Check(whole);
    Contour contour;
    bool hasContour = false;
    const uint32_t alone = ResultOf([&] { hasContour = db.LoadFirstContourById(identifier, contour); });
    Check(alone);
    if (whole != 0)
        return;
    Fuzz::Require(alone == 0, "a record that loads whole gives its first contour alone");
    Fuzz::Require(hasContour == (object->ContourCount() != 0), "the contour read alone exists as the object's");
    if (!hasContour)
        return;
    const ContourView first = object->Contour(0);
    bool same = first.PointCount() == contour.Points().size() && first.IsClosed() == contour.IsClosed();
    for (size_t i = 0; same && i < first.PointCount(); ++i)
        same = first.At(i) == contour.Points()[i];
    Fuzz::Require(same, "the contour read alone is the object's first");
}

void Query(CType1MapDataBase& db) {
    std::vector<uint64_t> identifiers;
    for (int32_t scale : {0, 40 * 6000}) {
        for (bool stack : {false, true}) {
            std::vector<TLayerRequest> requests(1);
            requests[0].layerName = String("*");
            requests[0].scaleDenominator = scale;
            auto arena = stack ? std::make_shared<StackAllocatorBase>() : nullptr;
            Check(ResultOf([&] {
                db.LoadObjects(
                    [&](MapObjectPointer object) {
                        CheckObject(*object);
                        if (identifiers.size() < KLoadsById)
                            identifiers.push_back(object->Identifier());
                        return true;
                    },
                    requests, nullptr, arena);
            }));
        }
    }
    for (uint64_t identifier : identifiers) {
        Check(ResultOf([&] {
            MapObjectPointer object = db.LoadObjectById(identifier);
            Fuzz::Require(object->Identifier() == identifier, "an object comes by its identifier");
            CheckObject(*object);
        }));
        for (uint64_t at : {identifier, identifier + 1})
            CheckFirstContour(db, at);
    }
    const std::unique_ptr<CMapDataBase> reading = db.Clone(CloneMode::Share);
    for (uint16_t flags :
         {uint16_t(StringMatchFlags::Prefix | StringMatchFlags::FoldCase), uint16_t(StringMatchFlags::Fuzzy)}) {
        TFindRequest request;
        request.text = String("sto");
        request.flags = StringMatchFlags(flags);
        for (CMapDataBase* base : {static_cast<CMapDataBase*>(&db), reading.get()}) {
            Check(ResultOf([&] {
                base->Find(
                    [](MapObjectPointer object) {
                        CheckObject(*object);
                        return true;
                    },
                    request, std::nullopt);
            }));
        }
        // Street, locality, postcode and building: of the other seeds, and of the address seed.
        const char* const addresses[][4] = {{"sto", "sto", "sto", ""}, {"kungsgatan", "göteborg", "411 01", "1"}};
        for (const auto& texts : addresses) {
            AddressFindParam address;
            address.street = String(texts[0]);
            address.locality = String(texts[1]);
            address.postcode = String(texts[2]);
            address.building = String(texts[3]);
            address.flags = StringMatchFlags(flags);
            Check(ResultOf([&] {
                db.FindAddress(
                    [](MapObjectPointer object) {
                        CheckObject(*object);
                        return true;
                    },
                    address, nullptr);
            }));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    std::unique_ptr<CType1MapDataBase> db;
    const uint32_t code =
        ResultOf([&] { db = std::make_unique<CType1MapDataBase>(std::make_unique<MemoryInputStream>(data, size)); });
    Check(code);
    if (code == 0)
        Query(*db);
    return 0;
}
