// The style editor's model with its samples, drawn by a legend of the sample
// map, and the round trips of style sheets through it: no window is shown.

#include "dialogs/StyleModel.h"

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/Legend.h"
#include "dialogs/StyleNode.h"
#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using ZandrivelCore::Result;

namespace {

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// string and no error here.
std::string StandardStyleSheetText() {
    std::ifstream file(ZC_SOURCE_DIR "/resources/style/standard.zrstyle", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The caller owns the framework. A failure is recorded without ending the test, so callers that go
// on to dereference the result check it first.
std::unique_ptr<ZandrivelCore::Framework> SampleMapFramework(const std::string& styleSheet) {
    ZandrivelCore::FrameworkParam param;
    param.mapFileName = ZandrivelCore::String(ZC_SAMPLE_MAP);
    param.styleSheetText = styleSheet;
    // A fixed view gives two frameworks bitmaps of the same size, which the comparison of their
    // pixel bytes relies on.
    param.viewWidth = 400;
    param.viewHeight = 300;
    uint32_t code = Result::General;
    auto framework = ZandrivelCore::Framework::New(param, code);
    EXPECT_EQ(code, Result::Success);
    return framework;
}

std::vector<uint8_t> MapPixels(ZandrivelCore::Framework& framework) {
    uint32_t code = Result::General;
    const ZandrivelCore::Bitmap* bitmap = framework.GetMapBitmap(code);
    EXPECT_EQ(code, Result::Success);
    // Two empty vectors would compare equal, so a missing bitmap has to show in the code checked
    // above.
    if (!bitmap)
        return {};
    // A copy, independent of the framework that keeps the bitmap.
    return std::vector<uint8_t>(bitmap->Pixels(), bitmap->Pixels() + bitmap->StorageBytes());
}

// A model over the text with the legend and framework of the sample map.
class StyleModelOnSampleMap : public ::testing::Test {
protected:
    // One framework with the standard sheet serves the suite; the sheet under test goes to the
    // model in Open.
    static void SetUpTestSuite() { s_framework = SampleMapFramework(StandardStyleSheetText()).release(); }
    static void TearDownTestSuite() {
        delete s_framework;
        s_framework = nullptr;
    }

    // Makes a fresh legend, then a model drawing with it. The model's error message is left to the
    // tests, which assert on it before they use the rows.
    CStyleModel& Open(const std::string& text) {
        uint32_t code = Result::General;
        m_legend = ZandrivelCore::Legend::Create(*s_framework, 0, code);
        EXPECT_EQ(code, Result::Success);
        m_model = std::make_unique<CStyleModel>(&m_widget, s_framework, text, m_legend.get());
        return *m_model;
    }

    // Without a parent the row counts among the root's children, since the root itself is no row.
    CStyleNode* NodeAt(int row, const QModelIndex& parent = {}) {
        return m_model->Node(m_model->index(row, 0, parent));
    }

    static ZandrivelCore::Framework* s_framework;
    QWidget m_widget;
    // Declared before the model and so destroyed after it; the model holds a plain pointer to this
    // legend.
    std::unique_ptr<ZandrivelCore::Legend> m_legend;
    std::unique_ptr<CStyleModel> m_model;
};

ZandrivelCore::Framework* StyleModelOnSampleMap::s_framework = nullptr;

// The pixel words of a 32-bit bitmap.
std::set<uint32_t> PixelWords(const ZandrivelCore::Bitmap& bitmap) {
    std::set<uint32_t> words;
    // Goes through Row() for each line, so the result does not depend on the rows lying next to
    // each other in memory.
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bitmap.Row(y));
        words.insert(row, row + bitmap.Width());
    }
    return words;
}

} // namespace

