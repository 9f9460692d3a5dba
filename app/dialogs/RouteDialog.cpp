#include "dialogs/RouteDialog.h"

#include "api/framework/Framework.h"
#include "dialogs/AppHelpers.h"
#include "dialogs/PushPinGlyphs.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/paint/Color.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontSpec.h"
#include "graphics/text/TextRun.h"
#include "ui_RouteDialog.h"

#include <utility>

#include <QIcon>
#include <QImage>
#include <QListWidgetItem>
#include <QPixmap>

using ZandrivelCore::Result;

namespace {

// Each pictogram is drawn at this size into a square cell of this side, the
// pen this far down the cell: the icon font's pictograms fill the cell there.
constexpr int32_t KGlyphCell = 36;
constexpr double KGlyphSize = 32;
constexpr double KGlyphBaseline = 18;
const char KIconFontFamily[] = "Mapkey Icons";

// What an item says when its pictogram cannot be drawn (the icon font is
// missing): the code as four upper-case hexadecimal digits, "E010".
QString CodeText(char16_t code) { return QStringLiteral("%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper(); }

// Draws the pictogram into the cleared context; false when no typeface has it.
bool DrawGlyph(ZandrivelCore::Font& font, ZandrivelCore::C32BitColorBitmapGraphicsContext& context, char16_t code) {
    uint32_t drawn = Result::General;
    uint32_t thrown = ZandrivelCore::ResultOf([&] {
        ZandrivelCore::TextRunParam param;
        ZandrivelCore::TextRunResult result;
        drawn = ZandrivelCore::DrawTextRun(font, &context, ZandrivelCore::String(&code, 1),
                                           ZandrivelCore::Point2<double>(0, KGlyphBaseline), param, result);
    });
    return thrown == Result::Success && drawn == Result::Success;
}

} // namespace

RouteDialog::RouteDialog(QWidget* parent, ZandrivelCore::Framework& framework, std::string colorTextUtf8,
                         char16_t glyph)
    : QDialog(parent), m_form(std::make_unique<Ui::RouteDialog>()), m_framework(framework),
      m_colorText(std::move(colorTextUtf8)), m_glyph(glyph) {
    m_form->setupUi(this);
    PopulateGlyphList();
}

RouteDialog::~RouteDialog() = default;

void RouteDialog::UpdatePushPinControls() {
    const bool on = m_form->addPushPin->isChecked() || m_form->cutPushPin->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(m_form->pushPinNameLabel), static_cast<QWidget*>(m_form->pushPinName),
          static_cast<QWidget*>(m_form->pushPinDescLabel), static_cast<QWidget*>(m_form->pushPinDesc),
          static_cast<QWidget*>(m_form->pushPinColor), static_cast<QWidget*>(m_form->pushPinGlyph),
          static_cast<QWidget*>(m_form->useAsWayPoint)})
        control->setEnabled(on);
}

void RouteDialog::on_setStartOfRoute_clicked() { UpdatePushPinControls(); }

void RouteDialog::on_setEndOfRoute_clicked() { UpdatePushPinControls(); }

void RouteDialog::on_addPushPin_clicked() { UpdatePushPinControls(); }

void RouteDialog::on_cutPushPin_clicked() { UpdatePushPinControls(); }

void RouteDialog::on_pushPinColor_clicked() {
    std::string chosen = PickColor(this, m_colorText, AlphaChannel::Hidden);
    if (chosen.empty())
        return;
    const bool changed = chosen != m_colorText;
    m_colorText = std::move(chosen);
    if (changed)
        PopulateGlyphList();
}

void RouteDialog::on_pushPinGlyph_currentItemChanged(QListWidgetItem* current, QListWidgetItem*) {
    // The list is cleared before it is filled again: no current item then.
    if (current)
        m_glyph = char16_t(current->type() & 0xFFFF);
}

void RouteDialog::PopulateGlyphList() {
    QListWidget& list = *m_form->pushPinGlyph;
    // Clearing makes the current item null, which keeps the glyph.
    list.clear();
    list.setIconSize(QSize(KGlyphCell, KGlyphCell));
    ZandrivelCore::FontSpec spec;
    spec.name = ZandrivelCore::String(KIconFontFamily);
    ZandrivelCore::Font::SetSize(spec, KGlyphSize);
    ZandrivelCore::Font font = m_framework.MakeFont(spec);
    std::unique_ptr<ZandrivelCore::C32BitColorBitmapGraphicsContext> context =
        m_framework.CreateBitmapContext(KGlyphCell, KGlyphCell);
    ZandrivelCore::Color color{ZandrivelCore::String(m_colorText)};
    // No colour, or an invisible one, would draw nothing to choose from.
    if (color.Alpha() == 0)
        color = ZandrivelCore::Color(ZandrivelCore::Color::OpaqueBlack);
    context->SetColor(color);

    const auto append = [&](char16_t code, const QString& text) {
        QImage image(KGlyphCell, KGlyphCell, QImage::Format_ARGB32_Premultiplied);
        CopyBitmapToImage(*context->GetBitmap(), image);
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), text, &list, int(code));
        if (code == m_glyph)
            list.setCurrentItem(item);
    };
    context->Clear();
    append(0, QStringLiteral("(no custom glyph)"));
    for (const PushPinGlyph& glyph : KPushPinGlyphs) {
        context->Clear();
        // Without the icon font the item still offers the code, named by its number.
        const bool drawn = DrawGlyph(font, *context, glyph.code);
        append(glyph.code, drawn ? QString() : CodeText(glyph.code));
    }
}
