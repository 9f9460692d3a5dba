// Printing the map view: a PDF printer at 150 dpi stands in for the user's
// printer, pdftoppm renders what it wrote, and the page is compared with the
// image the page drawing gives; the print preview is counted as it redraws.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/view/ViewState.h"
#include "dialogs/AppHelpers.h"
#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "shell/ErrorBox.h"
#include "shell/PrintPage.h"
#include "support/GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <QAction>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

namespace ShellTesting {
namespace {

using ZandrivelCore::Result;
using ZandrivelCore::Testing::TRgbaImage;

constexpr int KPrintTestDpi = 150;
// 24 pt is 50 pixels at 150 dpi: the printable area starts on a whole pixel.
constexpr double KPrintTestMarginPoints = 24;
constexpr int KPrintTestMarginPixels = 50;
// One eighth of an inch at 150 dpi.
constexpr int KFooterMarginPixels = KPrintTestDpi / 8;

// Used both for printing and just to ask for a page rectangle. The second use leaves a PDF of that
// name as it is: the first test asks for the rectangle between printing the file and reading it.
std::unique_ptr<QPrinter> MakeTestPrinter(const QString& pdf, QPageSize::PageSizeId size, int dpi,
                                          QPageLayout::Orientation orientation = QPageLayout::Portrait) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    printer->setResolution(dpi);
    printer->setPageLayout(QPageLayout(
        QPageSize(size), orientation,
        QMarginsF(KPrintTestMarginPoints, KPrintTestMarginPoints, KPrintTestMarginPoints, KPrintTestMarginPoints),
        QPageLayout::Point));
    return printer;
}

// RGBA8888 fixes the byte order as red, green, blue, alpha on every machine, as the PNG reader's
// images are compared with it. The rows are added one by one, 4 bytes a pixel, so the result is
// packed without gaps.
TRgbaImage RgbaOfQImage(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    TRgbaImage result;
    result.width = rgba.width();
    result.height = rgba.height();
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* line = rgba.constScanLine(y);
        result.rgba.insert(result.rgba.end(), line, line + 4 * rgba.width());
    }
    return result;
}

