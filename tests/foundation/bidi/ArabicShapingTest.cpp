#include "foundation/bidi/ArabicShaping.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

struct ShapeCase {
    const char* name;
    std::u16string displayOrder; // one run, the logically first letter rightmost
    std::u16string shaped;
    size_t removed;
};

} // namespace

TEST(ShapeArabic, ContextualFormsAndLigatures) {
    // Expected forms from the Arabic Presentation Forms blocks of UnicodeData.txt.
    const ShapeCase cases[] = {
        // beh teh theh jeem, logically in that order: initial, medial, medial, final.
        {"four dual-joining letters", u"\u062C\u062B\u062A\u0628", u"\uFE9E\uFE9C\uFE98\uFE91", 0},
        {"single letter stays isolated", u"\u0628", u"\u0628", 0},
        // beh then alef: alef joins on the right only, so beh is initial and alef final.
        {"right-joining letter ends a join", u"\u0627\u0628", u"\uFE8E\uFE91", 0},
        // alef then beh: alef cannot join forwards, so both stay isolated.
        {"right-joining letter breaks the join", u"\u0628\u0627", u"\u0628\u0627", 0},
        // lam alef becomes the isolated ligature, the alef is marked for removal.
        {"lam alef", u"\u0627\u0644", u"\uFFFF\uFEFB", 1},
        // beh lam alef-with-hamza-above: beh initial, ligature final.
        {"ligature after a letter", u"\u0623\u0644\u0628", u"\uFFFF\uFEF8\uFE91", 1},
        // beh fatha beh: the haraka is transparent and unchanged.
        {"harakat are transparent", u"\u0628\u064E\u0628", u"\uFE90\u064E\uFE91", 0},
        // lam fatha alef still forms the ligature.
        {"ligature across a haraka", u"\u0627\u064E\u0644", u"\uFFFF\u064E\uFEFB", 1},
        // hamza does not join, so the letters beside it stay isolated.
        {"hamza is non-joining", u"\u0628\u0621\u0628", u"\u0628\u0621\u0628", 0},
        // tatweel joins on both sides and keeps itself.
        {"tatweel", u"\u0628\u0640\u0628", u"\uFE90\u0640\uFE91", 0},
        // alef maksura keeps only its final form: after beh it is final, beh initial.
        {"alef maksura", u"\u0649\u0628", u"\uFEF0\uFE91", 0},
        {"Latin is left alone", u"abc", u"abc", 0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string units = c.displayOrder;
        EXPECT_EQ(ShapeArabic(units.data(), units.size()), c.removed);
        EXPECT_EQ(units, c.shaped);
    }
}

TEST(ShapeArabic, LigatureEntriesAreTheFinalForms) {
    const char16_t finals[] = {0xFEF6, 0xFEF8, 0xFEFA, 0xFEFC};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ArabicShapingForms[ArabicLamAlefEntry + i][0], 0);
        EXPECT_EQ(ArabicShapingForms[ArabicLamAlefEntry + i][1], 0);
        EXPECT_EQ(ArabicShapingForms[ArabicLamAlefEntry + i][2], finals[i]);
    }
}
