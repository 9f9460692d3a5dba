#include "dialogs/AppHelpers.h"

#include "foundation/core/String.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/paint/Color.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <QColorDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QSaveFile>

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The custom colours every colour dialog of the application offers.
void SetCustomColors() {
    QColorDialog::setCustomColor(0, QColor(196, 2, 51));
    QColorDialog::setCustomColor(1, QColor(0, 159, 127));
    QColorDialog::setCustomColor(2, QColor(0, 135, 189));
    QColorDialog::setCustomColor(3, QColor(255, 211, 0));
}

std::string ColorText(const QColor& color, AlphaChannel alpha) {
    char text[16];
    if (alpha == AlphaChannel::Shown)
        std::snprintf(text, sizeof text, "#%.2X%.2X%.2X%.2X", unsigned(color.red()), unsigned(color.green()),
                      unsigned(color.blue()), unsigned(color.alpha()));
    else
        std::snprintf(text, sizeof text, "#%.2X%.2X%.2X", unsigned(color.red()), unsigned(color.green()),
                      unsigned(color.blue()));
    return text;
}

} // namespace

void CopyBitmapToImage(const ZandrivelCore::Bitmap& bitmap, QImage& image) {
    if (bitmap.Type() != ZandrivelCore::BitmapType::Color32 || bitmap.Empty() || bitmap.Pixels() == nullptr)
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied || image.isNull())
        return;
    // The map image and the engine's display can differ in size for a moment
    // (a paint before the first resize, a refused resize): copy the overlap only.
    int width = std::min(image.width(), int(bitmap.Width()));
    int height = std::min(image.height(), int(bitmap.Height()));
    for (int row = 0; row < height; ++row) {
        const uint8_t* source = bitmap.Row(row);
        auto* target = reinterpret_cast<uint32_t*>(image.scanLine(row));
        for (int column = 0; column < width; ++column, source += 4) {
            // Bytes alpha, blue, green, red become the word 0xAARRGGBB.
            target[column] =
                uint32_t(source[0]) << 24 | uint32_t(source[3]) << 16 | uint32_t(source[2]) << 8 | uint32_t(source[1]);
        }
    }
}

std::string ChooseSaveFileName(QWidget* parent, const std::string& caption, const std::string& fileTypeName,
                               const std::string& suffix) {
    QString filter = FromUtf8(fileTypeName) + QStringLiteral(" (*.") + FromUtf8(suffix) + QStringLiteral(")");
    QFileDialog dialog(parent, FromUtf8(caption), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(FromUtf8(suffix));
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return {};
    return ToUtf8(files.first());
}

std::string PickColor(QWidget* parent, const std::string& colorTextUtf8, AlphaChannel alpha) {
    ZandrivelCore::Color color(ZandrivelCore::String(colorTextUtf8.data(), colorTextUtf8.size()));
    uint32_t word = color.Word();
    int initialAlpha = alpha == AlphaChannel::Shown ? int(word >> 24) : 255;
    QColor initial(int(word & 0xFF), int(word >> 8 & 0xFF), int(word >> 16 & 0xFF), initialAlpha);
    // The alpha channel is shown before the colour is set: a dialog without
    // it takes the colour as opaque, and transparent black would start opaque.
    QColorDialog dialog(parent);
    if (alpha == AlphaChannel::Shown)
        dialog.setOption(QColorDialog::ShowAlphaChannel);
    dialog.setCurrentColor(initial);
    SetCustomColors();
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return ColorText(dialog.currentColor(), alpha);
}

bool PickColorIntoLineEdit(QWidget* parent, QLineEdit& lineEdit, AlphaChannel alpha) {
    std::string chosen = PickColor(parent, ToUtf8(lineEdit.text()), alpha);
    if (chosen.empty())
        return false;
    lineEdit.setText(FromUtf8(chosen));
    return true;
}

bool IsWholeColorText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const ZandrivelCore::String engineText(utf8.constData(), static_cast<size_t>(utf8.size()));
    ZandrivelCore::Color color;
    const size_t used = color.Parse(engineText);
    return used > 0 && used == engineText.Length();
}

bool SaveWholeFile(const std::string& fileNameUtf8, const void* data, size_t length) {
    QSaveFile file(FromUtf8(fileNameUtf8));
    // Unbuffered, so that a short write shows in write's own count: a text
    // smaller than Qt's buffer would otherwise reach the disk only in commit,
    // whose flush let a failed write pass and replaced the file with a cut one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // A file left uncommitted is discarded when it goes out of scope.
    if (file.write(static_cast<const char*>(data), static_cast<qint64>(length)) != static_cast<qint64>(length))
        return false;
    return file.commit();
}
