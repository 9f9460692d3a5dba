// The drawing calls of a framework: saving the map as PNG, SVG and fonts, label
// collection, notices, the two style colours and drawing on a copy's thread.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/WritePng.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontSpec.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/notices/Notice.h"
#include "rendering/notices/NoticeLegend.h"
#include "rendering/notices/NoticePosition.h"
#include "rendering/view/Map.h"
#include "support/FileTestSupport.h"
#include "support/FrameworkTestSupport.h"
#include "support/GoldenImage.h"
#include "support/SampleMapParam.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// An opaque white background: every pixel of the map bitmap is opaque, so
// that stored and straight colours agree.
constexpr const char* KRoadStyle = "<ZandrivelStyleSheet background='white'><layer name='road/major'>"
                                   "<line width='6' fill='red'/></layer></ZandrivelStyleSheet>";

// The road with its name along it.
constexpr const char* KLabelledRoadStyle = "<ZandrivelStyleSheet background='white'><layer name='road/major'>"
                                           "<line width='6' fill='red'/><label font-size='12'/></layer>"
                                           "</ZandrivelStyleSheet>";

// Reads one pixel through the bitmap's own reader, so the tests need not know the byte layout. In
// the word alpha is the highest byte, then blue, green and red: opaque blue is 0xFFFF0000. The
// coordinates become unsigned without a range check, so callers must pass a place inside the
// bitmap.
uint32_t PixelWord(const Bitmap& bitmap, int32_t x, int32_t y) {
    return bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y)).Word();
}

// A zero word has zero alpha as well, so this tells a cleared bitmap from one painted with an
// opaque colour, black included. Stops at the first pixel that is not zero; a bitmap without
// pixels counts as all zero.
bool AllZero(const Bitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            if (PixelWord(bitmap, x, y) != 0)
                return false;
        }
    }
    return true;
}

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string, so comparing with a text that is not empty also proves that the file is there.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A legend notice of one colour and a set size.
class TSquareLegend final : public MNoticeLegend {
public:
    // Ignores the wanted size and its unit and gives 10 by 8 pixels each time, so that the tests
    // can work out which pixels a placed notice covers.
    Bitmap CreateNoticeBitmap(CMap&, double, std::string_view, const Point&, Result& result) override {
        Bitmap bitmap(BitmapType::Color32, 10, 8);
        for (int32_t y = 0; y < 8; ++y) {
            uint8_t* row = bitmap.Row(y);
            for (int32_t x = 0; x < 10; ++x) {
                // Alpha, blue, green, red: opaque blue.
                row[4 * x] = 0xFF;
                row[4 * x + 1] = 0xFF;
                row[4 * x + 2] = 0;
                row[4 * x + 3] = 0;
            }
        }
        // The outcome goes back through the reference parameter, beside the returned bitmap.
        result = Result::Success;
        return bitmap;
    }
    // Drops the unit and the fraction: an offset of 4 "px" is 4 pixels whatever the resolution.
    int32_t ToPixels(double value, std::string_view) const override { return int32_t(value); }
    bool HasScale() const override { return false; }
    std::shared_ptr<ThreadSafeNavigationState> NavigationState() const override { return nullptr; }
    void SetNavigationState(std::shared_ptr<ThreadSafeNavigationState>) override {}
    int32_t NavigationChangeCount() const override { return 0; }
};

class TCollectingHandler final : public MLabelHandler {
public:
    // Keeps the rectangles in the order they arrive and ignores the label bitmaps, so a test can
    // see both whether labels were handed over and where they lie.
    void HandleLabel(const Bitmap&, const Rect& rect) override { rects.push_back(rect); }
    std::vector<Rect> rects;
};

