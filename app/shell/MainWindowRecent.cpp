/*
 * Saves the window layout, the open map windows and the recent list in QSettings, and brings them
 * back at the next start. No copy of the recent list is kept as the master in memory: methods that
 * change it read it afresh, edit it and write it back, with the credential store passed to each
 * read and write. closeEvent writes the map windows in stacking order, and RestoreLastRun reopens
 * them in that order through OpenMapWindow. UpdateRecentFileActions carries the stored list over
 * to the File menu.
 */
#include "api/framework/Framework.h"
#include "api/view/ViewState.h"
#include "foundation/core/Result.h"
#include "shell/CredentialStore.h"
#include "shell/MainWindow.h"
#include "shell/MapChildWindow.h"
#include "shell/MapForm.h"
#include "shell/RecentFileAction.h"
#include "shell/RecentFiles.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSettings>

namespace {

// closeEvent writes under this key and RestoreLastRun reads it; a changed key would make a saved
// layout look absent, so the window would open maximized.
const QString KMainWindowGeometryKey = QStringLiteral("mainWindow/geometry");

// The map window that holds the view: its nearest ancestor of that class.
const MapChildWindow* MapChildWindowOf(const MapForm& view) {
    for (QWidget* widget = view.parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* window = dynamic_cast<MapChildWindow*>(widget))
            return window;
    }
    return nullptr;
}

// A map view as the recent list and the saved windows remember it.
RecentFileDetails RecentDetailsOfView(const MapForm& view) {
    RecentFileDetails details;
    details.files = view.MapNames();
    // For a view outside any map window the geometry stays empty, which RestoreMapWindowState
    // takes as nothing to restore.
    if (const MapChildWindow* window = MapChildWindowOf(view))
        details.geometry = window->saveGeometry();
    details.viewState = view.ViewStateXml();
    details.options = view.Options();
    return details;
}

// The map windows of the area in stacking order (topmost last) whose views
// have a framework.
std::vector<MapChildWindow*> OpenMapChildWindows(QMdiArea& area) {
    // The pointers are borrowed from the area, which keeps the windows.
    std::vector<MapChildWindow*> windows;
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::StackingOrder)) {
        auto* mapWindow = dynamic_cast<MapChildWindow*>(window);
        if (mapWindow && mapWindow->View()->Framework())
            windows.push_back(mapWindow);
    }
    return windows;
}

} // namespace

void MainWindow::RestoreLastRun() {
    QSettings settings;
    // A missing setting gives an empty array. The test below then skips restoreGeometry, and bytes
    // that it rejects lead to the maximized window too.
    const QByteArray geometry = settings.value(KMainWindowGeometryKey).toByteArray();
    // Without a saved layout the window fills the screen.
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        setWindowState(windowState() | Qt::WindowMaximized);
    MCredentialStore& store = ApplicationCredentialStore();
    bool plainKeysMet = false;
    const std::vector<SavedMapWindow> windows = ReadSavedMapWindows(settings, store, plainKeysMet);
    // Keys that an earlier version left in plain text go to the store now.
    if (plainKeysMet)
        WriteSavedMapWindows(settings, windows, store);
    // One saved window is enough to leave the recent list and the welcome box aside, even if its
    // map fails to open.
    if (!windows.empty()) {
        // In stacking order, so the window that was topmost is active again.
        for (const SavedMapWindow& window : windows) {
            const RecentFileDetails& details = window.details;
            OpenMapWindow(details.files, details.geometry, details.viewState, details.options);
        }
        return;
    }
    const std::vector<RecentFileDetails> recent = ReadRecentFiles(settings, store);
    if (recent.empty()) {
        ShowWelcomeBox();
        return;
    }
    const RecentFileDetails& first = recent.front();
    OpenMapWindow(first.files, first.geometry, first.viewState, first.options);
}

