/*
 * Prints the current map view, straight to a printer or through a preview. MapForm::Print obtains
 * the printer, copies the view's framework at the printer's resolution and answers paint requests
 * with one lambda. That lambda calls DrawPrintPageImage, which gives the copy the view's state and
 * the page's pixel size, renders the map, lays a legend over it as a footer and copies the result
 * into a QImage. The image is reused for as long as the page rectangle stays the same. A failure
 * travels back as a null image with a code and a message.
 */
#include "api/framework/Framework.h"
#include "api/legend/Legend.h"
#include "api/view/ViewState.h"
#include "dialogs/AppHelpers.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/paint/Color.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "shell/ErrorBox.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"
#include "shell/PrintPage.h"

#include <memory>
#include <utility>

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSettings>

using ZandrivelCore::Result;

namespace {

const char KPrintMapFailure[] = "failed to draw the map for printing";
const char KPrintLegendFailure[] = "could not create Legend object when printing";
const QString KFooterAddressKey = QStringLiteral("print/footerAddress");
const QString KDefaultFooterAddress = QStringLiteral("zandrivel.example");
// The view keeps the same limits on its own framework.
constexpr double KPrintMinimumScaleDenominator = 1000;
// The footer: the title with the scale, and the scale bar.
constexpr int32_t KFooterLegendFlags =
    ZandrivelCore::Legend::KTitleFlag | ZandrivelCore::Legend::KScaleTextFlag | ZandrivelCore::Legend::KScaleBarFlag;

// Returns null with the reason in code when the legend cannot be created or one of its settings
// fails, so a half-configured legend does not reach DrawFooter.
std::unique_ptr<ZandrivelCore::Legend> MakeFooterLegend(const ZandrivelCore::Framework& printCopy, uint32_t& code) {
    std::unique_ptr<ZandrivelCore::Legend> legend = ZandrivelCore::Legend::Create(printCopy, KFooterLegendFlags, code);
    if (!legend)
        return nullptr;
    code = ZandrivelCore::ResultOf([&] {
        legend->SetMinLineHeight(7, "pt");
        legend->SetFontSize(7, "pt");
        legend->AddTextLine(ZandrivelCore::String());
        legend->SetTextColor(ZandrivelCore::Color(0xFF291FB2));
        // Read anew each time a footer is made, so a changed setting shows on the next page drawn
        // without a restart.
        const QString address = QSettings().value(KFooterAddressKey, KDefaultFooterAddress).toString();
        legend->AddTextLine(ZandrivelCore::String((QStringLiteral("ZANDRIVEL    ") + address).toStdString()));
        legend->SetBorder(ZandrivelCore::Color(0xFFAAAAAA), 1, 4, "pt");
        legend->SetBackgroundColor(ZandrivelCore::Color(0xC8FFFFFF));
    });
    if (code != Result::Success)
        return nullptr;
    return legend;
}

// Draws the footer into the print copy's map bitmap; a footer that cannot be
// drawn is left out without a word, as the page is still worth printing.
void DrawFooter(ZandrivelCore::Framework& printCopy, ZandrivelCore::Legend& legend, int32_t width, int32_t height,
                int printerDpi) {
    Result legendResult(Result::Success);
    const ZandrivelCore::Bitmap footer = legend.CreateBitmap(2, "in", ZandrivelCore::Point(), 0, legendResult);
    if (legendResult.Code() != Result::Success || footer.Width() <= 0 || footer.Height() <= 0)
        return;
    // One eighth of an inch from the printable area's right and bottom edges.
    const int margin = printerDpi / 8;
    // Computed in double and narrowed once at the end. On a page 4960 pixels wide at 600 dpi the
    // margin is 600 / 8 = 75, so a footer 1200 pixels wide starts at x = 4960 - 1200 - 75 = 3685.
    // A footer wider than the page gives a negative x.
    const auto x = static_cast<int32_t>(double(width) - double(footer.Width()) - double(margin));
    const auto y = static_cast<int32_t>(double(height) - double(footer.Height()) - double(margin));
    printCopy.MapBitmapContext().DrawBitmap(footer, ZandrivelCore::Point(x, y));
}

// Leaves the image null, which is what Print tests to tell a failure from a drawn page.
TPrintPageImage Failed(uint32_t code, const char* failure) {
    TPrintPageImage page;
    page.code = code;
    page.failure = failure;
    return page;
}

} // namespace

