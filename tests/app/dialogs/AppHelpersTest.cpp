/*
 * Checks the application's dialog and painting helpers against real Qt images and dialogs. The
 * copy tests fill a source bitmap with pixels that encode their own position and a target image
 * with a marker word, so a misplaced or extra write shows up as a wrong value. The dialog tests
 * call helpers that block until a modal dialog closes. A ModalScript must therefore exist before
 * such a call, and its handlers read the open dialog and answer it. Finished() afterwards confirms
 * that the scripted dialogs really appeared.
 */
#include "dialogs/AppHelpers.h"

#include "ModalScript.h"
#include "graphics/bitmap/Bitmap.h"

#include <cstring>
#include <optional>

#include <QColorDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTesting;
using ZandrivelCore::Bitmap;
using ZandrivelCore::BitmapType;

namespace {

// A 32-bit bitmap whose pixel (x, y) holds the bytes 0xFF, x, y, 0x80.
Bitmap Numbered(int32_t width, int32_t height, uint32_t rowBytes = 0) {
    Bitmap bitmap(BitmapType::Color32, width, height, rowBytes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Going through Row(y) rather than one running pointer keeps the pattern right when
            // rowBytes leaves padding after the last pixel of a row.
            uint8_t* pixel = bitmap.Row(y) + 4 * x;
            pixel[0] = 0xFF;
            pixel[1] = uint8_t(x);
            pixel[2] = uint8_t(y);
            pixel[3] = 0x80;
        }
    }
    return bitmap;
}

// The word expected in the image for the pixel that Numbered writes. The bitmap bytes are alpha,
// blue, green, red, so x lands in blue, y in green and 0x80 in red: pixel (2, 1) holds FF 02 01 80
// and becomes 0xFF800102.
uint32_t NumberedWord(int x, int y) { return 0xFF800000u | uint32_t(y) << 8 | uint32_t(x); }

// Its top byte is 0x12 while NumberedWord has 0xFF there, so the marker cannot be mistaken for a
// copied pixel.
constexpr uint32_t KUntouched = 0x12345678;

QImage Image(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(KUntouched);
    return image;
}

} // namespace

TEST(CopyBitmapToImage, ByteOrder) {
    Bitmap bitmap(BitmapType::Color32, 1, 1);
    // Four different values, so any swapped pair of channels fails. Alpha is 0xFF because the
    // image is premultiplied and a lower alpha would make pixelColor() return rescaled colours.
    const uint8_t bytes[] = {0xFF, 0x10, 0x20, 0x30};
    std::memcpy(bitmap.Pixels(), bytes, 4);
    QImage image = Image(1, 1);
    CopyBitmapToImage(bitmap, image);
    QColor pixel = image.pixelColor(0, 0);
    EXPECT_EQ(pixel.alpha(), 0xFF);
    EXPECT_EQ(pixel.red(), 0x30);
    EXPECT_EQ(pixel.green(), 0x20);
    EXPECT_EQ(pixel.blue(), 0x10);
}