TEST_F(StyleModelOnSampleMap, RowsColumnsParentsAndHeader) {
    CStyleModel& model = Open("<ZandrivelStyleSheet name='day'><layer name='a'><line width='2'/>"
                              "<icon id='i'><svg width='4' height='4'><rect width='4' height='4'/></svg></icon>"
                              "</layer><macro id='m'/></ZandrivelStyleSheet>");
    ASSERT_EQ(model.ErrorMessage(), "");
    EXPECT_EQ(model.rowCount(), 2) << "the root is no row; its children are the top rows";
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "layer: a");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "ZandrivelStyleSheet: day");
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).isValid());
    const QModelIndex layer = model.index(0, 0);
    EXPECT_FALSE(model.parent(layer).isValid()) << "a top row's parent is the invalid index";
    EXPECT_EQ(model.rowCount(layer), 2);
    EXPECT_EQ(model.rowCount(model.index(0, 1)), 0) << "column 1 has no children";
    const QModelIndex icon = model.index(1, 0, layer);
    // Equal indexes agree in row, column and node, so parent() has to answer with column 0, the
    // one that carries the children.
    EXPECT_EQ(model.parent(icon), layer);
    const QModelIndex svg = model.index(0, 0, icon);
    EXPECT_EQ(model.data(svg, Qt::DisplayRole).toString(), "svg");
    EXPECT_EQ(model.rowCount(svg), 0) << "the children of an svg element are no rows";
    for (const QModelIndex& parent : {QModelIndex(), layer, icon, svg, model.index(0, 1)})
        EXPECT_EQ(model.columnCount(parent), 2);
    EXPECT_EQ(model.flags(layer), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
    // The root has two children, at rows 0 and 1, so row 2 lies just past the end.
    EXPECT_FALSE(model.index(2, 0).isValid());
}

// A line directly under the root, drawn alone, is a case of the tree's
// tests: a sheet with one does not compile, so the legend draws nothing for it.
TEST_F(StyleModelOnSampleMap, SamplesOfLinesShapesAndSvgAndNoneElsewhere) {
    // The lines in layers x and y have the same attributes, so a difference between their samples
    // can only come from the label beside the second.
    CStyleModel& model = Open("<ZandrivelStyleSheet><layer name='x'><line width='4px' fill='#0000FF'/></layer>"
                              "<layer name='y'><line width='4px' fill='#0000FF'/><label/></layer>"
                              "<icon id='tall'><svg width='16' height='64'><rect width='16' height='64'/></svg></icon>"
                              "<layer name='z'><shape fill='#00FF00'/></layer></ZandrivelStyleSheet>");
    ASSERT_EQ(model.ErrorMessage(), "");
    const QPixmap* alone = NodeAt(0, model.index(0, 0))->Sample();
    ASSERT_NE(alone, nullptr);
    const QPixmap* withLabel = NodeAt(0, model.index(1, 0))->Sample();
    ASSERT_NE(withLabel, nullptr);
    EXPECT_NE(withLabel->toImage(), alone->toImage()) << "the label sibling shows in the line's sample";
    // The cell asks for four pixels more than the picture each way: a sample of 60 by 20 would ask
    // for 64 by 24.
    EXPECT_EQ(model.data(model.index(0, 1, model.index(0, 0)), Qt::SizeHintRole).toSize(), alone->size() + QSize(4, 4));
    EXPECT_NE(NodeAt(0, model.index(3, 0))->Sample(), nullptr) << "a shape has a sample";
    const QPixmap* tall = NodeAt(0, model.index(2, 0))->Sample();
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->size(), QSize(16, 64)) << "256 pixels high at width 64, so drawn again at width 16";
    EXPECT_EQ(NodeAt(2)->Sample(), nullptr) << "icon elements get no sample";
    EXPECT_FALSE(model.data(model.index(2, 1), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::SizeHintRole).isValid()) << "a layer has no sample";

    int changes = 0;
    // The connection is direct, so the lambda runs inside MakeSample and the counter is up to date
    // when that returns. Equal corners mean that a single cell is reported, the sample's in column
    // 1.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        ++changes;
        EXPECT_EQ(from, model.index(0, 1, model.index(0, 0)));
        EXPECT_EQ(to, from);
    });
    model.MakeSample(NodeAt(0, model.index(0, 0)));
    EXPECT_EQ(changes, 1) << "the tree hears of a redrawn sample at once";
    // An icon element has no sample, so there is no change to report and the count stays at 1.
    model.MakeSample(NodeAt(2));
    EXPECT_EQ(changes, 1);
}

// A value the compiler refuses leaves the legend with the sheet of the
// sample drawn before: the node keeps its own picture rather than take that
// sample's look.
TEST_F(StyleModelOnSampleMap, ARefusedValueKeepsTheNodesSampleRatherThanDrawTheLastOnesSheet) {
    CStyleModel& model = Open("<ZandrivelStyleSheet><layer name='x'><line width='4px' fill='#0000FF'/></layer>"
                              "<layer name='y'><line width='4px' fill='#FF0000'/></layer></ZandrivelStyleSheet>");
    ASSERT_EQ(model.ErrorMessage(), "");
    CStyleNode* blue = NodeAt(0, model.index(0, 0));
    CStyleNode* red = NodeAt(0, model.index(1, 0));
    ASSERT_NE(red->Sample(), nullptr);
    const QImage before = red->Sample()->toImage();
    // Drawing blue last leaves its sheet in the legend. Were red's refused sheet then drawn from
    // what the legend holds, the picture would turn blue and differ from the one saved.
    model.MakeSample(blue);
    red->SetAttribute("width", "abc");
    model.MakeSample(red);
    // The old picture must still be there; a refused value does not clear it.
    ASSERT_NE(red->Sample(), nullptr);
    EXPECT_EQ(red->Sample()->toImage(), before);
}

