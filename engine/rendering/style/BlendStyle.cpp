#include "rendering/style/BlendStyle.h"

#include "graphics/paint/FindEntryWithToken.h"

namespace ZandrivelCore {

namespace {

// How far night label text moves from the night colour to white (of 256):
// far enough that the darkest day text still reads light.
constexpr int KNightTextWeight = 224;

bool SameColors(const BlendStyle& a, const BlendStyle& b) noexcept {
    return a.main.Word() == b.main.Word() && a.border.Word() == b.border.Word() && a.text.Word() == b.text.Word() &&
           a.textGlow.Word() == b.textGlow.Word() && a.icon.Word() == b.icon.Word();
}

BlendStyle Entry(const char* layers, Color main, Color border, Color text, Color textGlow, Color icon) {
    return BlendStyle{String(layers), main, border, text, textGlow, icon};
}

} // namespace

std::shared_ptr<const BlendStyleSet> MakeBlendStyleSet(const std::vector<BlendStyle>& list) {
    return std::make_shared<const BlendStyleSet>(list);
}

bool BlendStyleListsDiffer(const std::vector<BlendStyle>& a, const std::vector<BlendStyle>& b) {
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].layers.Equals(b[i].layers) || !SameColors(a[i], b[i]))
            return true;
    }
    return false;
}

const BlendStyle* FindBlendStyle(const std::vector<BlendStyle>& list, const MString& layerName) {
    for (const BlendStyle& entry : list) {
        if (HasLayerToken(entry.layers, layerName))
            return &entry;
    }
    return nullptr;
}

std::vector<BlendStyle> NightBlendStyles(Color night) {
    Color n = night;
    if (n.Alpha() == 0xFF)
        n = Color((n.Word() & 0x00FFFFFF) | 0xBF000000);
    Color w = night;
    w.BlendWeighted(Color(Color::OpaqueWhite), 128);
    Color h((w.Word() & 0x00FFFFFF) | (uint32_t(n.Alpha() / 2) << 24));
    // Labels on the darkened map read light on a dark halo: their text moves
    // most of the way to white and their glow towards the night colour, which
    // the land takes too. The legend keeps dark text, as its panel stays light.
    Color light = night;
    light.BlendWeighted(Color(Color::OpaqueWhite), KNightTextWeight);
    light = Color((light.Word() & 0x00FFFFFF) | (n.Word() & 0xFF000000));
    return {
        Entry("route/", 0, 0, 0, 0, 0),
        Entry("[legend]", h, h, n, h, w),
        Entry("road/ path/", h, h, light, n, w),
        Entry("*", n, n, light, n, w),
    };
}

std::vector<BlendStyle> MonochromeBlendStyles() {
    const Color lightGrey(String("lightgrey+white"));
    return {
        Entry("road/major", 0xFFAAAAAA, 0xFF000000, 0xFF000000, 0xFFFFFFFF, lightGrey),
        Entry("road/ path/ railway/ place/ [legend]", 0xFFAAAAAA, 0xFF000000, 0xFF000000, 0xFFFFFFFF, lightGrey),
        Entry("route/", 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000),
        Entry("waterway/", 0xFFAAAAAA, 0xFFAAAAAA, 0xFF000000, 0xFFFFFFFF, 0xFFAAAAAA),
        Entry("urban-area", lightGrey, 0, 0, 0, 0),
        Entry("outline/ land/minor", 0xFFFFFFFF, 0xFFAAAAAA, 0xFFAAAAAA, 0xFFFFFFFF, 0xFFAAAAAA),
        Entry("*", 0xFFAAAAAA, 0xFF555555, 0xFF555555, 0xFFFFFFFF, 0xFF555555),
    };
}

} // namespace ZandrivelCore
