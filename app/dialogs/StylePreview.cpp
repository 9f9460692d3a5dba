#include "dialogs/StylePreview.h"

#include "api/legend/Legend.h"
#include "dialogs/AppHelpers.h"
#include "dialogs/StyleNode.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"

#include <QImage>
#include <QLineEdit>
#include <QPixmap>

using namespace ZandrivelCore;

std::string ElementPreviewStyleSheet(const CStyleNode& node) {
    // The sheet has no document type of its own: a reference to an entity of
    // the opened sheet would make it unreadable, so such a value is written as
    // the text it is and draws without the entity, as without any definition
    // from elsewhere.
    return "<ZandrivelStyleSheet><layer name='_temp'>" +
           StyleNodeXml(node, StyleXmlLayout::Compact, 0, CompilerEntityNames()) + "</layer></ZandrivelStyleSheet>";
}

bool PrepareElementPreview(Legend& legend, const std::string& previewSheet) {
    const uint32_t code = legend.SetStyleSheetText(previewSheet);
    legend.SetBackgroundColor(Color(0xFFFFFFFF));
    legend.SetMarginWidth(0, "px");
    legend.SetMinLineHeight(1.5, "cm");
    return code == Result::Success;
}

QPixmap PixmapOfBitmap(const Bitmap& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QPixmap();
    image.fill(Qt::transparent);
    CopyBitmapToImage(bitmap, image);
    return QPixmap::fromImage(image);
}

bool WriteFieldIntoNode(CStyleNode& node, const std::string& attribute, const QLineEdit& field) {
    const std::string text = ToUtf8Text(field.text());
    if (text == node.Attribute(attribute))
        return false;
    node.SetAttribute(attribute, text);
    return true;
}

bool PickColorIntoNode(QWidget* parent, CStyleNode& node, const std::string& attribute, QLineEdit& field) {
    if (!PickColorIntoLineEdit(parent, field, AlphaChannel::Shown))
        return false;
    node.SetAttribute(attribute, ToUtf8Text(field.text()));
    return true;
}