// Gives each test a fresh 300 by 200 framework over a map of one road, with the view centred on
// that road. Nothing has been asked to draw yet when a test starts, which the refusal test relies
// on.
class FrameworkDrawTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // The path must be set before Make, which opens the map from it.
        mapPath = Put("roads.zrm1", OneRoadMap(KRoadMapExtent, KRoadMapDegrees));
        framework = Make(KRoadStyle);
        ASSERT_NE(framework, nullptr);
        counter = std::make_shared<TCountingObserver>();
        // Added after Make, so the changes of centre and scale made there are not counted.
        framework->AddObserver(counter);
    }

    // Opens the map in mapPath with the given style; the colour test calls it again for a second
    // framework. Uses EXPECT throughout because gtest's ASSERT macros return without a value and
    // so cannot stand in a function that returns one. Callers must check for null themselves.
    std::unique_ptr<Framework> Make(const char* style) {
        FrameworkParam param;
        param.mapFileName = String(mapPath.c_str());
        param.styleSheetText = style;
        param.viewWidth = 300;
        param.viewHeight = 200;
        uint32_t code = 1;
        std::unique_ptr<Framework> made = Framework::New(param, code);
        EXPECT_EQ(code, Result::Success);
        if (!made)
            return nullptr;
        // Puts the middle of the road at the middle of the view: in 300 by 200 pixels that is the
        // pixel (150, 100), which the tests probe for red.
        EXPECT_EQ(made->SetViewCentre(KRoadMiddle, CoordType::MapUnits), Result::Success);
        EXPECT_EQ(made->SetScaleDenominator(5000), Result::Success);
        return made;
    }

    std::string mapPath;
    std::unique_ptr<Framework> framework;
    std::shared_ptr<TCountingObserver> counter;
};

} // namespace

// Needs the pngcheck program on the path: the shell's status is not zero when the program is
// missing, and the test then fails just as for a damaged file.
TEST_F(FrameworkDrawTest, SavedPngPassesPngcheckAndDecodesToTheMapBitmap) {
    uint32_t code = 1;
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    // A copy of the pixels taken before saving, so the file is compared with the map as it was
    // drawn first, whatever saving does to the framework's own bitmap.
    const TRgbaImage expected = ToRgba(*bitmap);

    const std::string path = PathOf("map.png");
    ASSERT_EQ(framework->SaveMapAsPng(path, 0, PngPalette::Off), Result::Success);
    // The quotes keep a path with spaces in one piece. Both output streams go to a text file
    // beside the image, which the failure message names.
    const std::string command = "pngcheck -v '" + path + "' > '" + path + ".txt' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << "see " << path << ".txt";
    TRgbaImage decoded;
    ASSERT_EQ(ReadPngFile(path, decoded), "");
    const TImageComparison comparison = CompareImages(decoded, expected, 0);
    EXPECT_TRUE(comparison.sameSize);
    EXPECT_EQ(comparison.differingPixels, 0);
    // Guards against a comparison of two equal but blank images: the road has to be there.
    EXPECT_TRUE(IsRoadRed(PixelWord(*bitmap, 150, 100)));

    // The palette image holds two colours and the red of the road survives it.
    const std::string palettePath = PathOf("palette.png");
    ASSERT_EQ(framework->SaveMapAsPng(palettePath, 0, PngPalette::On), Result::Success);
    const std::string paletteCommand = "pngcheck '" + palettePath + "' > '" + palettePath + ".txt' 2>&1";
    EXPECT_EQ(0, std::system(paletteCommand.c_str())) << "see " << palettePath << ".txt";
    TRgbaImage paletteImage;
    ASSERT_EQ(ReadPngFile(palettePath, paletteImage), "");
    EXPECT_EQ(paletteImage.width, 300);
    // The place of the middle pixel in rows of 300 pixels of four bytes: (100 * 300 + 150) * 4 =
    // 120600.
    const uint8_t* middle = &paletteImage.rgba[(size_t(100) * 300 + 150) * 4];
    EXPECT_GT(middle[0], 200);
    // Low green is what tells the road from the white background, whose red is high too.
    EXPECT_LT(middle[1], 60);
}