// The bounding box of the pixels where the two images of equal size differ.
QRect DifferingArea(const QImage& a, const QImage& b) {
    // Starts empty and is united with one pixel at a time, so equal images give an empty
    // rectangle. Only the size of a is looped over; the caller checks first that b has the same.
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Compares what the view prints with pages the test draws for itself. UsePrinter makes the view
// print to m_pdf; ExpectedPage and BareMap each work on a fresh copy of the view's framework, so
// neither changes the screen or the other's result.
class MapViewPrintTest : public SampleMapWindow {
protected:
    void SetUp() override {
        SampleMapWindow::SetUp();
        if (HasFatalFailure())
            return;
        // Much smaller than the page, so the paper has room for more map on every side at the same
        // scale.
        ResizeViewTo(QSize(320, 240));
        m_pdf = m_folder.filePath("page.pdf");
    }

    void UsePrinter(QPageSize::PageSizeId size, int dpi) {
        // A local copy, so the factory holds the path itself and not the fixture. It makes a new
        // printer at each call.
        const QString pdf = m_pdf;
        m_view->SetPrinterFactory([pdf, size, dpi] { return MakeTestPrinter(pdf, size, dpi); });
    }

    // Copies the view's framework and gives the copy the printer's resolution. A test draws on it
    // and may read its view state afterwards while the screen stays as it was.
    std::unique_ptr<ZandrivelCore::Framework> PrintCopy() {
        uint32_t code = Result::Success;
        auto copy =
            m_view->Framework()->Copy(code, ZandrivelCore::CloneMode::RereadIndexes, ZandrivelCore::FontCopy::With);
        EXPECT_EQ(code, Result::Success);
        if (copy) {
            EXPECT_EQ(copy->SetResolutionDpi(KPrintTestDpi), Result::Success);
        }
        return copy;
    }

    // The page the view prints for the printable area, drawn by a copy of the test's own.
    QImage ExpectedPage(QSizeF pagePixels) {
        auto copy = PrintCopy();
        TPrintPageImage page = DrawPrintPageImage(*copy, *m_view->Framework(), pagePixels, KPrintTestDpi);
        EXPECT_EQ(page.code, Result::Success);
        return page.image;
    }

    // The same map without the footer.
    QImage BareMap(QSizeF pagePixels) {
        // Draws the page's map by hand: the limits, then the screen's centre and scale, then the
        // page size. The view state brings the screen's pixel size along, so the resize comes
        // after it. Fractions of a pixel are cut off.
        auto copy = PrintCopy();
        EXPECT_EQ(copy->SetViewLimits(1000, 0), Result::Success);
        EXPECT_EQ(copy->SetViewState(m_view->Framework()->GetViewState()), Result::Success);
        EXPECT_EQ(copy->Resize(int32_t(pagePixels.width()), int32_t(pagePixels.height())), Result::Success);
        uint32_t code = Result::Success;
        const ZandrivelCore::Bitmap* bitmap = copy->GetMapBitmap(code);
        QImage image(int(pagePixels.width()), int(pagePixels.height()), QImage::Format_ARGB32_Premultiplied);
        if (bitmap)
            CopyBitmapToImage(*bitmap, image);
        return image;
    }

    // Accepts the print dialog as it comes.
    static ModalScript::Handler AcceptPrintDialog() {
        // The answer is queued, so the dialog is accepted after the handler has returned and its
        // own event loop runs on.
        return [](QWidget& modal) {
            EXPECT_NE(qobject_cast<QPrintDialog*>(&modal), nullptr) << modal.metaObject()->className();
            EXPECT_EQ(modal.windowTitle(), "Print Map");
            QMetaObject::invokeMethod(&modal, "accept", Qt::QueuedConnection);
        };
    }

    QTemporaryDir m_folder;
    QString m_pdf;
};

TEST_F(MapViewPrintTest, PrintWritesOnePageHoldingThePageImageLosslessly) {
    UsePrinter(QPageSize::A4, KPrintTestDpi);
    {
        ModalScript script({AcceptPrintDialog()});
        Action(*m_window, "actionPrint")->trigger();
        EXPECT_TRUE(script.Finished());
        EXPECT_TRUE(script.Unexpected().empty());
    }
    // One page, one drawing: the page image is not made a second time on the way to the printer.
    EXPECT_EQ(m_view->PageImagesDrawn(), 1);
    ASSERT_TRUE(QFile::exists(m_pdf));
    // The same settings as the view's printer had, so the expected page has the same size in
    // pixels.
    const QRectF printable = MakeTestPrinter(m_pdf, QPageSize::A4, KPrintTestDpi)->pageRect(QPrinter::DevicePixel);
    const QImage expected = ExpectedPage(printable.size());
    ASSERT_FALSE(expected.isNull());
    const TRgbaImage reference = RgbaOfQImage(expected);

    // The page image as the PDF keeps it, taken out by pdfimages: the same
    // pixels, no JPEG loss.
    QProcess extract;
    extract.start("pdfimages", {"-png", m_pdf, m_folder.filePath("image")});
    ASSERT_TRUE(extract.waitForFinished(60000));
    ASSERT_EQ(extract.exitCode(), 0);
    // The listing must hold exactly this name, so the page is kept as one image and not cut into
    // strips or tiles.
    ASSERT_EQ(QDir(m_folder.path()).entryList({"image-*.png"}), QStringList{"image-000.png"});
    TRgbaImage kept;
    ASSERT_EQ(ZandrivelCore::Testing::ReadPngFile(m_folder.filePath("image-000.png").toStdString(), kept), "");
    // No pixel may be off by more than 2 levels.
    ZandrivelCore::Testing::ExpectImageNear(kept, reference, "PrintedPageImage", 2, 0);
    // Wraps the buffer of kept without copying it, so kept has to live on while the image is in
    // use.
    const QImage keptImage(kept.rgba.data(), kept.width, kept.height, 4 * kept.width, QImage::Format_RGBA8888);
    // A counter-check: the same comparison on a copy moved by one pixel has to fail, which shows
    // that the tolerance above is tight enough to notice it.
    EXPECT_FALSE(ZandrivelCore::Testing::ImagesNear(RgbaOfQImage(keptImage.copy(1, 0, kept.width, kept.height)),
                                                    reference, 2, 0))
        << "a one-pixel shift is seen";

    // The page as pdftoppm renders it: one A4 page with the image at the
    // printable area's corner. Poppler draws an image one pixel wider and
    // higher than its box (it rounds the far edges up), so the image comes
    // out resampled by 1141/1140: thin lines change by more than 64 levels on
    // about half a percent of the pixels, while a shift of two pixels changes
    // more than 0.8 percent.
    QProcess render;
    // Rendered at the printer's own resolution, so a pixel of the PNG stands for one of the
    // printer's.
    render.start("pdftoppm", {"-r", QString::number(KPrintTestDpi), "-png", m_pdf, m_folder.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0);
    ASSERT_EQ(QDir(m_folder.path()).entryList({"page-*.png"}), QStringList{"page-1.png"}) << "one page";
    TRgbaImage rendered;
    ASSERT_EQ(ZandrivelCore::Testing::ReadPngFile(m_folder.filePath("page-1.png").toStdString(), rendered), "");
    // A4 is 595 by 842 points, which at 150 dpi makes 1239.6 by 1754.2 pixels, rounded up to whole
    // ones.
    EXPECT_EQ(rendered.width, 1240);
    EXPECT_EQ(rendered.height, 1755);
    const QImage whole(rendered.rgba.data(), rendered.width, rendered.height, 4 * rendered.width,
                       QImage::Format_RGBA8888);
    // Cuts a piece of the expected size out of the page, beginning at the margin of 50 pixels plus
    // the given shift.
    auto renderedAt = [&](int dx, int dy) {
        return RgbaOfQImage(
            whole.copy(KPrintTestMarginPixels + dx, KPrintTestMarginPixels + dy, expected.width(), expected.height()));
    };
    // The share of 0.006 lies between the half percent that resampling changes and the 0.8 percent
    // of a two-pixel shift. So the true position passes, and a shift to the side or down fails.
    EXPECT_TRUE(ZandrivelCore::Testing::ImagesNear(renderedAt(0, 0), reference, 64, 0.006));
    EXPECT_FALSE(ZandrivelCore::Testing::ImagesNear(renderedAt(2, 0), reference, 64, 0.006));
    EXPECT_FALSE(ZandrivelCore::Testing::ImagesNear(renderedAt(0, 2), reference, 64, 0.006));
}

TEST_F(MapViewPrintTest, PageShowsTheScreensCentreAndScaleWithTheFooterInTheBottomRightCorner) {
    const QRectF portrait = MakeTestPrinter(m_pdf, QPageSize::A4, KPrintTestDpi)->pageRect(QPrinter::DevicePixel);
    const QRectF landscape =
        MakeTestPrinter(m_pdf, QPageSize::A4, KPrintTestDpi, QPageLayout::Landscape)->pageRect(QPrinter::DevicePixel);
    // Both orientations, as the footer must keep to the corner whatever the shape of the page.
    for (const QRectF& page : {portrait, landscape}) {
        SCOPED_TRACE(page.width());
        const QImage printed = ExpectedPage(page.size());
        const QImage bare = BareMap(page.size());
        ASSERT_EQ(printed.size(), bare.size());
        // The two pages differ by the footer alone, so the area where they differ is the footer's
        // box.
        const QRect footer = DifferingArea(printed, bare);
        ASSERT_FALSE(footer.isEmpty());
        // 150 / 8 is a whole-number division and gives 18. right() is the last column inside the
        // box, hence the 1 taken off: on a page 1140 wide with the footer ending at column 1121,
        // 1140 - 1 - 1121 is 18.
        EXPECT_EQ(printed.width() - 1 - footer.right(), KFooterMarginPixels);
        EXPECT_EQ(printed.height() - 1 - footer.bottom(), KFooterMarginPixels);
        EXPECT_NEAR(footer.width(), 2 * KPrintTestDpi, 1) << "two inches wide";
        // The grey border halfway up its right edge, and red text inside.
        const QColor border = printed.pixelColor(footer.right(), footer.center().y());
        EXPECT_NEAR(border.red(), 170, 30);
        // Equal channels make it a grey; the wide range above allows for a border blended with
        // what lies under it.
        EXPECT_EQ(border.red(), border.green());
        EXPECT_EQ(border.red(), border.blue());
        bool red = false;
        for (int y = footer.top(); y <= footer.bottom() && !red; ++y) {
            for (int x = footer.left(); x <= footer.right() && !red; ++x) {
                const QColor c = printed.pixelColor(x, y);
                // Well apart from grey, where all channels are equal. One such pixel is enough,
                // and both loops then stop.
                red = c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        }
        EXPECT_TRUE(red) << "the address line in red";
    }

    // The page keeps the view's centre and scale and so shows more map around
    // it, at a scale where the page stays within the map.
    ASSERT_EQ(m_view->Framework()->SetScaleDenominator(20000), Result::Success);
    auto copy = PrintCopy();
    ASSERT_EQ(DrawPrintPageImage(*copy, *m_view->Framework(), portrait.size(), KPrintTestDpi).code, Result::Success);
    // The copy's state is read after the drawing, so it tells what the page showed.
    const ZandrivelCore::ViewState screen = m_view->Framework()->GetViewState();
    const ZandrivelCore::ViewState paper = copy->GetViewState();
    EXPECT_NEAR(paper.centreLongitude, screen.centreLongitude, 1e-7);
    EXPECT_NEAR(paper.centreLatitude, screen.centreLatitude, 1e-7);
    EXPECT_NEAR(paper.scaleDenominator, screen.scaleDenominator, 1);
    double screenExtent[4] = {}, paperExtent[4] = {};
    ASSERT_EQ(m_view->Framework()->GetViewExtentRect(ZandrivelCore::CoordType::Degrees, screenExtent), Result::Success);
    ASSERT_EQ(copy->GetViewExtentRect(ZandrivelCore::CoordType::Degrees, paperExtent), Result::Success);
    // The first two values are the lower bounds and the last two the upper ones. With the same
    // centre and scale, the paper has to reach further on all four sides.
    EXPECT_LT(paperExtent[0], screenExtent[0]);
    EXPECT_LT(paperExtent[1], screenExtent[1]);
    EXPECT_GT(paperExtent[2], screenExtent[2]);
    EXPECT_GT(paperExtent[3], screenExtent[3]);
}

TEST_F(MapViewPrintTest, CancelledPrintDialogPrintsNothingAndATooLargePageIsRefusedWithCode2) {
    UsePrinter(QPageSize::A4, KPrintTestDpi);
    {
        ModalScript script({Cancel()});
        Action(*m_window, "actionPrint")->trigger();
        EXPECT_TRUE(script.Finished());
    }
    // The cancel comes before any drawing, so neither an image nor a file is made.
    EXPECT_EQ(m_view->PageImagesDrawn(), 0);
    EXPECT_FALSE(QFile::exists(m_pdf));

    // A0 at 2400 dpi is 8.9 thousand million pixels: refused before anything
    // is allocated for it, the copy's display untouched.
    UsePrinter(QPageSize::A0, 2400);
    ModalRecord error;
    {
        // Two modals in this order: the print dialog is accepted, then the error box is read into
        // error and closed.
        ModalScript script({AcceptPrintDialog(), ReadAndPress(error)});
        Action(*m_window, "actionPrint")->trigger();
        EXPECT_TRUE(WaitUntil([&] { return script.Finished(); }));
        EXPECT_TRUE(script.Unexpected().empty());
    }
    // Put together by the same function as the box's own text, so the check is on the action named
    // and on the code.
    EXPECT_EQ(error.text.toStdString(), ErrorBoxMessage("failed to draw the map for printing", Result::NoMemory));
    EXPECT_EQ(m_view->PageImagesDrawn(), 0);
    EXPECT_FALSE(QFile::exists(m_pdf)) << "nothing printed";
    // Calls the drawing directly, as the view's way shows just the message. Here the code, the
    // missing image and the copy's unchanged width can be seen.
    auto copy = PrintCopy();
    const ZandrivelCore::ViewState before = copy->GetViewState();
    const QRectF huge = MakeTestPrinter(m_pdf, QPageSize::A0, 2400)->pageRect(QPrinter::DevicePixel);
    const TPrintPageImage page = DrawPrintPageImage(*copy, *m_view->Framework(), huge.size(), 2400);
    EXPECT_EQ(page.code, Result::NoMemory);
    EXPECT_TRUE(page.image.isNull());
    EXPECT_EQ(copy->GetViewState().widthPixels, before.widthPixels);
}

TEST_F(MapViewPrintTest, PreviewDrawsAgainOnlyForANewPageRectangle) {
    UsePrinter(QPageSize::A4, KPrintTestDpi);
    // -1 means that the queued step did not run, which no count of images could be mistaken for.
    int opened = -1, turned = -1, repainted = -1;
    QRectF landscapeRect;
    {
        ModalScript script({[&](QWidget& modal) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(&modal);
            ASSERT_NE(preview, nullptr) << modal.metaObject()->className();
            // Queued, so that it runs in the preview's own event loop after this handler has
            // returned. By then the preview has asked for its first page, which opened counts.
            QMetaObject::invokeMethod(
                preview,
                [&, preview] {
                    opened = m_view->PageImagesDrawn();
                    for (QAction* action : preview->findChildren<QAction*>()) {
                        // The action is found by its English text, so this needs Qt's own texts
                        // untranslated.
                        if (action->text() == QStringLiteral("Landscape"))
                            action->trigger();
                    }
                    turned = m_view->PageImagesDrawn();
                    // Read while the preview is open, as its printer belongs to the dialog. The
                    // check at the end uses it to show that the page really was turned.
                    landscapeRect = preview->printer()->pageRect(QPrinter::DevicePixel);
                    // Makes the preview ask for its page again with nothing changed. The view then
                    // has to use the image it already has.
                    preview->findChild<QPrintPreviewWidget*>()->updatePreview();
                    repainted = m_view->PageImagesDrawn();
                    preview->reject();
                },
                Qt::QueuedConnection);
        }});
        Action(*m_window, "actionPrint_Preview")->trigger();
        EXPECT_TRUE(script.Finished());
        EXPECT_TRUE(script.Unexpected().empty());
    }
    // The counts run on: 1 on opening, 2 after the turn to landscape, and still 2 after the
    // repaint.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(turned, 2) << "the landscape page is drawn anew";
    EXPECT_EQ(repainted, 2) << "the same rectangle again draws nothing";
    EXPECT_GT(landscapeRect.width(), landscapeRect.height());
    EXPECT_FALSE(QFile::exists(m_pdf)) << "a preview prints nothing";
}

} // namespace
} // namespace ShellTesting
