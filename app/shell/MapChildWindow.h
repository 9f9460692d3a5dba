#pragma once

#include "shell/MapViewOptions.h"

#include <QMdiSubWindow>
#include <QStringList>

class MainWindow;
class MapForm;

namespace ZandrivelCore {
struct ViewState;
}

// One map window of the main window's multiple-document area; its only
// widget is the map view.
class MapChildWindow : public QMdiSubWindow {
public:
    // Builds the map view of the maps named (at least one); the view reports
    // its own failures and may end up without a framework.
    MapChildWindow(QWidget* parent, MainWindow* mainWindow, const QStringList& mapNames, const MapViewOptions& options);
    // Deletes the map view before the sub-window it lives in.
    ~MapChildWindow() override;

    // The map view; never null.
    MapForm* View() const noexcept { return m_view; }
    // Shows the saved view state in the map view.
    void SetViewState(const ZandrivelCore::ViewState& state);

private:
    MapForm* m_view = nullptr;
};