// Each refusal must give its own code and leave nothing behind on the disk. The file type case has
// to stay first: it also checks that no map image exists, which holds only while nothing has been
// drawn.
TEST_F(FrameworkDrawTest, SaveRefusals) {
    struct TCase {
        const char* name;
        std::string file;
        int32_t type;
        uint32_t code;
    } cases[] = {
        {"a file type other than PNG", PathOf("type1.png"), 1, Result::Unimplemented},
        {"an empty name", "", 0, Result::InvalidArgument},
        {"a folder that does not exist", PathOf("no/such/folder/map.png"), 0, Result::NotFound},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(framework->SaveMapAsPng(test.file, test.type, PngPalette::Off), test.code);
        // The case with the empty name has no path to look for.
        if (!test.file.empty()) {
            EXPECT_FALSE(std::filesystem::exists(test.file));
        }
        if (test.type != 0) {
            EXPECT_FALSE(framework->MapImageValid()) << "given up before drawing";
        }
    }
    // Counting the whole folder also finds files under names the test does not know, such as a
    // half-written temporary one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_directory), std::filesystem::directory_iterator()), 1)
        << "only the map file";

    // A map that fails to draw writes no file: a line width from a variable
    // that is no length makes the style fail to compile.
    ASSERT_EQ(framework->SetStyleSheetVariable(String("w"), String("6")), Result::Success);
    const std::string sheet =
        "<ZandrivelStyleSheet><layer name='road/major'><line width='&w;' fill='red'/></layer></ZandrivelStyleSheet>";
    // Set while the variable still holds a usable length, so the sheet itself is accepted and the
    // later failure comes from the changed variable alone.
    ASSERT_EQ(framework->SetStyleSheetText(sheet.data(), sheet.size(), 0), Result::Success);
    ASSERT_EQ(framework->SetStyleSheetVariable(String("w"), String("wide")), Result::Success);
    // Any failure code will do here; what matters is that the error of drawing reaches the caller
    // and stops the save.
    EXPECT_NE(framework->SaveMapAsPng(PathOf("undrawn.png"), 0, PngPalette::Off), Result::Success);
    EXPECT_FALSE(std::filesystem::exists(PathOf("undrawn.png")));
}

// Saves once to learn the size of the image, then saves again over an existing file under a limit
// of half that size, so that writing breaks off partway.
TEST_F(FrameworkDrawTest, ASaveThatFailsWhileWritingKeepsTheOldFile) {
    const std::string measure = PathOf("measure.png");
    ASSERT_EQ(framework->SaveMapAsPng(measure, 0, PngPalette::Off), Result::Success);
    const auto size = std::filesystem::file_size(measure);
    // Keeps the halved limit at 100 bytes or more, so that the second save can begin to write
    // before it is stopped.
    ASSERT_GT(size, 200u);
    std::filesystem::remove(measure);

    const std::string path = PathOf("old.png");
    // Written before the limit is lowered, so that the limit cannot affect the old file itself.
    Put("old.png", Bytes{'o', 'l', 'd'});
    // A file-size limit below the image makes writes fail as a full disk would.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Lowers just the soft limit. A process without privileges may raise that again up to the hard
    // limit, but could not undo a lowered hard limit.
    limited.rlim_cur = rlim_t(size / 2);
    // The limit holds for the whole process. Writing past it raises SIGXFSZ, which by default ends
    // the process; since the signal is ignored, the write returns an error instead and the save
    // can report it.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const uint32_t code = framework->SaveMapAsPng(path, 0, PngPalette::Off);
    // Put back before the first expectation, so that neither the test's own output nor later tests
    // run under the limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_NE(code, Result::Success);
    // The old bytes must be whole: a save that emptied or overwrote the target before it had
    // finished would show here.
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_directory), std::filesystem::directory_iterator()), 2)
        << "the map and the old file; no temporary file is left";
}

TEST_F(FrameworkDrawTest, SvgAtScale128IsTwiceTheSizeOfScale64) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='12'>"
                            "<rect x='0' y='0' width='20' height='12' fill='blue'/></svg>";
    struct TCase {
        const char* name;
        // Counted in 64ths of the drawing's own size: 128 makes 20 by 12 into 20 * 128 / 64 = 40
        // by 24.
        int32_t scale;
        int32_t width, height;
    } cases[] = {
        {"its own size", 64, 20, 12},
        {"twice", 128, 40, 24},
        {"half", 32, 10, 6},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new stream for each case, since the one before has been read.
        MemoryInputStream stream(svg.data(), svg.size());
        const std::unique_ptr<Bitmap> bitmap = framework->SvgToBitmap(stream, test.scale);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), test.width);
        EXPECT_EQ(bitmap->Height(), test.height);
        // Filled to the far corner at every scale.
        EXPECT_EQ(PixelWord(*bitmap, test.width - 1, test.height - 1), 0xFFFF0000u);
    }
    // A document that cannot be turned into an image gives a null pointer, not an empty bitmap.
    const std::string broken = "<svg width='20' height='-3'/>";
    MemoryInputStream stream(broken.data(), broken.size());
    EXPECT_EQ(framework->SvgToBitmap(stream, 64), nullptr);
}