// The two frameworks must be separate objects: printCopy gets new limits, a new state and a new
// size here, while view is only asked for its state. Each step runs only while code is still
// Success, so the first failure is the one returned.
TPrintPageImage DrawPrintPageImage(ZandrivelCore::Framework& printCopy, ZandrivelCore::Framework& view,
                                   QSizeF pagePixels, int printerDpi) {
    // Fractions of a pixel are cut off, so a side shorter than one pixel becomes 0 and is refused
    // below.
    const auto width = static_cast<int64_t>(pagePixels.width());
    const auto height = static_cast<int64_t>(pagePixels.height());
    if (width <= 0 || height <= 0)
        return Failed(Result::InvalidArgument, KPrintMapFailure);
    // Checked before the copy is resized: its bitmap is made at that size.
    if (width > KMaxPrintPagePixels / height)
        return Failed(Result::NoMemory, KPrintMapFailure);
    // Both sides are at least 1 and their product is at most KMaxPrintPagePixels, so each fits 32
    // bits. The check divides because a product could overflow: at a height of 14031 the quotient
    // is 10690, so a width of 9921 passes and 10691 fails.
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    uint32_t code = printCopy.SetViewLimits(KPrintMinimumScaleDenominator, 0);
    if (code == Result::Success)
        code = printCopy.SetViewState(view.GetViewState());
    // Must follow SetViewState: the state carries the window's own pixel size, which would
    // otherwise replace the page's.
    if (code == Result::Success)
        code = printCopy.Resize(w, h);
    const ZandrivelCore::Bitmap* bitmap = code == Result::Success ? printCopy.GetMapBitmap(code) : nullptr;
    if (!bitmap)
        return Failed(code, KPrintMapFailure);
    std::unique_ptr<ZandrivelCore::Legend> legend = MakeFooterLegend(printCopy, code);
    if (!legend)
        return Failed(code, KPrintLegendFailure);
    // Has to run before CopyBitmapToImage, which takes the map and the footer together out of the
    // map bitmap.
    code = ZandrivelCore::ResultOf([&] { DrawFooter(printCopy, *legend, w, h, printerDpi); });
    if (code != Result::Success)
        return Failed(code, KPrintMapFailure);
    TPrintPageImage page;
    page.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation by being null, not by throwing.
    if (page.image.isNull())
        return Failed(Result::NoMemory, KPrintMapFailure);
    CopyBitmapToImage(*bitmap, page.image);
    return page;
}

// An empty factory brings back the default high-resolution printer. A factory that returns null
// makes Print end without a message.
void MapForm::SetPrinterFactory(PrinterFactory factory) { m_printerFactory = std::move(factory); }

void MapForm::Print(PrintMode mode) {
    if (!m_framework)
        return;
    std::unique_ptr<QPrinter> printer =
        m_printerFactory ? m_printerFactory() : std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!printer)
        return;
    // The dialog comes before the framework copy because the user may change the printer's
    // resolution in it, and because cancelling then costs no copy.
    if (mode == PrintMode::Direct) {
        QPrintDialog dialog(printer.get(), this);
        dialog.setWindowTitle(tr("Print Map"));
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    uint32_t code = Result::Success;
    std::unique_ptr<ZandrivelCore::Framework> printCopy =
        m_framework->Copy(code, ZandrivelCore::CloneMode::RereadIndexes, ZandrivelCore::FontCopy::With);
    if (printCopy)
        code = printCopy->SetResolutionDpi(printer->resolution());
    if (!printCopy || code != Result::Success) {
        ShowError(m_mainWindow, "failed to make a Zandrivel::Framework copy for printing", code);
        return;
    }
    // The lambda below captures these two and printCopy by reference. They outlive its use, since
    // preview.exec() returns only when the preview is closed.
    QImage pageImage;
    QRectF pageRect;
    // The preview asks again whenever it needs its pages; only a new page
    // rectangle (another paper size or orientation) draws the map again.
    auto paintPage = [&](QPrinter* target) {
        const QRectF rect = target->pageRect(QPrinter::DevicePixel);
        // Qt compares points and sizes of doubles fuzzily.
        if (pageImage.isNull() || rect.topLeft() != pageRect.topLeft() || rect.size() != pageRect.size()) {
            TPrintPageImage page = DrawPrintPageImage(*printCopy, *m_framework, rect.size(), target->resolution());
            // pageImage and pageRect are left untouched on failure, so the next request for this
            // rectangle tries to draw it again.
            if (page.image.isNull()) {
                ShowError(m_mainWindow, page.failure, page.code);
                return;
            }
            // Counts pages really rendered; a repaint from the kept image does not add to it.
            ++m_pageImagesDrawn;
            pageImage = std::move(page.image);
            pageRect = rect;
        }
        QPainter painter(target);
        // A PDF keeps the page image without the losses of JPEG.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        // Unless the printer is set to full page, Qt puts the painter's origin at the corner of
        // the printable area, so an image of pageRect's size belongs at 0, 0.
        painter.drawImage(QPointF(0, 0), pageImage);
        painter.end();
    };
    if (mode == PrintMode::Preview) {
        QPrintPreviewDialog preview(printer.get(), this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, paintPage);
        preview.exec();
    } else {
        paintPage(printer.get());
    }
}
