#pragma once

#include <string>

class CStyleNode;
class QLineEdit;
class QPixmap;
class QWidget;

namespace ZandrivelCore {
class Bitmap;
class Legend;
} // namespace ZandrivelCore

// What the line and shape editors share: their preview style sheet, the
// legend's settings for it, and how a field's text reaches the element.

// The element alone in the temporary layer "_temp" of a sheet of its own, so
// that a preview shows what the element's own attributes draw.
std::string ElementPreviewStyleSheet(const CStyleNode& node);

// Gives the legend the preview sheet, an opaque white background, no margin
// and lines at least 1.5 cm high; the settings stay after the editor closes.
// False when the sheet cannot be read (a value the style compiler rejects):
// the legend then still holds the sheet it drew last, which is no preview of
// this element.
bool PrepareElementPreview(ZandrivelCore::Legend& legend, const std::string& previewSheet);

// The bitmap as a premultiplied pixmap of its size; null for an empty bitmap.
QPixmap PixmapOfBitmap(const ZandrivelCore::Bitmap& bitmap);

// Writes the field's text into the node's attribute when the two differ
// exactly (an empty text removes the attribute); true when it wrote.
bool WriteFieldIntoNode(CStyleNode& node, const std::string& attribute, const QLineEdit& field);

// Lets the user pick a colour with alpha for the field; a chosen colour goes
// into the field and the attribute. True when one was chosen.
bool PickColorIntoNode(QWidget* parent, CStyleNode& node, const std::string& attribute, QLineEdit& field);