TEST_F(FrameworkDrawTest, MakeFontCopiesTheFontDescriptionOntoTheEngine) {
    FontSpec spec;
    spec.name = String("Sans");
    spec.size = 17;
    Font font = framework->MakeFont(spec);
    // Compares the engines themselves: the font must use the framework's engine and not one of its
    // own.
    EXPECT_EQ(font.Engine(), framework->Engine()->Engine());
    EXPECT_TRUE(font.Spec().name == "Sans");
    EXPECT_EQ(font.Spec().size, 17);
    // The built-in font answers when the typeface is first asked for.
    EXPECT_NE(font.Typeface(), nullptr);
}

TEST_F(FrameworkDrawTest, BitmapContextsOnTheEngine) {
    const std::unique_ptr<C32BitColorBitmapGraphicsContext> context = framework->CreateBitmapContext(5, 3);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Engine(), framework->Engine()->Engine());
    EXPECT_EQ(context->GetBitmap()->Width(), 5);
    EXPECT_EQ(context->GetBitmap()->Height(), 3);
    // A new context starts fully transparent, without the white of the map's style.
    EXPECT_TRUE(AllZero(*context->GetBitmap()));
    // The shared map context is the one the map is drawn into.
    EXPECT_EQ(framework->SharedMapBitmapContext().get(), &framework->MapBitmapContext());
}

// The fixture's style has neither an outline nor a map-border layer, so the first checks see the
// defaults: opaque white and the light grey #D3D3D3.
TEST_F(FrameworkDrawTest, StyleColoursWithAndWithoutTheirLayers) {
    EXPECT_EQ(framework->OutlineColor().Word(), 0xFFFFFFFFu);
    // The same word read as a signed number: all bits set is -1.
    EXPECT_EQ(int32_t(framework->OutlineColor().Word()), -1);
    EXPECT_EQ(framework->MapBorderColor().Word(), 0xFFD3D3D3u);

    std::unique_ptr<Framework> styled =
        Make("<ZandrivelStyleSheet><layer name='outline'><shape fill='#102030'/></layer>"
             "<layer name='map-border'><shape fill='#405060'/></layer></ZandrivelStyleSheet>");
    ASSERT_NE(styled, nullptr);
    // The bytes run the other way round than in the style sheet: #102030 has red 10, green 20 and
    // blue 30, and the word puts alpha first, then blue 30, green 20 and red 10.
    EXPECT_EQ(styled->OutlineColor().Word(), 0xFF302010u);
    EXPECT_EQ(styled->MapBorderColor().Word(), 0xFF605040u);

    // The colours are the current style's: a style without the layers gives
    // the defaults again, not the colours of the style before it.
    const std::string plain = "<ZandrivelStyleSheet><layer name='road/major'/></ZandrivelStyleSheet>";
    ASSERT_EQ(styled->SetStyleSheetText(plain.data(), plain.size(), 0), Result::Success);
    EXPECT_EQ(styled->OutlineColor().Word(), 0xFFFFFFFFu);
    EXPECT_EQ(styled->MapBorderColor().Word(), 0xFFD3D3D3u);
}

// Follows one notice through drawing into a context, drawing into a bitmap of its own and being
// switched off and on. The observer's count runs on through the test, so each expected number
// includes the switches before it.
TEST_F(FrameworkDrawTest, NoticesAreDrawnWhenEnabledAndEachSwitchSendsOneNoticeChange) {
    framework->Map()->SetLegendNotice(std::make_shared<TSquareLegend>(),
                                      NoticePosition(NoticeAnchor::TopLeft, 0, nullptr, 4, "px", 6, "px"),
                                      NoticeKind(0));
    C32BitColorBitmapGraphicsContext context(framework->Engine()->Engine(), 40, 30);
    framework->DrawNotices(context);
    // The notice starts at (4, 6) and is 10 by 8, so it covers x from 4 to 13 and y from 6 to 13.
    // The pixel (5, 7) lies inside it, and (3, 7) just left of it stays untouched.
    EXPECT_EQ(PixelWord(*context.GetBitmap(), 5, 7), 0xFFFF0000u);
    EXPECT_EQ(PixelWord(*context.GetBitmap(), 3, 7), 0u);
    TNoticeImage image = framework->DrawNoticesToBitmap();
    ASSERT_NE(image.bitmap, nullptr);
    // The bitmap holds the notice alone, 10 pixels wide and not 40, so its place in the view has
    // to come with it.
    EXPECT_EQ(image.position, Point(4, 6));
    EXPECT_EQ(image.bitmap->Width(), 10);

    framework->EnableLegend(false);
    EXPECT_EQ(counter->notices, 1);
    // A fresh context, because the first one still holds the notice drawn before.
    C32BitColorBitmapGraphicsContext hidden(framework->Engine()->Engine(), 40, 30);
    framework->DrawNotices(hidden);
    EXPECT_TRUE(AllZero(*hidden.GetBitmap()));
    // With nothing to show there is no bitmap at all, rather than an empty one.
    EXPECT_EQ(framework->DrawNoticesToBitmap().bitmap, nullptr);

    framework->EnableLegend(true);
    EXPECT_EQ(counter->notices, 2);
    // Without a turn-instruction notice the switch changes nothing, yet it is told.
    framework->EnableTurnInstructions(false);
    EXPECT_EQ(counter->notices, 3);
    // Switching the turn instructions off must leave the legend visible.
    EXPECT_NE(framework->DrawNoticesToBitmap().bitmap, nullptr);
}

