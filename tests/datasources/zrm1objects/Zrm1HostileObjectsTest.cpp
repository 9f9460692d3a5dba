// Damaged map files with objects and a text index: cut at every byte, and
// with every byte in turn set to 0xFF. Opening, reading every object at two
// scales in both forms, loading by identifier and finding through the index
// and without it give a Result or sound objects, never a crash or a hang.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1TextIndex.h"
#include "foundation/core/Result.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/MapObject.h"
#include "support/zrm1/Zrm1HostileMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Every point of every contour, so that a bad view shows under the sanitizers.
int64_t Touch(const MapObject& object) {
    int64_t sum = 0;
    for (size_t c = 0; c < object.ContourCount(); ++c) {
        const ContourView contour = object.Contour(c);
        for (size_t i = 0; i < contour.PointCount(); ++i)
            sum += contour.At(i).x;
    }
    sum += int64_t(object.StringAttributes().Length()) + int64_t(object.Label().Length());
    return sum;
}

MapObjectCallback Toucher(int64_t& sum, std::vector<uint64_t>* identifiers = nullptr) {
    return [&sum, identifiers](MapObjectPointer object) {
        sum += Touch(*object);
        if (identifiers)
            identifiers->push_back(object->Identifier());
        return true;
    };
}

// Runs every reading the data base offers; the first failure ends it.
void ReadEverything(CType1MapDataBase& db, int64_t& sum) {
    std::vector<uint64_t> identifiers;
    for (int32_t scale : {0, 40 * 6000}) {
        for (bool stack : {false, true}) {
            std::vector<TLayerRequest> requests(1);
            requests[0].layerName = String("*");
            requests[0].scaleDenominator = scale;
            auto arena = stack ? std::make_shared<StackAllocatorBase>() : nullptr;
            db.LoadObjects(Toucher(sum, &identifiers), requests, nullptr, arena);
        }
    }
    for (uint64_t identifier : identifiers)
        ResultOf([&] { sum += Touch(*db.LoadObjectById(identifier)); });
    const std::unique_ptr<CMapDataBase> reading = db.Clone(CloneMode::Share);
    for (const char* text : {"st", "storgatan", "kungsgatn", "o"}) {
        for (uint16_t flags : {uint16_t(StringMatchFlags::Prefix | StringMatchFlags::FoldCase),
                               uint16_t(StringMatchFlags::Fuzzy), uint16_t(StringMatchFlags::Loose)}) {
            TFindRequest request;
            request.text = String(text);
            request.flags = StringMatchFlags(flags);
            ResultOf([&] { db.Find(Toucher(sum), request, std::nullopt); });
            ResultOf([&] { reading->Find(Toucher(sum), request, std::nullopt); });
        }
    }
}

uint32_t OpenAndRead(const Testing::Bytes& bytes, int64_t& sum) {
    return ResultOf([&] {
        auto db = Testing::OpenZrm1(bytes);
        ReadEverything(*db, sum);
    });
}

bool KnownCode(uint32_t code) { return code != Result::General && code != Result::NoMemory; }

TEST(Zrm1HostileObjects, TheSoundFileReadsWhole) {
    const Testing::Zrm1File file = Testing::WriteZrm1(Testing::HostileZrm1Spec());
    int64_t sum = 0;
    EXPECT_EQ(OpenAndRead(file.bytes, sum), Result::Success);
    auto db = Testing::OpenZrm1(file.bytes);
    std::vector<int64_t> found;
    SearchTextIndexToVector(*db->TextIndex(), found, String("st"), StringMatchFlags::Prefix, nullptr, 0, nullptr);
    EXPECT_EQ(found.size(), 4u) << "three labels and a name";
}

TEST(Zrm1HostileObjects, EveryTruncation) {
    const Testing::Zrm1File file = Testing::WriteZrm1(Testing::HostileZrm1Spec());
    int64_t sum = 0;
    for (size_t length = 0; length < file.bytes.size(); ++length) {
        const uint32_t code = OpenAndRead(file.Prefix(length), sum);
        EXPECT_TRUE(KnownCode(code)) << length << ": " << ErrorMessage(code);
    }
}

TEST(Zrm1HostileObjects, EveryByteSetTo0xFF) {
    const Testing::Zrm1File file = Testing::WriteZrm1(Testing::HostileZrm1Spec());
    int64_t sum = 0;
    size_t opened = 0;
    for (size_t at = 0; at < file.bytes.size(); ++at) {
        Testing::Bytes bytes = file.bytes;
        bytes[at] = 0xFF;
        const uint32_t code = OpenAndRead(bytes, sum);
        EXPECT_TRUE(KnownCode(code)) << at << ": " << ErrorMessage(code);
        opened += code == Result::Success;
    }
    // Most damage lies in the objects and the index, which reading finds, or
    // changes what they say without making them unsound.
    EXPECT_GT(opened, file.bytes.size() / 4);
}

} // namespace
} // namespace ZandrivelCore
