#include "mapdata/routes/RouteRequest.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "support/TestAllocation.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Body(const RouteRequest& request) {
    MemoryOutputStream stream;
    request.Write(stream);
    return stream.Bytes();
}

Bytes ProfileText(const RouteProfile& profile) {
    MemoryOutputStream stream;
    EXPECT_EQ(WriteRouteProfileXml(profile, stream), Result::Success);
    return stream.Bytes();
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The varint of the length, then the text.
Bytes LengthAndText(const Bytes& text) {
    MemoryOutputStream length;
    length.WriteVarUint(text.size());
    return Concat({length.Bytes(), text});
}

} // namespace

TEST(RouteRequest, DefaultRequestBody) {
    const RouteRequest request;
    const Bytes expected =
        Concat({{2, 0}, LengthAndText(ProfileText(RouteProfile(RouteProfileType::Car))), {0, 0, 22}});
    EXPECT_EQ(Body(request), expected) << "options 22: start fixed, end fixed, keep arrival direction";
}

TEST(RouteRequest, BodyOfPointsAndOptions) {
    RouteRequest request;
    request.ProfileIndex = -1;
    request.Profile = RouteProfile(RouteProfileType::Walk);
    RoutePoint first;
    first.Position = Point(3, -2);
    first.Heading = 90;
    first.HeadingVector = Point(0, 1024);
    RoutePoint second;
    second.MatchParam.MaxRoadDistance = 100;
    request.Points = {first, second};
    request.Iterations = 300;
    request.BestOrder = true;
    request.StartFixed = false;
    request.RouterOption = true;
    request.KeepArrivalDirection = false;
    const Bytes expected = Concat({
        {2, 1}, // version, profile index -1 zigzagged
        LengthAndText(ProfileText(RouteProfile(RouteProfileType::Walk))),
        {2},                               // points
        {6, 3},                            // position 3, -2 zigzagged
        {0x40, 0x56, 0x80, 0, 0, 0, 0, 0}, // heading 90
        {0, 0x80, 0x10},                   // heading vector 0, 1024 zigzagged
        {0},                               // no match parameters
        {0, 0},                            // position
        {0, 0, 0, 0, 0, 0, 0, 0},          // heading
        {0, 0},                            // heading vector
        {1},                               // match parameters follow
        {0, 0, 0, 0, 0, 0, 0, 0},          // location accuracy
        {0, 0, 0, 0, 0, 0, 0, 0},          // heading accuracy
        {0x40, 0x59, 0, 0, 0, 0, 0, 0},    // maximum road distance 100
        {0xAC, 0x02},                      // iterations 300
        {13},                              // best order, end fixed, router option
    });
    EXPECT_EQ(Body(request), expected);
}

TEST(RouteRequest, AnyMatchParameterWritesAllThree) {
    struct TCase {
        const char* name;
        LocationMatchParam match;
    };
    const TCase cases[] = {
        {"location accuracy", {8, 0, 0}},
        {"heading accuracy", {0, 22.5, 0}},
        {"negative distance", {0, 0, -1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RouteRequest request;
        request.Points.resize(1);
        request.Points[0].MatchParam = c.match;
        const Bytes body = Body(request);
        MemoryInputStream stream(body.data(), body.size());
        stream.ReadVarUint64();
        stream.ReadVarInt64();
        stream.Skip(int64_t(stream.ReadVarUint64()));
        EXPECT_EQ(stream.ReadVarUint64(), 1u);
        stream.Skip(2 + 8 + 2);
        EXPECT_EQ(stream.ReadVarUint64(), 1u);
        EXPECT_EQ(stream.ReadDoubleBigEndian(), c.match.LocationAccuracy);
        EXPECT_EQ(stream.ReadDoubleBigEndian(), c.match.HeadingAccuracy);
        EXPECT_EQ(stream.ReadDoubleBigEndian(), c.match.MaxRoadDistance);
        EXPECT_EQ(stream.ReadVarUint64(), 0u);
        EXPECT_EQ(stream.ReadVarUint64(), 22u);
        EXPECT_EQ(stream.BytesLeft(), 0u);
    }
}

// The profile text is built in memory before anything is sent, and building
// it can fail only by running out of memory. The writer's code used to be
// ignored and the part it had written sent as the whole profile; now the code
// is thrown and nothing is sent. Every allocation in turn is made to fail.
TEST(RouteRequest, ProfileWriterFailureIsThrownAndNothingSent) {
    RouteRequest request;
    request.Profile = RouteProfile(RouteProfileType::Hike);
    request.Points.resize(3);
    const Bytes whole = Body(request);
    bool failedInsideProfile = false;
    for (int64_t allowed = 0;; ++allowed) {
        SCOPED_TRACE(allowed);
        MemoryOutputStream stream;
        uint32_t code;
        bool failed;
        {
            TFailingAllocation failing(allowed);
            code = ResultOf([&] { request.Write(stream); });
            failed = failing.Failed();
        }
        if (!failed) {
            EXPECT_EQ(code, Result::Success);
            EXPECT_EQ(stream.Bytes(), whole);
            break;
        }
        EXPECT_EQ(code, Result::NoMemory);
        if (stream.Bytes().empty()) {
            failedInsideProfile = true;
            continue;
        }
        // The target itself ran out: what it holds is the start of the whole body.
        ASSERT_LE(stream.Bytes().size(), whole.size());
        EXPECT_EQ(stream.Bytes(), Bytes(whole.begin(), whole.begin() + int64_t(stream.Bytes().size())));
    }
    EXPECT_TRUE(failedInsideProfile);
}