TEST_F(FrameworkDrawTest, CollectLabelsWithoutAHandlerClearsAndDrawsNoObjectsNorBackground) {
    uint32_t code = 1;
    // Draws the map first, so that there is a road for the call to clear away.
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(IsRoadRed(PixelWord(*bitmap, 150, 100)));
    // A copy by value: DrawParam gives a pointer to the live settings, which would otherwise be
    // compared with themselves.
    const CMapDrawParam before = *framework->DrawParam();

    EXPECT_EQ(framework->CollectLabels(nullptr), Result::Success);
    // The style's background is opaque white, so zero pixels show that the bitmap was cleared and
    // that neither background nor road was drawn afterwards.
    EXPECT_TRUE(AllZero(*framework->MapBitmapContext().GetBitmap()));
    EXPECT_EQ(framework->DrawParam()->drawObjects, before.drawObjects);
    EXPECT_EQ(framework->DrawParam()->drawBackground, before.drawBackground);
    EXPECT_EQ(framework->DrawParam()->clearFirst, before.clearFirst);
}

TEST_F(FrameworkDrawTest, CollectLabelsWithAHandlerLeavesTheBitmapAndRestoresTheHandler) {
    uint32_t code = 1;
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    TCollectingHandler previous;
    // Stands for a handler that somebody else has set, so that putting it back can be told from
    // setting null.
    framework->Map()->LabelTestContext().SetLabelHandler(&previous);
    TCollectingHandler handler;
    EXPECT_EQ(framework->CollectLabels(&handler), Result::Success);
    EXPECT_TRUE(IsRoadRed(PixelWord(*framework->MapBitmapContext().GetBitmap(), 150, 100)))
        << "not cleared, and no background drawn over the road";
    // The given handler takes this place just for the call; one left behind would be a pointer to
    // an object that its caller may already have destroyed.
    EXPECT_EQ(framework->Map()->LabelTestContext().LabelHandler(), &previous);
    EXPECT_TRUE(framework->DrawParam()->drawObjects);
    EXPECT_TRUE(framework->DrawParam()->drawBackground);
    EXPECT_TRUE(framework->DrawParam()->clearFirst);
    EXPECT_TRUE(previous.rects.empty());
}

TEST_F(FrameworkDrawTest, CollectLabelsHandsTheRoadsNameToTheHandler) {
    const std::string sheet = KLabelledRoadStyle;
    ASSERT_EQ(framework->SetStyleSheetText(sheet.data(), sheet.size(), 0), Result::Success);
    uint32_t code = 1;
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    // Copied, since the check at the end reads the framework's bitmap again after the call.
    const TRgbaImage drawn = ToRgba(*bitmap);

    TCollectingHandler handler;
    EXPECT_EQ(framework->CollectLabels(&handler), Result::Success);
    // Has to stop the test when there is no label, because front() of an empty vector is
    // undefined.
    ASSERT_FALSE(handler.rects.empty());
    // The label of the road in the middle of the display, along it.
    const Rect& rect = handler.rects.front();
    EXPECT_LT(rect.minY, 100);
    // Row 100 is the middle of the 200 rows, so the rectangle has to reach across it, and being
    // wider than high it follows the road.
    EXPECT_GT(rect.maxY, 100);
    EXPECT_GT(rect.Width(), rect.Height());
    // Handed over, not drawn into the map bitmap.
    EXPECT_EQ(CompareImages(ToRgba(*framework->MapBitmapContext().GetBitmap()), drawn, 0).differingPixels, 0);
}

