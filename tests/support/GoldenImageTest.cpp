/*
 * Checks the image comparison on small pictures, 8 pixels wide, with single channels moved by
 * known amounts, so that each verdict follows from the tolerances. The fixture gives each test an
 * emptied folder of its own with paths for the golden, actual and diff files, and its tests call
 * CheckImageNear on those paths. The two tests at the end go through ExpectImageNear instead, and
 * so through the paths derived from this file's own folder and the committed sample.
 */
#include "support/GoldenImage.h"

#include "graphics/bitmap/Bitmap.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Full-size samples have 8 * 8 = 64 pixels, which the share of 1.0 / 64 and the "of 64 pixels"
// texts below depend on.
constexpr int32_t KSide = 8;

// Writes the stored bytes directly, alpha first and red last; Shift's byte table has to follow the
// same order.
void SetPixel(Bitmap& bitmap, int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    uint8_t* pixel = bitmap.Row(y) + size_t(x) * 4;
    pixel[0] = alpha;
    pixel[1] = blue;
    pixel[2] = green;
    pixel[3] = red;
}

// Every channel varies on its own, so a dropped or swapped channel changes the image.
Bitmap Sample(int32_t height = KSide) {
    // No value wraps in its byte at this size: at x = y = 7 red and green are 210 and alpha is 255
    // - 8 * 14 = 143, while blue is at most 170.
    Bitmap bitmap(BitmapType::Color32, KSide, height);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < KSide; x++)
            SetPixel(bitmap, x, y, uint8_t(30 * x), uint8_t(30 * y), uint8_t(100 + 10 * (x ^ y)),
                     uint8_t(255 - 8 * (x + y)));
    return bitmap;
}

// Moves one channel (0 red, 1 green, 2 blue, 3 alpha) of one pixel.
void Shift(Bitmap& bitmap, int32_t x, int32_t y, int channel, int delta) {
    static constexpr int KByteOfChannel[4] = {3, 2, 1, 0};
    uint8_t& byte = bitmap.Row(y)[size_t(x) * 4 + size_t(KByteOfChannel[channel])];
    // The sum wraps at 256, which would turn a small step into a large difference. The calls below
    // choose pixels where it does not: green at (3, 4) is 120, so a delta of 40 gives 160.
    byte = uint8_t(byte + delta);
}

class GoldenImage : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::path(ZC_BINARY_DIR) / "golden-selftest" / info->name();
        // Only removed, not created: the golden file has to be missing at first for the tests of
        // that case, and WritePngFile creates the folders it needs.
        std::filesystem::remove_all(m_folder);
        m_files = {(m_folder / "golden" / "sample.png").string(), (m_folder / "out" / "sample.actual.png").string(),
                   (m_folder / "out" / "sample.diff.png").string()};
    }
    // A failing ASSERT leaves only this helper; the calling test goes on.
    void WriteGolden(const Bitmap& bitmap) const { ASSERT_EQ(WritePngFile(m_files.golden, ToRgba(bitmap)), ""); }
    std::vector<char> GoldenBytes() const {
        // A missing file gives an empty vector, not an error.
        std::ifstream in(m_files.golden, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path m_folder;
    TGoldenFiles m_files;
};

TEST_F(GoldenImage, TolerancesDecide) {
    struct Case {
        const char* name;
        void (*change)(Bitmap&);
        int32_t height;
        int perPixel;
        double share;
        bool near;
    };
    // The cases sit on both sides of each limit. 1.0 / 64 is exact in binary, so one differing
    // pixel of 64 gives 1 <= 1 and passes, while two fail. The last case allows every difference
    // in value, so only its missing row can make it fail.
    const Case cases[] = {
        {"identical", [](Bitmap&) {}, KSide, 0, 0.0, true},
        {"every pixel off by the tolerance",
         [](Bitmap& b) {
             for (int32_t y = 0; y < KSide; y++)
                 for (int32_t x = 0; x < KSide; x++)
                     Shift(b, x, y, 0, 2);
         },
         KSide, 2, 0.0, true},
        {"one pixel beyond the tolerance, share allows one pixel", [](Bitmap& b) { Shift(b, 3, 4, 1, 3); }, KSide, 2,
         1.0 / 64, true},
        {"one pixel beyond the tolerance, no share", [](Bitmap& b) { Shift(b, 3, 4, 1, 3); }, KSide, 2, 0.0, false},
        {"two pixels beyond a one-pixel share",
         [](Bitmap& b) {
             Shift(b, 3, 4, 1, 3);
             Shift(b, 5, 0, 2, -3);
         },
         KSide, 2, 1.0 / 64, false},
        {"alpha alone beyond the tolerance", [](Bitmap& b) { Shift(b, 7, 7, 3, 10); }, KSide, 2, 0.0, false},
        {"one row fewer", [](Bitmap&) {}, KSide - 1, 255, 1.0, false},
    };
    // Written once for all the cases, since GoldenUpdate::Never leaves it unchanged.
    WriteGolden(Sample());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap actual = Sample(c.height);
        c.change(actual);
        const std::string failure = CheckImageNear(actual, m_files, c.perPixel, c.share, GoldenUpdate::Never);
        EXPECT_EQ(failure.empty(), c.near) << failure;
    }
}