void MainWindow::RestoreMapWindowState(MapChildWindow& window, const QByteArray& geometry, const QString& viewState) {
    if (!geometry.isEmpty())
        window.restoreGeometry(geometry);
    if (!viewState.isEmpty() && window.View()->Framework()) {
        ZandrivelCore::ViewState state;
        // The named array keeps the bytes alive while ReadViewState works on the pointer from
        // constData.
        const QByteArray text = viewState.toUtf8();
        // A view state that does not read leaves the view as it opened.
        if (window.View()->Framework()->ReadViewState(state, text.constData()) == ZandrivelCore::Result::Success)
            window.SetViewState(state);
    }
    if (window.isMaximized()) {
        // Redoes the maximized layout after the geometry changed.
        window.showNormal();
        window.showMaximized();
    }
}

// Changes only the stored list; the menu shows the new order after the next
// UpdateRecentFileActions.
void MainWindow::RecordOpenedMapWindow(RecentFileDetails details) {
    QSettings settings;
    MCredentialStore& store = ApplicationCredentialStore();
    std::vector<RecentFileDetails> list = ReadRecentFiles(settings, store);
    MoveRecentFileToFront(list, std::move(details));
    WriteRecentFiles(settings, list, store);
}

void MainWindow::RememberMapWindow(const MapForm& view) {
    if (!view.Framework() || view.MapNames().isEmpty())
        return;
    QSettings settings;
    MCredentialStore& store = ApplicationCredentialStore();
    std::vector<RecentFileDetails> list = ReadRecentFiles(settings, store);
    UpdateRecentFile(list, RecentDetailsOfView(view));
    WriteRecentFiles(settings, list, store);
    UpdateRecentFileActions(RecentFileCheck::None);
}

void MainWindow::UpdateRecentFileActions(RecentFileCheck check) {
    QSettings settings;
    MCredentialStore& store = ApplicationCredentialStore();
    std::vector<RecentFileDetails> list = ReadRecentFiles(settings, store);
    // Filtering comes before the menu is filled, so the numbers close up: if the second of three
    // entries is dropped, the third is shown as number 2.
    if (check == RecentFileCheck::FilesExist)
        std::erase_if(list, [](const RecentFileDetails& details) { return !RecentFileMayOpen(details); });
    // Needs all eight action pointers set beforehand. With three entries, actions 0 to 2 show the
    // numbers 1 to 3 and actions 3 to 7 are hidden; entries past the eighth stay in the list
    // without a menu item.
    for (size_t i = 0; i < m_recentFileActions.size(); ++i) {
        RecentFileAction& action = *m_recentFileActions[i];
        if (i >= list.size()) {
            action.setVisible(false);
            continue;
        }
        action.setText(RecentFileMenuText(qsizetype(i + 1), list[i]));
        action.SetDetails(list[i]);
        action.setVisible(true);
    }
    // Without the file test the list is unchanged, so nothing needs writing.
    if (check == RecentFileCheck::FilesExist)
        WriteRecentFiles(settings, list, store);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    const std::vector<MapChildWindow*> windows = OpenMapChildWindows(*m_form->mdiArea);
    for (MapChildWindow* window : windows) {
        if (!window->View()->HasUnsavedAddedData())
            continue;
        // One question covers every window: after a Yes nothing more is asked.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quit without saving"),
                        QStringLiteral("You have unsaved added data. Close without saving it?"),
                        QMessageBox::Yes | QMessageBox::Cancel);
        // Escape counts as Cancel here, so only an explicit Yes goes on to the saving below.
        if (box.exec() != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        break;
    }
    // Saving has to come after the question, since a Cancel must leave the settings untouched, and
    // before the event is accepted, while the map windows can still be read.
    QSettings settings;
    settings.setValue(KMainWindowGeometryKey, saveGeometry());
    MCredentialStore& store = ApplicationCredentialStore();
    std::vector<SavedMapWindow> saved;
    std::vector<RecentFileDetails> list = ReadRecentFiles(settings, store);
    for (MapChildWindow* window : windows) {
        const MapForm& view = *window->View();
        RecentFileDetails details = RecentDetailsOfView(view);
        // The details are copied here because the recent list may take them by move below. A
        // window without maps is still saved for the next start but gets no recent entry.
        saved.push_back(SavedMapWindow{details, view.GraphicsAcceleration()});
        if (!details.files.isEmpty())
            UpdateRecentFile(list, std::move(details));
    }
    WriteSavedMapWindows(settings, saved, store);
    WriteRecentFiles(settings, list, store);
    event->accept();
}