TEST_F(FrameworkDrawTest, CollectLabelsRestoresAlsoWhenDrawingFails) {
    // A line width from a variable: a value that is no length makes the style
    // fail to compile when the map is next drawn.
    ASSERT_EQ(framework->SetStyleSheetVariable(String("w"), String("6")), Result::Success);
    const std::string sheet =
        "<ZandrivelStyleSheet><layer name='road/major'><line width='&w;' fill='red'/></layer></ZandrivelStyleSheet>";
    ASSERT_EQ(framework->SetStyleSheetText(sheet.data(), sheet.size(), 0), Result::Success);
    ASSERT_EQ(framework->SetStyleSheetVariable(String("w"), String("wide")), Result::Success);
    // Differs from the usual true, so that the check below tells a value put back from one simply
    // set to true.
    framework->SetDrawBackground(false);

    TCollectingHandler previous;
    framework->Map()->LabelTestContext().SetLabelHandler(&previous);
    TCollectingHandler handler;
    // The call has to pass the failure on and still put back the handler and all three drawing
    // switches, which the checks after it go through.
    EXPECT_NE(framework->CollectLabels(&handler), Result::Success);
    EXPECT_EQ(framework->Map()->LabelTestContext().LabelHandler(), &previous);
    EXPECT_TRUE(framework->DrawParam()->drawObjects);
    EXPECT_FALSE(framework->DrawParam()->drawBackground);
    EXPECT_TRUE(framework->DrawParam()->clearFirst);
}

// The zoom falls by one for each doubling of the scale denominator. From about 22.7 at 1:100,
// 1:5000 is 50 times as much, or 5.64 doublings, which gives about 17.1 and so the whole level 17.
TEST_F(FrameworkDrawTest, CollectLabelsUsesTheStyleOfAWholeZoomLevelHeldToZeroTo21) {
    const double resolution = framework->Map()->Resolution();
    struct TCase {
        const char* name;
        double scale;
        double zoom;
    } cases[] = {
        {"zoom 17 at 1:5000", 5000, 17},
        {"the smallest scale: zoom -0.52 is held to 0", 1e9, 0},
        {"the largest scale: zoom 22.7 is held to 21", 100, 21},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Widened before the scale is set, so that the view's own limits do not hold back the two
        // extreme scales and the holding seen is that of the zoom level.
        framework->Map()->SetScaleLimits(100, 1e9);
        ASSERT_EQ(framework->SetScaleDenominator(test.scale), Result::Success);
        EXPECT_EQ(framework->CollectLabels(nullptr), Result::Success);
        // The view keeps the scale it was given; the whole zoom level shows in the style scale
        // alone.
        EXPECT_EQ(framework->ScaleDenominator(), test.scale);
        EXPECT_DOUBLE_EQ(framework->Map()->StyleScale(), TileGridScaleFromZoom(test.zoom, resolution));
    }
}

