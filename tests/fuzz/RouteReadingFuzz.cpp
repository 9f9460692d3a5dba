// Route texts read by the navigator over the synthetic town, whose road graph
// the ZRM1 writer stores in router tables: the input is UTF-8, a GPX or route
// XML document (after any byte-order mark and blanks) or a name. A GPX route
// or track is routed and refined against the town's roads, at most eight
// passes; route XML is read as it is. Names are never opened: a text that
// would be read as a file is skipped, while blank texts and ":N" must be
// refused without touching a file. Every failure is a Result of its own, and
// a route read from GPX is one leg.

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouterFactory.h"
#include "routers/navigator/Navigator.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 16 * 1024;

// One navigator for the whole run: its router, made at the first route, stays.
CNavigator& TownNavigator() {
    static const Testing::Bytes bytes = Testing::WriteZrm1WithRoadGraph(Testing::Zrm1TownSpec()).bytes;
    static const std::unique_ptr<CNavigator> navigator = [] {
        uint32_t code = 1;
        std::shared_ptr<FrameworkEngine> engine = FrameworkEngine::New(String(), code);
        Fuzz::Require(code == Result::Success, "the engine starts");
        auto dataSet = std::make_shared<FrameworkMapDataSet>(engine, Testing::OpenZrm1(bytes));
        auto map = std::make_shared<CMap>(dataSet, 64, 64);
        auto routingMap = std::make_shared<CMap>(dataSet->Copy(CloneMode::Share), 64, 64);
        return std::make_unique<CNavigator>(map, routingMap, RouterType::Default, MakeRouter);
    }();
    return *navigator;
}

// The text is read from memory or refused without opening anything.
bool OpensNoFile(const String& text) {
    size_t first = 0;
    while (first < text.Length() && (text[first] == u'\uFEFF' || text[first] == u' ' || text[first] == u'\t' ||
                                     text[first] == u'\n' || text[first] == u'\r'))
        ++first;
    if (first == text.Length() || text[first] == u'<')
        return true;
    return text.Length() >= 2 && text[0] == u':' && text[1] < 0x80 && std::isdigit(int(text[1]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const String text(std::string(reinterpret_cast<const char*>(data), size));
    if (!OpensNoFile(text))
        return 0;
    std::unique_ptr<Route> route;
    const uint32_t code =
        ResultOf([&] { route = TownNavigator().ReadRoute(RouteProfile(RouteProfileType::Car), text); });
    Fuzz::Require(code != Result::General, "a text gives a Result of its own");
    if (code != Result::Success)
        return 0;
    Fuzz::Require(route != nullptr, "a route read is there");
    // A text naming only the GPX root, not the route XML one, was read as GPX.
    const std::string utf8 = text.ToUtf8();
    if (utf8.find("<gpx") == std::string::npos || utf8.find("ZandrivelRoute") != std::string::npos)
        return 0;
    for (const auto& segment : route->Segments)
        Fuzz::Require(segment->Section == 0, "a route read from GPX is one leg");
    return 0;
}
