// The File menu's map file commands and the Route menu's route files: each
// acts on the active map view, whose operations carry them out.

#include "dialogs/OnlineMapDialog.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"
#include "ui_MainWindow.h"
#include "ui_OnlineMapDialog.h"

#include <QFileDialog>
#include <QLineEdit>

void MainWindow::on_actionOpen_in_Current_Map_triggered() {
    if (!m_activeMapView)
        return;
    QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a map in the current map (side by side or overlaid)"),
                                     QString(), QStringLiteral("Zandrivel maps (*.zrm1)"));
    if (file.isEmpty())
        return;
    m_activeMapView->LoadMapInCurrentMap(file);
    // The Route menu lists the profiles of the maps now loaded.
    RebuildRouteProfileMenu();
}

void MainWindow::on_actionOpen_Online_Map_triggered() {
    OnlineMapDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString address = dialog.Form().url->text();
    if (address.isEmpty())
        return;
    // The key follows the first comma, where no title, message or menu shows it.
    OpenMapWindow(QStringList{address + u',' + dialog.Form().api_key->text()});
}

void MainWindow::on_actionPrint_triggered() {
    if (m_activeMapView)
        m_activeMapView->Print(PrintMode::Direct);
}

void MainWindow::on_actionPrint_Preview_triggered() {
    if (m_activeMapView)
        m_activeMapView->Print(PrintMode::Preview);
}

void MainWindow::on_actionSave_Image_as_PNG_triggered() {
    if (m_activeMapView)
        m_activeMapView->SaveImageAsPng();
}

void MainWindow::on_actionSave_Added_Data_as_ZRMS_triggered() {
    if (m_activeMapView)
        m_activeMapView->SaveAddedData();
}

void MainWindow::on_actionImport_Data_from_ZRMS_triggered() {
    if (m_activeMapView)
        m_activeMapView->ImportSerializedData();
}

void MainWindow::on_actionImport_Data_from_GPX_file_triggered() {
    if (m_activeMapView)
        m_activeMapView->ImportGpxData();
}

void MainWindow::on_actionView_Route_Instructions_triggered() {
    if (m_activeMapView)
        m_activeMapView->ViewRouteInstructions();
}

void MainWindow::on_actionSave_Route_Instructions_triggered() {
    if (m_activeMapView)
        m_activeMapView->SaveRouteInstructions();
}

void MainWindow::on_actionSave_Route_triggered() {
    if (m_activeMapView)
        m_activeMapView->SaveRoute();
}

void MainWindow::on_actionSave_Route_as_GPX_triggered() {
    if (m_activeMapView)
        m_activeMapView->SaveRouteAsGpx();
}
