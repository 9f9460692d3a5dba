/*
 * Pins the shared layer names and texts, the splitting of the engine version, and the holder that
 * keeps one object for the process. The texts are compared through pointers to the constants
 * themselves. The holder test follows one object from its making by racing threads through
 * replacement to the holder's destruction, counting live objects on the way.
 */
#include "foundation/core/SharedConstants.h"

#include "foundation/core/ProcessHolder.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TEST(SharedConstants, Texts) {
    const std::pair<const MString*, const char*> cases[] = {
        {&RouteLayerName, "route"},
        {&RouteStartLayerName, "route/start"},
        {&RouteEndLayerName, "route/end"},
        {&RouteWaypointLayerName, "route/waypoint"},
        {&RouteChoiceLayerName, "route/choice"},
        {&RouteVectorLayerName, "route/vector"},
        {&LegendScaleText, "{scale}"},
        {&EditLayerName, "edit"},
        {&EmptyText, ""},
        {&TerrainHeightFeetLayerPrefix, "terrain-height-feet/"},
        {&TerrainHeightMetresLayerPrefix, "terrain-height-metres/"},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text->Equals(expected));
    }
    // Whole texts are compared: a longer name that starts with it is another layer.
    EXPECT_TRUE(String(u"route/vector").Equals(RouteVectorLayerName));
    EXPECT_FALSE(String(u"route/vector/2").Equals(RouteVectorLayerName));
}

TEST(SharedConstants, EngineVersion) {
    EXPECT_EQ(EngineVersionText(), "9.6");
    EXPECT_EQ(EngineBuildText(), "94");
    struct Case {
        const char* text;
        const char* release;
        const char* build;
    };
    // The text is split at hyphens: "9.6-94-z75a7v1o35" gives release "9.6" and build "94", and
    // the rest is left out. Without a hyphen the build stays empty.
    const Case cases[] = {{"9.6-94-z75a7v1o35", "9.6", "94"}, {"10.1", "10.1", ""}, {"1-2", "1", "2"}, {"", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EngineVersion version = ParseEngineVersion(c.text);
        EXPECT_EQ(version.release, c.release);
        EXPECT_EQ(version.build, c.build);
    }
}

// Counts its live instances in a counter owned by the test; the counter is atomic because
// instances may be made on several threads.
struct Counted {
    explicit Counted(std::atomic<int>& alive) : alive(alive) { ++alive; }
    ~Counted() { --alive; }
    std::atomic<int>& alive;
};

TEST(ProcessHolder, MakesOnceAndDeletesWhatItHeld) {
    std::atomic<int> alive = 0;
    std::atomic<int> made = 0;
    {
        TProcessHolder holder;
        std::vector<std::thread> threads;
        std::vector<Counted*> seen(8);
        for (size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value because the loop goes on changing it; each thread
            // writes only its own slot, so the vector needs no lock.
            threads.emplace_back([&, i] {
                seen[i] = &holder.GetOrCreate<Counted>([&] {
                    ++made;
                    return std::make_unique<Counted>(alive);
                });
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(made, 1);
        for (Counted* c : seen)
            EXPECT_EQ(c, seen[0]);

        // From here on the pointers in seen dangle and must not be followed.
        holder.Replace(std::make_unique<Counted>(alive)); // the first is deleted
        EXPECT_EQ(alive, 1);
        try {
            holder.GetOrCreate<int>([] { return std::make_unique<int>(1); });
            ADD_FAILURE() << "a holder of another type must refuse";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), Result::InvalidArgument);
        }
    }
    EXPECT_EQ(alive, 0); // the holder's destructor deleted the last one
}

} // namespace
} // namespace ZandrivelCore
