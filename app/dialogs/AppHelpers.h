#pragma once

#include <cstddef>
#include <string>

class QImage;
class QString;
class QLineEdit;
class QWidget;

namespace ZandrivelCore {
class Bitmap;
}

// Whether a colour chooser offers and reports the alpha channel.
enum class AlphaChannel {
    Hidden,
    Shown,
};

// Copies a 32-bit colour bitmap (bytes alpha, blue, green, red) into an image
// of format QImage::Format_ARGB32_Premultiplied, pixel for pixel from the top
// left. Only the rows and columns both have are copied; the image's other
// pixels keep their values. Other bitmap types or image formats copy nothing.
void CopyBitmapToImage(const ZandrivelCore::Bitmap& bitmap, QImage& image);

// Asks for the name of a file to save of one type ("PNG files") with a default
// suffix ("png", no dot), all UTF-8. Returns the UTF-8 name, empty on cancel.
std::string ChooseSaveFileName(QWidget* parent, const std::string& caption, const std::string& fileTypeName,
                               const std::string& suffix);

// Writes the bytes as the whole file through a temporary file that replaces
// it only when every byte reached the disk, so a failed save keeps the old
// file. Returns true on success.
bool SaveWholeFile(const std::string& fileNameUtf8, const void* data, size_t length);

// Lets the user choose a colour, starting from colour text of the style-sheet
// kind; returns "#RRGGBB" (or "#RRGGBBAA" with the alpha channel shown) in
// upper-case hexadecimal, or empty text on cancel.
std::string PickColor(QWidget* parent, const std::string& colorTextUtf8, AlphaChannel alpha);

// PickColor on the line edit's colour text; a chosen colour replaces the text.
// Returns true when a colour was chosen.
bool PickColorIntoLineEdit(QWidget* parent, QLineEdit& lineEdit, AlphaChannel alpha);

// True when the whole text is one colour text of the style-sheet kind (a
// name, a hexadecimal form or a '+' mixture), as the colour pickers offer to replace.
bool IsWholeColorText(const QString& text);
