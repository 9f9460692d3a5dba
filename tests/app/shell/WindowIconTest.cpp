/*
 * Checks the window icon twice: first as it loads from the built-in Qt resources, then by running
 * the Python drawing script into a temporary folder and comparing its output byte for byte with
 * the committed PNG.
 */
#include <cstdlib>
#include <string>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(WindowIcon, IsInTheResources) {
    QImage icon(QStringLiteral(":/ZR_Arrow-RGB-256x256.png"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.width(), 256);
    EXPECT_EQ(icon.height(), 256);
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "transparent corners";
    EXPECT_EQ(qAlpha(icon.pixel(128, 128)), 255) << "an opaque arrow";
}

TEST(WindowIcon, CommittedFileIsWhatTheToolDraws) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString drawn = folder.filePath("icon.png");
    std::string command =
        std::string("python3 ") + ZC_SOURCE_DIR + "/tools/make_window_icon.py '" + drawn.toStdString() + "'";
    // A nonzero result, as when python3 is not found, ends the test before either file is opened.
    ASSERT_EQ(std::system(command.c_str()), 0);
    QFile fresh(drawn);
    QFile committed(QStringLiteral(ZC_SOURCE_DIR "/app/shell/resources/ZR_Arrow-RGB-256x256.png"));
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fresh.readAll() == committed.readAll());
}