TEST_F(StyleModelOnSampleMap, NoSampleWithoutTheEndTagToPutItsLayerBefore) {
    // The blank before the last bracket is well-formed XML, so the sheet opens without an error,
    // yet the text does not contain the plain end tag that a sample's layer is put before.
    CStyleModel& model =
        Open("<ZandrivelStyleSheet><layer name='x'><line width='4px'/></layer></ZandrivelStyleSheet >");
    ASSERT_EQ(model.ErrorMessage(), "");
    EXPECT_EQ(NodeAt(0, model.index(0, 0))->Sample(), nullptr);
}

TEST_F(StyleModelOnSampleMap, TheStandardSheetComesBackValidAndDrawsTheSameMap) {
    const std::string standard = StandardStyleSheetText();
    CStyleModel& model = Open(standard);
    ASSERT_EQ(model.ErrorMessage(), "");
    EXPECT_TRUE(model.UnreachableConditionLayers().empty());
    // The text may differ from the standard one; what counts is that it is well-formed and draws
    // the same map.
    const std::string written = model.WriteStyleSheet();

    QTemporaryDir folder;
    const std::string path = folder.filePath("written.zrstyle").toStdString();
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before xmllint reads it. The folder is removed when the test ends.
    std::ofstream(path, std::ios::binary) << written;
    // Needs xmllint on the path: a missing tool gives a nonzero status just as a malformed sheet
    // does.
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);

    // Both frameworks load the same map at the same size and differ only in the sheet, so a
    // differing pixel comes from the rewriting.
    auto original = SampleMapFramework(standard);
    auto edited = SampleMapFramework(written);
    ASSERT_TRUE(original && edited);
    EXPECT_EQ(MapPixels(*edited), MapPixels(*original)) << "pixel for pixel";
}

// A sheet whose line takes its colour from an entity of its own document type:
// written back with the prolog and the reference, it still draws that colour.
TEST_F(StyleModelOnSampleMap, TheEntityOfAKeptPrologStillColoursTheLine) {
    const std::string sheet = "<?xml version=\"1.0\"?>\n<!-- mine -->\n"
                              "<!DOCTYPE ZandrivelStyleSheet [\n<!ENTITY mine \"#FF0000\">\n]>\n<?tool keep?>\n"
                              "<ZandrivelStyleSheet><layer name='mine'>some text<line width='6px' fill='&mine;'/>"
                              "</layer></ZandrivelStyleSheet>";
    CStyleModel& model = Open(sheet);
    ASSERT_EQ(model.ErrorMessage(), "");
    const std::string written = model.WriteStyleSheet();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // written text begins with everything before the root: declaration, comment, document type and
    // processing instruction, byte for byte.
    EXPECT_EQ(written.rfind(sheet.substr(0, sheet.find("<ZandrivelStyleSheet>")), 0), 0u) << written;

    auto framework = SampleMapFramework(written);
    ASSERT_NE(framework, nullptr) << "the written sheet compiles";
    uint32_t code = Result::General;
    auto legend = ZandrivelCore::Legend::Create(*framework, 0, code);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->SetStyleSheetText(written), Result::Success);
    // The name is that of the sheet's only layer, whose line takes its fill from the entity.
    legend->AddMapObjectLine(1, ZandrivelCore::String("mine"), 2048, ZandrivelCore::String("x"),
                             ZandrivelCore::String());
    Result result(Result::Success);
    const ZandrivelCore::Bitmap drawn = legend->CreateBitmap(2, "cm", ZandrivelCore::Point{}, 0, result);
    // The pixels are looked at only after the drawing has succeeded.
    ASSERT_EQ(result.Code(), Result::Success);
    // Opaque red is the same word whichever end the alpha byte is read from.
    EXPECT_TRUE(PixelWords(drawn).count(0xFF0000FF)) << "opaque red";
}
