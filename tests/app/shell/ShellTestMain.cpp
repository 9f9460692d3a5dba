#include "shell/Application.h"

#include <QApplication>

#include <gtest/gtest.h>

// One application object for every test, set up as the viewer's main does.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    SetApplicationAttributes();
    QApplication application(argc, argv);
    SetApplicationIdentity();
    return RUN_ALL_TESTS();
}
