#include <QApplication>

#include <gtest/gtest.h>

// The style editor's tree and model need fonts and pixmaps but no screen:
// one application on Qt's offscreen platform serves every test, so that the
// suites run without a virtual X server.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
