#include "shell/Application.h"
#include "shell/CredentialStore.h"
#include "shell/MainWindow.h"

#include <memory>

#include <QApplication>

int main(int argc, char* argv[]) {
    RaiseOpenFileLimit();
    SetApplicationAttributes();
    QApplication application(argc, argv);
    FallBackToDesktopOpenGLWhenNeeded();
    SetApplicationIdentity();
    // Access keys of online maps go to the desktop's keyring.
    SetApplicationCredentialStore(std::make_shared<CKeyringCredentialStore>());
    // Destroyed before the application object, which its widgets need.
    auto window = std::make_unique<MainWindow>();
    window->show();
    int result = QApplication::exec();
    window.reset();
    return result;
}
