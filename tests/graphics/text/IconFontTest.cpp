// The icon font of the pushpin pictograms, read as the viewer reads it.

#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "graphics/text/TypefaceStore.h"
#include "support/TextTestSupport.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::TextTest;

namespace {

const char* const KIconFont = ZC_SOURCE_DIR "/resources/font/MapkeyIcons.ttf";
// The font holds the 24 pictograms U+E003 to U+E01A and nothing else there.
constexpr uint32_t KFirstPictogram = 0xE003;
constexpr uint32_t KLastPictogram = 0xE01A;
// The pushpin dialog draws each at this size with the pen this far down a square cell of this side.
constexpr double KCellSize = 32;
constexpr double KCellBaseline = 18;
constexpr int32_t KCellSide = 36;

} // namespace

TEST(IconFont, EveryPictogramHasItsOwnInkWithinTheDialogCell) {
    CTypefaceStore store;
    store.AddAccessor(std::make_unique<CFreeTypeAccessor>());
    store.LoadTypeface(InMemory(KIconFont));
    ASSERT_EQ(store.Resources().size(), 1u);
    const auto& typefaces = store.Resources().front()->Typefaces();
    ASSERT_EQ(typefaces.size(), 1u);
    const std::shared_ptr<CTypeface>& typeface = typefaces.front();
    EXPECT_EQ(typeface->Spec().name.ToUtf8(), "Mapkey Icons Regular");
    EXPECT_FALSE(typeface->HasGlyph(KFirstPictogram - 1));
    EXPECT_FALSE(typeface->HasGlyph(KLastPictogram + 1));

    std::set<std::vector<uint8_t>> drawings;
    for (uint32_t code = KFirstPictogram; code <= KLastPictogram; code++) {
        SCOPED_TRACE(code);
        std::unique_ptr<CGlyph> glyph = typeface->CreateGlyph(code);
        ASSERT_NE(glyph, nullptr);
        // The outline's extent in ems, as the reader measures it before drawing.
        EXPECT_GT(glyph->Ascent() + glyph->Descent(), 0.5f);
        Rect drawn;
        ASSERT_EQ(glyph->Draw(nullptr, KCellSize, AffineTransform(), 0, KCellBaseline, &drawn), Result::Success);
        EXPECT_GE(drawn.minX, 0);
        EXPECT_GE(drawn.minY, 0);
        EXPECT_LE(drawn.maxX, KCellSide);
        EXPECT_LE(drawn.maxY, KCellSide);
        const std::shared_ptr<Bitmap>& bitmap = glyph->CachedBitmap();
        ASSERT_NE(bitmap, nullptr);
        std::vector<uint8_t> coverage;
        int inked = 0;
        for (int32_t row = 0; row < bitmap->Height(); row++) {
            const uint8_t* pixels = bitmap->Row(row);
            coverage.insert(coverage.end(), pixels, pixels + bitmap->Width());
            for (int32_t column = 0; column < bitmap->Width(); column++)
                inked += pixels[column] >= 128;
        }
        // A pictogram, not a speck: a tenth of the cell's square at least.
        EXPECT_GE(inked, KCellSide * KCellSide / 10);
        EXPECT_TRUE(drawings.insert(coverage).second) << "drawn like an earlier code";
    }
}