TEST_F(FrameworkDrawTest, ACopyWithFontsDrawsOnItsThreadWhileTheOriginalDraws) {
    // Labels too: the copy finds its typefaces on its own engine.
    const std::string sheet = KLabelledRoadStyle;
    ASSERT_EQ(framework->SetStyleSheetText(sheet.data(), sheet.size(), 0), Result::Success);
    uint32_t code = 1;
    // Copied after the sheet is set, so that the copy takes over the style with the labels.
    std::unique_ptr<Framework> copy = framework->Copy(code, CloneMode(0), FontCopy::With);
    ASSERT_EQ(code, Result::Success);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->SetViewCentre(KRoadMiddle, CoordType::MapUnits), Result::Success);
    ASSERT_EQ(copy->SetScaleDenominator(5000), Result::Success);
    // Turned so that the two images differ. If both views were alike, drawing one into the other's
    // bitmap would go unseen.
    ASSERT_EQ(copy->SetRotation(30), Result::Success);

    // Single-threaded first.
    const Bitmap* original = framework->GetMapBitmap(code);
    ASSERT_NE(original, nullptr);
    const TRgbaImage originalAlone = ToRgba(*original);
    // Counts pixels with both red and green below 100. The red road fails on its red and the white
    // background on both, so what is left is the dark lettering.
    size_t dark = 0;
    for (size_t index = 0; index < originalAlone.rgba.size(); index += 4)
        dark += originalAlone.rgba[index] < 100 && originalAlone.rgba[index + 1] < 100;
    EXPECT_GT(dark, 20u) << "the name is drawn";
    const Bitmap* copied = copy->GetMapBitmap(code);
    ASSERT_NE(copied, nullptr);
    const TRgbaImage copyAlone = ToRgba(*copied);
    // Makes sure the two reference images can be told apart before the rounds below rely on them.
    EXPECT_GT(CompareImages(originalAlone, copyAlone, 0).differingPixels, 0) << "the copy shows the road turned";

    // Several rounds, as faults between threads depend on timing and may not show in a single one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Switching the background off and on again makes both draw anew.
        for (Framework* each : {framework.get(), copy.get()}) {
            each->SetDrawBackground(false);
            each->SetDrawBackground(true);
        }
        // The thread gets a result code of its own, because the main thread writes to code at the
        // same moment.
        uint32_t copyCode = 1;
        const Bitmap* copyBitmap = nullptr;
        std::thread thread([&] { copyBitmap = copy->GetMapBitmap(copyCode); });
        const Bitmap* originalBitmap = framework->GetMapBitmap(code);
        // Joined before anything is checked: the join makes the thread's results visible here, and
        // an ASSERT that returned earlier would destroy a running std::thread, which ends the
        // program.
        thread.join();
        ASSERT_EQ(code, Result::Success);
        ASSERT_EQ(copyCode, Result::Success);
        // Each image must equal the one drawn alone, pixel for pixel, so any state shared between
        // the two frameworks that affects drawing would show.
        EXPECT_EQ(CompareImages(ToRgba(*originalBitmap), originalAlone, 0).differingPixels, 0);
        EXPECT_EQ(CompareImages(ToRgba(*copyBitmap), copyAlone, 0).differingPixels, 0);
    }
}

// Fixed fault: a tilted view drew the roads only over the part of the plane
// the flat view shows (strokes were cut to the display's clip in the tilted
// plane), leaving the rest of the view blank with labels over empty ground.
// The sample map's start view shows the whole map small enough to fit in
// that part even when tilted; zoomed in four times, its roads fill the
// display, and then every eighth of the tilted view from top to bottom is
// drawn on.
TEST(FrameworkTiltedDraw, TheWholeTiltedViewIsDrawn) {
    constexpr int32_t KWidth = 800;
    constexpr int32_t KHeight = 600;
    // The standard sheet's background #F2EFE9 as a pixel word.
    constexpr uint32_t KBackground = 0xFFE9EFF2;
    FrameworkParam param = Testing::SampleMapParam(KWidth, KHeight);
    uint32_t code = 1;
    const std::unique_ptr<Framework> framework = Framework::New(param, code);
    ASSERT_EQ(code, Result::Success);
    // Has to come before the picture is taken; at the start view the roads would not reach every
    // band.
    ASSERT_EQ(framework->Zoom(4), Result::Success);
    ASSERT_EQ(framework->SetPerspective(true), Result::Success);
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr) << code;
    // Looks at eight bands of 600 / 8 = 75 rows each, so that a blank part cannot be made up for
    // by a full one elsewhere. Band 3, for example, is rows 225 to 299.
    for (int32_t band = 0; band < 8; ++band) {
        SCOPED_TRACE(testing::Message() << "rows from " << band * KHeight / 8);
        int32_t drawn = 0;
        // Multiplies before dividing, so that each band ends where the next begins even for a
        // height that eight does not divide.
        for (int32_t y = band * KHeight / 8; y < (band + 1) * KHeight / 8; ++y) {
            for (int32_t x = 0; x < KWidth; ++x)
                drawn += PixelWord(*bitmap, x, y) != KBackground ? 1 : 0;
        }
        // Roads and their casings cover a third of a band where drawn, and
        // the background shows between them.
        EXPECT_GT(drawn, KWidth * KHeight / 8 / 20);
        // A band has 800 * 75 = 60000 pixels, so the count must lie above 3000 and below 45000.
        // The upper bound also catches a band where the background itself is missing or has
        // another colour, as then nearly all pixels would count as drawn.
        EXPECT_LT(drawn, KWidth * KHeight / 8 * 3 / 4);
    }
}