TEST_F(GoldenImage, FailureWritesActualAndDiff) {
    WriteGolden(Sample());
    Bitmap actual = Sample();
    // One pixel goes beyond the tolerance of 2 and one stays within it at 1, so the count must be
    // 1 while the diff shows both, each in its own colour.
    Shift(actual, 3, 4, 1, 40);
    Shift(actual, 6, 1, 0, 1);
    const std::string failure = CheckImageNear(actual, m_files, 2, 0.0, GoldenUpdate::Never);
    EXPECT_NE(failure.find("1 of 64 pixels differ by more than 2"), std::string::npos) << failure;
    EXPECT_NE(failure.find("largest channel difference 40"), std::string::npos) << failure;
    EXPECT_NE(failure.find(m_files.actual), std::string::npos) << failure;
    EXPECT_NE(failure.find(m_files.diff), std::string::npos) << failure;

    TRgbaImage written;
    ASSERT_EQ(ReadPngFile(m_files.actual, written), "");
    EXPECT_EQ(written.rgba, ToRgba(actual).rgba);
    TRgbaImage diff;
    ASSERT_EQ(ReadPngFile(m_files.diff, diff), "");
    ASSERT_EQ(diff.width, KSide);
    auto pixel = [&](int32_t x, int32_t y) {
        const uint8_t* p = diff.rgba.data() + 4 * size_t(y * KSide + x);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(3, 4), (std::vector<int>{255, 0, 0, 255})) << "beyond the tolerance: red";
    EXPECT_EQ(pixel(6, 1), (std::vector<int>{255, 255, 0, 255})) << "within the tolerance: yellow";
    // This pixel is red 0, green 0, blue 100 and opaque, so its luminance is 2900 >> 8 = 11 and
    // its pale grey 255 - 244 / 3 = 174. The test asks only that the three channels agree.
    const std::vector<int> same = pixel(0, 0);
    EXPECT_EQ(same[0], same[1]) << "unchanged: grey";
    EXPECT_EQ(same[1], same[2]) << "unchanged: grey";

    // Has to follow the reads above, because this passing check deletes the actual and diff files.
    EXPECT_EQ(CheckImageNear(Sample(), m_files, 0, 0.0, GoldenUpdate::Never), "");
    EXPECT_FALSE(std::filesystem::exists(m_files.actual)) << "a passing run clears the last failure's files";
    EXPECT_FALSE(std::filesystem::exists(m_files.diff));
}

TEST_F(GoldenImage, ImageAgainstImageWritesActualReferenceAndDiff) {
    Bitmap actual = Sample();
    // Alpha is off by exactly 9, so a tolerance of 8 fails and 9 passes: a difference equal to the
    // tolerance is still within it.
    Shift(actual, 2, 5, 3, 9);
    const std::string failure = CheckImageNear(ToRgba(actual), ToRgba(Sample()), m_files, 8, 0.0);
    EXPECT_NE(failure.find("1 of 64 pixels differ by more than 8"), std::string::npos) << failure;
    TRgbaImage written;
    ASSERT_EQ(ReadPngFile(m_files.actual, written), "");
    EXPECT_EQ(written.rgba, ToRgba(actual).rgba);
    // In this overload the golden path receives the reference image; no golden file is read.
    ASSERT_EQ(ReadPngFile(m_files.golden, written), "") << "the reference goes where the failure names it";
    EXPECT_EQ(written.rgba, ToRgba(Sample()).rgba);
    EXPECT_TRUE(std::filesystem::exists(m_files.diff));

    EXPECT_TRUE(ImagesNear(ToRgba(actual), ToRgba(Sample()), 9, 0.0));
    EXPECT_FALSE(ImagesNear(ToRgba(actual), ToRgba(Sample(KSide - 1)), 255, 1.0)) << "sizes differ";
    EXPECT_EQ(CheckImageNear(ToRgba(actual), ToRgba(Sample()), m_files, 9, 0.0), "");
    for (const std::string& file : {m_files.actual, m_files.golden, m_files.diff})
        EXPECT_FALSE(std::filesystem::exists(file)) << file << ": a passing run clears the last failure's files";
}

