// The pushpin dialog's list of pictograms against the icon font it draws them with.

#include "dialogs/PushPinGlyphs.h"

#include "graphics/text/FreeTypeAccessor.h"
#include "graphics/text/TypefaceStore.h"
#include "support/TextTestSupport.h"

#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

TEST(PushPinGlyphs, TheListIsExactlyWhatTheIconFontHolds) {
    CTypefaceStore store;
    store.AddAccessor(std::make_unique<CFreeTypeAccessor>());
    store.LoadTypeface(TextTest::InMemory(ZC_SOURCE_DIR "/resources/font/MapkeyIcons.ttf"));
    ASSERT_EQ(store.Resources().size(), 1u);
    CTypeface& typeface = *store.Resources().front()->Typefaces().front();

    std::vector<uint32_t> listed;
    for (const PushPinGlyph& glyph : KPushPinGlyphs)
        listed.push_back(glyph.code);
    // The whole private use area: a pictogram drawn but not offered is as wrong as one offered but not drawn.
    std::vector<uint32_t> inFont;
    for (uint32_t code = 0xE000; code <= 0xF8FF; code++) {
        if (typeface.HasGlyph(code))
            inFont.push_back(code);
    }
    EXPECT_EQ(listed, inFont) << "codes listed in rising order, each in the font";
}