TEST(CopyBitmapToImage, CopiesTheOverlapOnly) {
    struct Case {
        const char* name;
        int bitmapWidth, bitmapHeight;
        // Bytes from one bitmap row to the next. Five pixels take 20 bytes, so the case with 64
        // leaves 44 bytes of padding that must not reach the image.
        uint32_t rowBytes;
        int imageWidth, imageHeight;
    };
    const Case cases[] = {
        {"same size", 5, 4, 0, 5, 4},
        {"padded bitmap rows", 5, 4, 64, 5, 4},
        {"image larger than the bitmap (a paint before a HiDPI resize)", 3, 2, 0, 8, 6},
        {"image wider, bitmap taller", 3, 6, 0, 7, 2},
        {"bitmap larger than the image", 9, 9, 0, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap = Numbered(c.bitmapWidth, c.bitmapHeight, c.rowBytes);
        QImage image = Image(c.imageWidth, c.imageHeight);
        CopyBitmapToImage(bitmap, image);
        for (int y = 0; y < c.imageHeight; ++y) {
            for (int x = 0; x < c.imageWidth; ++x) {
                // With a 3 by 2 bitmap in an 8 by 6 image, (2, 1) must hold 0xFF800102, while (3,
                // 1) and (2, 2) must still hold the marker. The loop covers the whole image, so
                // writes beyond the overlap are caught too.
                bool inside = x < c.bitmapWidth && y < c.bitmapHeight;
                ASSERT_EQ(image.pixel(x, y), inside ? NumberedWord(x, y) : KUntouched) << x << ", " << y;
            }
        }
    }
}

TEST(CopyBitmapToImage, EmptyOrForeignInputsCopyNothing) {
    Bitmap bitmap = Numbered(4, 4);
    QImage empty(0, 0, QImage::Format_ARGB32_Premultiplied);
    // An image of size 0 by 0 is a null QImage without pixel memory, so the copy has to return
    // without touching it.
    CopyBitmapToImage(bitmap, empty);
    EXPECT_TRUE(empty.isNull());

    QImage image = Image(4, 4);
    // One side of zero is enough to make a bitmap empty, even though the height here is 3.
    CopyBitmapToImage(Bitmap(BitmapType::Color32, 0, 3), image);
    CopyBitmapToImage(Bitmap(BitmapType::Color24, 4, 4), image);
    EXPECT_EQ(image, Image(4, 4)) << "an empty bitmap or another type changes nothing";

    QImage otherFormat(4, 4, QImage::Format_RGB888);
    otherFormat.fill(Qt::white);
    // copy() makes a deep copy, so the reference pixels stay as they were whatever happens to
    // otherFormat.
    QImage before = otherFormat.copy();
    CopyBitmapToImage(bitmap, otherFormat);
    EXPECT_EQ(otherFormat, before);
}

TEST(ChooseSaveFileName, FilterSuffixAndChoice) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList filters;
    QString title;
    QString defaultSuffix;
    // Both modes start at values other than the expected ones, so the checks below fail if the
    // handler does not run.
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    // The lambda collects the dialog's properties while it is open, since the helper returns no
    // more than the file name. The variables it captures by reference must outlive the script.
    ModalScript script({ChooseFile(folder.filePath("picture"), [&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        title = dialog.windowTitle();
        defaultSuffix = dialog.defaultSuffix();
        acceptMode = dialog.acceptMode();
        fileMode = dialog.fileMode();
    })});
    std::string chosen = ChooseSaveFileName(nullptr, "Save image as PNG", "PNG files", "png");
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(filters, QStringList{"PNG files (*.png)"});
    EXPECT_EQ(title, "Save image as PNG");
    EXPECT_EQ(defaultSuffix, "png");
    EXPECT_EQ(acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(fileMode, QFileDialog::AnyFile);
    EXPECT_EQ(chosen, folder.filePath("picture.png").toStdString()) << "the dialog adds the suffix";
}

TEST(ChooseSaveFileName, CancelGivesNoName) {
    ModalScript script({Cancel()});
    // An empty string is how the caller learns that the user cancelled.
    EXPECT_EQ(ChooseSaveFileName(nullptr, "Save Route", "Zandrivel route files", "zrroute"), "");
    EXPECT_TRUE(script.Finished());
}

namespace {

// Answers a colour dialog: remembers its starting colour and options, then
// chooses the colour given, or cancels without one.
ModalScript::Handler AnswerColorDialog(QColor& initial, bool& alphaShown, std::optional<QColor> choice) {
    // The two outputs are captured by reference and must live until the dialog has been answered.
    // The choice is captured by value because the parameter is gone once this function returns.
    return [&initial, &alphaShown, choice](QWidget& modal) {
        auto* dialog = qobject_cast<QColorDialog*>(&modal);
        if (!dialog) {
            // A dialog of another class is closed so that the blocked call can return. The outputs
            // keep their old values, and the caller's checks then fail instead of the test
            // hanging.
            QMetaObject::invokeMethod(&modal, "close", Qt::QueuedConnection);
            return;
        }
        // Read before setCurrentColor() below, which would overwrite the starting colour.
        initial = dialog->currentColor();
        alphaShown = dialog->testOption(QColorDialog::ShowAlphaChannel);
        if (!choice) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        // The colour must be set before accept is queued, as the dialog reports its current colour
        // when accepted.
        dialog->setCurrentColor(*choice);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

} // namespace

TEST(PickColor, StartingColoursAndTexts) {
    struct Case {
        const char* name;
        std::string text;
        AlphaChannel alpha;
        QColor expectedStart;
        std::optional<QColor> choice;
        std::string expected;
    };
    // Alpha is the last pair of digits in these texts, unlike Qt's own #AARRGGBB: "#40506070"
    // means alpha 0x70. The choice 171, 205, 239 is AB, CD, EF in hexadecimal, which shows the
    // letter case.
    const Case cases[] = {
        {"empty text with alpha starts transparent black", "", AlphaChannel::Shown, QColor(0, 0, 0, 0),
         QColor(255, 0, 0), "#FF0000FF"},
        {"empty text without alpha starts opaque black", "", AlphaChannel::Hidden, QColor(0, 0, 0, 255),
         QColor(255, 0, 0), "#FF0000"},
        {"hexadecimal is upper case", "#102030", AlphaChannel::Hidden, QColor(0x10, 0x20, 0x30), QColor(171, 205, 239),
         "#ABCDEF"},
        {"alpha comes from the text", "#40506070", AlphaChannel::Shown, QColor(0x40, 0x50, 0x60, 0x70),
         QColor(1, 2, 3, 4), "#01020304"},
        {"cancel gives no text", "#FF0000", AlphaChannel::Hidden, QColor(255, 0, 0), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QColor initial;
        bool alphaShown = false;
        ModalScript script({AnswerColorDialog(initial, alphaShown, c.choice)});
        EXPECT_EQ(PickColor(nullptr, c.text, c.alpha), c.expected);
        EXPECT_TRUE(script.Finished());
        // rgba() compares the 8-bit channels, whereas comparing QColor objects would also compare
        // how each colour is stored.
        EXPECT_EQ(initial.rgba(), c.expectedStart.rgba());
        EXPECT_EQ(alphaShown, c.alpha == AlphaChannel::Shown);
    }
    // Custom colours belong to the application and not to one dialog, so they can still be read
    // after the dialogs above have closed.
    const QColor custom[] = {QColor(196, 2, 51), QColor(0, 159, 127), QColor(0, 135, 189), QColor(255, 211, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QColorDialog::customColor(i).rgba(), custom[i].rgba()) << "custom colour " << i;
}

TEST(PickColorIntoLineEdit, ChosenColourReplacesTheText) {
    QLineEdit edit(QStringLiteral("#00FF00"));
    QColor initial;
    bool alphaShown = false;
    {
        ModalScript script({AnswerColorDialog(initial, alphaShown, std::nullopt)});
        EXPECT_FALSE(PickColorIntoLineEdit(nullptr, edit, AlphaChannel::Shown));
        EXPECT_EQ(edit.text(), "#00FF00") << "cancel leaves the text";
    }
    // Left by the cancelled dialog: a text without alpha digits starts opaque even when the alpha
    // channel is shown.
    EXPECT_EQ(initial.rgba(), QColor(0, 255, 0, 255).rgba());
    {
        // Alpha 128 is 0x80 and becomes the last two digits of the text.
        ModalScript script({AnswerColorDialog(initial, alphaShown, QColor(0, 0, 255, 128))});
        EXPECT_TRUE(PickColorIntoLineEdit(nullptr, edit, AlphaChannel::Shown));
    }
    EXPECT_EQ(edit.text(), "#0000FF80");
}