TEST_F(GoldenImage, MissingOrBrokenGoldenFailsWithoutWriting) {
    // These tolerances let any picture of the same size through, so the failure can come only from
    // the missing file.
    std::string failure = CheckImageNear(Sample(), m_files, 255, 1.0, GoldenUpdate::Never);
    EXPECT_NE(failure.find("the golden file is missing"), std::string::npos) << failure;
    EXPECT_FALSE(std::filesystem::exists(m_files.golden));
    EXPECT_TRUE(std::filesystem::exists(m_files.actual));

    std::filesystem::create_directories(std::filesystem::path(m_files.golden).parent_path());
    // The PNG signature is followed by text instead of a valid chunk, so the file exists but
    // cannot be read as an image. The test looks for "cannot" alone, which fits both the reading
    // and the decoding error.
    std::ofstream(m_files.golden, std::ios::binary) << "\x89PNG\r\n\x1a\n truncated";
    failure = CheckImageNear(Sample(), m_files, 255, 1.0, GoldenUpdate::Never);
    EXPECT_NE(failure.find("cannot"), std::string::npos) << failure;
}

TEST_F(GoldenImage, UpdateRewritesOnlyWhatIsNotNear) {
    EXPECT_EQ(CheckImageNear(Sample(), m_files, 2, 0.0, GoldenUpdate::WhenNotNear), "");
    ASSERT_TRUE(std::filesystem::exists(m_files.golden)) << "a missing golden file is written";
    // With zero tolerance this shows that the written file gives back exactly the pixels of the
    // sample.
    EXPECT_EQ(CheckImageNear(Sample(), m_files, 0, 0.0, GoldenUpdate::Never), "");

    const std::vector<char> before = GoldenBytes();
    Bitmap within = Sample();
    // Off by exactly the tolerance of 2, so near; the next picture is off by 3 and has to be
    // written.
    Shift(within, 2, 2, 0, 2);
    EXPECT_EQ(CheckImageNear(within, m_files, 2, 0.0, GoldenUpdate::WhenNotNear), "");
    EXPECT_EQ(GoldenBytes(), before) << "a near image leaves the golden file alone";

    Bitmap beyond = Sample();
    Shift(beyond, 2, 2, 0, 3);
    EXPECT_EQ(CheckImageNear(beyond, m_files, 2, 0.0, GoldenUpdate::WhenNotNear), "");
    EXPECT_EQ(CheckImageNear(beyond, m_files, 0, 0.0, GoldenUpdate::Never), "") << "the golden file now holds it";
}

// The committed golden/GoldenImageSample.png beside this file, through the
// path every drawing test takes.
TEST(ExpectImageNear, FindsTheGoldenBesideTheTest) { ExpectImageNear(Sample(), "GoldenImageSample", 0, 0.0); }

TEST(ExpectImageNear, ReportsAtTheCaller) {
    // The name is refused before any file is read or written, so this check can stand ahead of the
    // skip below.
    EXPECT_NONFATAL_FAILURE(ExpectImageNear(Sample(), "../GoldenImageSample", 0, 0.0), "must be a plain file name");
    // Skips when the variable is set at all, whatever its value, which is wider than the "1" that
    // asks for a rewrite.
    if (std::getenv("UPDATE_GOLDEN") != nullptr)
        GTEST_SKIP() << "with UPDATE_GOLDEN set the failing comparison below would rewrite the committed golden file";
    Bitmap changed = Sample();
    // Blue goes from 100 to 150 in a single pixel, far beyond the tolerance of 2, and a share of 0
    // allows none.
    Shift(changed, 0, 0, 2, 50);
    EXPECT_NONFATAL_FAILURE(ExpectImageNear(changed, "GoldenImageSample", 2, 0.0), "1 of 64 pixels differ");
}

} // namespace
