#include "rendering/style/BlendStyle.h"

#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// The night colour a new map starts with.
const Color KNightColor(String("ncsblue+0.75black"));

// The index of the entry that recolours the layer, -1 for none.
int EntryIndex(const std::vector<BlendStyle>& list, const char* layer) {
    const BlendStyle* found = FindBlendStyle(list, String(layer));
    return found ? int(found - list.data()) : -1;
}

std::vector<uint32_t> Words(const BlendStyle& entry) {
    return {entry.main.Word(), entry.border.Word(), entry.text.Word(), entry.textGlow.Word(), entry.icon.Word()};
}

// A layer whose default style has every colour the blend styles touch.
std::shared_ptr<CLayerStyle> ColouredLayer(const char* name) {
    auto layer = std::make_shared<CLayerStyle>();
    layer->name = String(name);
    TDrawingStyle& style = layer->styles[0].style;
    style.fill.color = Color(0xFF123456);
    style.border.color = Color(0xFF654321);
    style.line.fill.color = Color(0xFF123456);
    style.label.color = Color(0xFF102030);
    style.label.glowColor = Color(0xFF405060);
    style.label.triangleColor = Color(0xFF708090);
    style.label.extraLabel = std::make_shared<TLabelStyle>();
    style.label.extraLabel->color = Color(0xFF102030);
    style.iconColor = Color(0xFF777777);
    return layer;
}

Color Blended(uint32_t base, Color over) {
    Color color(base);
    if (over.Alpha() != 0)
        color.Blend(over);
    return color;
}

} // namespace

TEST(BlendStyles, NightTableFromTheNightColour) {
    for (uint32_t night : {KNightColor.Word(), 0x80112233u}) {
        SCOPED_TRACE(testing::Message() << std::hex << night);
        const std::vector<BlendStyle> entries = NightBlendStyles(Color(night));
        ASSERT_EQ(entries.size(), 4u);
        // An opaque night colour is made translucent; a translucent one is kept.
        const uint32_t n = (night >> 24) == 0xFF ? (night & 0xFFFFFF) | 0xBF000000 : night;
        const BlendStyle& road = entries[2];
        const uint32_t w = road.icon.Word();
        // w lies half way from the night colour to opaque white in every channel, alpha included.
        for (int shift : {0, 8, 16, 24}) {
            const int channel = int((night >> shift) & 0xFF);
            EXPECT_LE(std::abs(int((w >> shift) & 0xFF) - (channel + 255) / 2), 1) << "channel at bit " << shift;
        }
        const uint32_t h = (w & 0xFFFFFF) | ((n >> 25) << 24);
        // Label text: seven eighths of the way from the night colour to white, as translucent as n.
        const uint32_t light = road.text.Word();
        EXPECT_EQ(light >> 24, n >> 24);
        for (int shift : {0, 8, 16}) {
            const int channel = int((night >> shift) & 0xFF);
            EXPECT_LE(std::abs(int((light >> shift) & 0xFF) - (channel + (255 - channel) * 7 / 8)), 1)
                << "channel at bit " << shift;
        }
        EXPECT_EQ(entries[0].layers.ToUtf8(), "route/");
        EXPECT_EQ(Words(entries[0]), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
        EXPECT_EQ(entries[1].layers.ToUtf8(), "[legend]");
        EXPECT_EQ(Words(entries[1]), (std::vector<uint32_t>{h, h, n, h, w}));
        EXPECT_EQ(road.layers.ToUtf8(), "road/ path/");
        EXPECT_EQ(Words(road), (std::vector<uint32_t>{h, h, light, n, w}));
        EXPECT_EQ(entries[3].layers.ToUtf8(), "*");
        EXPECT_EQ(Words(entries[3]), (std::vector<uint32_t>{n, n, light, n, w}));
    }
    EXPECT_EQ(NightBlendStyles(KNightColor)[3].main.Alpha(), 0xBFu);
    EXPECT_EQ(NightBlendStyles(KNightColor)[2].main.Alpha(), 0x5Fu);
}

// Day labels are dark text in a white glow; by night the map is dark, and its
// labels must turn light on a dark halo to stay readable.
TEST(BlendStyles, NightLabelsAreLightOnADarkHalo) {
    const std::vector<BlendStyle> entries = NightBlendStyles(KNightColor);
    const auto brightness = [](Color c) { return int(c.Red()) + int(c.Green()) + int(c.Blue()); };
    for (const char* layer : {"road/minor", "path", "place/major", "waterway/major"}) {
        SCOPED_TRACE(layer);
        const BlendStyle* blend = FindBlendStyle(entries, String(layer));
        ASSERT_NE(blend, nullptr);
        for (uint32_t dayText : {0xFF353B41u, 0xFF1F2E3Du, 0xFF9E6E3Cu}) {
            Color text(dayText), glow(Color::OpaqueWhite);
            text.Blend(blend->text);
            glow.Blend(blend->textGlow);
            EXPECT_GT(brightness(text), 3 * 160) << std::hex << dayText;
            EXPECT_LT(brightness(glow), 3 * 100);
        }
    }
}

TEST(BlendStyles, MonochromeTable) {
    const uint32_t grey = Color(String("lightgrey+white")).Word();
    const struct {
        const char* layers;
        std::vector<uint32_t> colours;
    } expected[] = {
        {"road/major", {0xFFAAAAAA, 0xFF000000, 0xFF000000, 0xFFFFFFFF, grey}},
        {"road/ path/ railway/ place/ [legend]", {0xFFAAAAAA, 0xFF000000, 0xFF000000, 0xFFFFFFFF, grey}},
        {"route/", {0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000}},
        {"waterway/", {0xFFAAAAAA, 0xFFAAAAAA, 0xFF000000, 0xFFFFFFFF, 0xFFAAAAAA}},
        {"urban-area", {grey, 0, 0, 0, 0}},
        {"outline/ land/minor", {0xFFFFFFFF, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFFFFFFF, 0xFFAAAAAA}},
        {"*", {0xFFAAAAAA, 0xFF555555, 0xFF555555, 0xFFFFFFFF, 0xFF555555}},
    };
    const std::vector<BlendStyle> entries = MonochromeBlendStyles();
    ASSERT_EQ(entries.size(), std::size(expected));
    EXPECT_EQ(grey >> 24, 0xFFu);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].layers);
        EXPECT_EQ(entries[i].layers.ToUtf8(), expected[i].layers);
        EXPECT_EQ(Words(entries[i]), expected[i].colours);
    }
}

