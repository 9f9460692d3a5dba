#include "shell/Application.h"
#include "shell/MainWindow.h"

#include <memory>

#include <QApplication>

int main(int argc, char* argv[]) {
    RaiseOpenFileLimit();
    SetApplicationAttributes();
    QApplication application(argc, argv);
    SetApplicationIdentity();
    // Destroyed before the application object, which its widgets need.
    auto window = std::make_unique<MainWindow>();
    window->show();
    int result = QApplication::exec();
    window.reset();
    return result;
}
