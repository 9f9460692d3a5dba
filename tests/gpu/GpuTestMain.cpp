#include <dlfcn.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

// Off-screen surfaces and contexts need the application object of Qt's GUI
// module; every GPU test runs on a virtual X server of its own.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Mesa's software driver is unloaded when the display closes, before
    // LeakSanitizer looks: what it keeps to the end would then be reported at
    // addresses of no library, which no suppression can name. Kept loaded, it
    // is named, and the suppressions beside run-under-xvfb cover it.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