TEST(BlendStyles, FirstMatchingEntryApplies) {
    const std::vector<BlendStyle> night = NightBlendStyles(KNightColor);
    const std::vector<BlendStyle> mono = MonochromeBlendStyles();
    const struct {
        const std::vector<BlendStyle>* list;
        const char* layer;
        int entry;
    } cases[] = {
        {&night, "route", 0},     {&night, "route/start", 0}, {&night, "road/minor", 2}, {&night, "[legend]", 1},
        {&night, "routes", 3},    {&night, "building", 3},    {&mono, "road/major", 0},  {&mono, "road/minor", 1},
        {&mono, "place", 1},      {&mono, "place/major", 1},  {&mono, "route/end", 2},   {&mono, "waterway/river", 3},
        {&mono, "urban-area", 4}, {&mono, "urban-areas", 6},  {&mono, "land/minor", 5},  {&mono, "land/major", 6},
        {&mono, "outline", 5},    {&mono, "building", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.list == &night ? "night " : "monochrome ") << c.layer);
        EXPECT_EQ(EntryIndex(*c.list, c.layer), c.entry);
    }
    EXPECT_EQ(EntryIndex({}, "road"), -1) << "an empty set recolours nothing";
}

TEST(BlendStyles, NightRecoloursCompiledStylesButRoutes) {
    TStyleSheetContext context;
    context.SetScale(10000);
    CMapStyle style(context, nullptr);
    for (const char* name : {"route", "route/start", "road/minor", "building"})
        style.layers.push_back(ColouredLayer(name));
    const std::vector<BlendStyle> night = NightBlendStyles(KNightColor);
    style.ApplyBlendStyles(night);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const TDrawingStyle& route = style.layers[size_t(i)]->styles[0].style;
        EXPECT_EQ(route.fill.color.Word(), 0xFF123456u);
        EXPECT_EQ(route.label.color.Word(), 0xFF102030u);
        EXPECT_EQ(route.iconColor.Word(), 0u) << "the icon colour is replaced, 0 included";
    }
    for (auto [i, entry] : {std::pair{2, 2}, {3, 3}}) {
        SCOPED_TRACE(i);
        const TDrawingStyle& drawn = style.layers[size_t(i)]->styles[0].style;
        const BlendStyle& blend = night[size_t(entry)];
        EXPECT_EQ(drawn.fill.color.Word(), Blended(0xFF123456, blend.main).Word());
        EXPECT_EQ(drawn.line.fill.color.Word(), Blended(0xFF123456, blend.main).Word());
        EXPECT_EQ(drawn.border.color.Word(), Blended(0xFF654321, blend.border).Word());
        EXPECT_EQ(drawn.label.color.Word(), Blended(0xFF102030, blend.text).Word());
        EXPECT_EQ(drawn.label.extraLabel->color.Word(), Blended(0xFF102030, blend.text).Word());
        EXPECT_EQ(drawn.label.glowColor.Word(), Blended(0xFF405060, blend.textGlow).Word());
        EXPECT_EQ(drawn.label.triangleColor.Word(), Blended(0xFF708090, blend.border).Word());
        EXPECT_EQ(drawn.iconColor.Word(), blend.icon.Word());
    }
}

