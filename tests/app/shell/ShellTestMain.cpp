#include "shell/Application.h"

#include <dlfcn.h>

#include <QApplication>

#include <gtest/gtest.h>

// One application object for every test, set up as the viewer's main does.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    // Mesa unloads its software driver when the last OpenGL context goes; the
    // driver's memory still held then could not be told apart from ours, as
    // its stacks would point into a module no longer there. Kept loaded, its
    // stacks name it and the suppression file can.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
    SetApplicationAttributes();
    QApplication application(argc, argv);
    FallBackToDesktopOpenGLWhenNeeded();
    SetApplicationIdentity();
    return RUN_ALL_TESTS();
}
