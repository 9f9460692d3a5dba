#include "shell/MapChildWindow.h"

#include "shell/MapForm.h"

#include <QIcon>

MapChildWindow::MapChildWindow(QWidget* parent, MainWindow* mainWindow, const QStringList& mapNames,
                               const MapViewOptions& options)
    : QMdiSubWindow(parent) {
    setMinimumSize(250, 150);
    m_view = new MapForm(this, mainWindow, mapNames, options);
    setWidget(m_view);
    setWindowIcon(QIcon(QStringLiteral(":/ZR_Arrow-RGB-256x256.png")));
}

MapChildWindow::~MapChildWindow() {
    // The view's framework goes before the sub-window's other children, so no
    // engine callback can reach a half-destroyed window.
    delete m_view;
}

void MapChildWindow::SetViewState(const ZandrivelCore::ViewState& state) { m_view->SetViewState(state); }