TEST(BlendStyles, MonochromeRecoloursWithOpaqueGreys) {
    TStyleSheetContext context;
    context.SetScale(10000);
    CMapStyle style(context, nullptr);
    style.layers.push_back(ColouredLayer("road/major"));
    style.layers.push_back(ColouredLayer("urban-area"));
    style.ApplyBlendStyles(MonochromeBlendStyles());
    const TDrawingStyle& road = style.layers[0]->styles[0].style;
    // Opaque blend colours cover the compiled ones.
    EXPECT_EQ(road.fill.color.Word(), 0xFFAAAAAAu);
    EXPECT_EQ(road.border.color.Word(), 0xFF000000u);
    EXPECT_EQ(road.label.color.Word(), 0xFF000000u);
    EXPECT_EQ(road.label.glowColor.Word(), 0xFFFFFFFFu);
    EXPECT_EQ(road.label.triangleColor.Word(), 0xFF000000u);
    EXPECT_EQ(road.iconColor.Word(), Color(String("lightgrey+white")).Word());
    const TDrawingStyle& urban = style.layers[1]->styles[0].style;
    EXPECT_EQ(urban.fill.color.Word(), Color(String("lightgrey+white")).Word());
    EXPECT_EQ(urban.border.color.Word(), 0xFF654321u) << "alpha 0 changes nothing";
    EXPECT_EQ(urban.label.color.Word(), 0xFF102030u);
    EXPECT_EQ(urban.iconColor.Word(), 0u);
}

TEST(BlendStyles, ListsDifferInCountLayersOrAnyColour) {
    const std::vector<BlendStyle> base = MonochromeBlendStyles();
    EXPECT_FALSE(BlendStyleListsDiffer(base, MonochromeBlendStyles()));
    EXPECT_FALSE(BlendStyleListsDiffer({}, {}));
    std::vector<BlendStyle> shorter = base;
    shorter.pop_back();
    EXPECT_TRUE(BlendStyleListsDiffer(base, shorter));
    const struct {
        const char* name;
        void (*change)(BlendStyle&);
    } changes[] = {
        {"layers", [](BlendStyle& e) { e.layers = String("road/"); }},
        {"main", [](BlendStyle& e) { e.main = Color(1); }},
        {"border", [](BlendStyle& e) { e.border = Color(1); }},
        {"text", [](BlendStyle& e) { e.text = Color(1); }},
        {"text glow", [](BlendStyle& e) { e.textGlow = Color(1); }},
        {"icon", [](BlendStyle& e) { e.icon = Color(1); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        std::vector<BlendStyle> changed = base;
        c.change(changed[3]);
        EXPECT_TRUE(BlendStyleListsDiffer(base, changed));
    }
}

TEST(BlendStyles, SetsHoldTheirOwnCopy) {
    std::vector<BlendStyle> list = NightBlendStyles(KNightColor);
    const std::shared_ptr<const BlendStyleSet> set = MakeBlendStyleSet(list);
    list[0].main = Color(0xFFFFFFFF);
    list.clear();
    ASSERT_EQ(set->size(), 4u);
    EXPECT_EQ((*set)[0].main.Word(), 0u);
    EXPECT_TRUE(MakeBlendStyleSet({})->empty());
}
