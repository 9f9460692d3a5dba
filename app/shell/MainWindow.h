#pragma once

#include "foundation/core/String.h"
#include "mapdata/routes/RouteProfile.h"
#include "shell/MapViewOptions.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

class MapChildWindow;
class MapForm;
class QCloseEvent;
class QMdiSubWindow;
class RecentFileAction;
class StyleDialog;

namespace Ui {
class MainWindow;
}

// The program's one top-level window: a multiple-document area of map
// windows, the menus whose commands act on the active map view, and what all
// map windows share: the standard style-sheet path, the custom style sheet and
// the custom route profile.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Whether refreshing the recent entries tests that their files still exist.
    enum class RecentFileCheck {
        None,
        FilesExist
    };

    // Builds the window and opens the maps named by the application's arguments.
    explicit MainWindow(QWidget* parent = nullptr);
    // The same with the arguments given (the first, the program, is skipped):
    // every argument not starting with '-' is a map name, with an optional ",key".
    MainWindow(const QStringList& arguments, QWidget* parent);
    ~MainWindow() override;

    // Opens a map set in a new map window, or raises the window whose main map
    // is files[0]; the geometry, view state and options restore a remembered
    // window. A new window goes to the front of the recent list. A map that
    // cannot be opened is reported by the map view, named without its key;
    // when it is the first, no window stays.
    void OpenMapWindow(const QStringList& files, const QByteArray& geometry = {}, const QString& viewState = {},
                       const std::optional<MapViewOptions>& options = std::nullopt);
    // The path of a font file: beside the program, in "../Resources/" or
    // "font/" there, else (untested) in the source tree's "font/".
    ZandrivelCore::String FindFontFile(const QString& name) const;

    // The style sheet that map views are created with.
    const ZandrivelCore::String& StandardStyleSheetPath() const noexcept { return m_standardStyleSheetPath; }
    // The custom style sheet as UTF-8 XML; empty for none.
    const std::string& CustomStyleSheet() const noexcept { return m_customStyleSheet; }
    // Keeps a new custom style sheet, here and in the settings.
    void SetCustomStyleSheet(const std::string& styleSheetUtf8);
    // The custom route profile (the car profile until one is loaded or edited).
    ZandrivelCore::RouteProfile& CustomRouteProfile() noexcept { return m_customRouteProfile; }
    // Writes the custom route profile to the settings.
    void SaveCustomRouteProfileSetting();
    // Records a closing map view in the recent list: its maps, sub-window
    // geometry, view and options; nothing for a view without maps.
    void RememberMapWindow(const MapForm& view);
    // Refreshes the File menu's recent entries from the settings; with the
    // existence test, entries that can no longer open are dropped for good.
    void UpdateRecentFileActions(RecentFileCheck check);

    // The style-sheet editor last opened; null before the first. It stays after it closes.
    StyleDialog* StyleEditor() const noexcept { return m_styleEditor.get(); }

    // The map view of the active sub-window; null when none is active.
    MapForm* ActiveMapView() const noexcept { return m_activeMapView; }

    // Menus and action states follow the active map view; each is idempotent.
    void UpdateMenus();
    void UpdatePushpinActions();
    void UpdateFindNextAction();
    void UpdateGraphicsAccelerationAction();
    void UpdateRouteActions();
    void UpdateNorthUpAction();
    void UpdatePerspectiveAction();
    void UpdateRouteProfileChecks();
    void RebuildRouteProfileMenu();
    void UpdateAddedDataActions();
    void UpdateStyleSheetActions();

private Q_SLOTS:
    void on_actionOpen_triggered();
    void on_actionLoad_Custom_Style_Sheet_triggered();
    void on_actionSave_Custom_Style_Sheet_triggered();
    void on_actionLoad_Custom_Route_Profile_triggered();
    void on_actionSave_Custom_Route_Profile_triggered();
    void on_actionEdit_Custom_Route_Profile_triggered();
    void on_actionAbout_Zandrivel_Maps_triggered();
    void on_actionScale_changed();
    void on_actionLegend_changed();
    void on_actionRotator_changed();
    void on_actionRange_changed();
    void on_actionNorth_Up_triggered();
    void on_actionEnable_debug_layers_changed();
    void on_actionPerspective_View_changed();
    void on_actionMetric_Units_changed();
    void on_action3D_Buildings_changed();
    void on_actionGraphics_Acceleration_triggered(bool on);
    void on_actionNight_Mode_triggered(bool on);
    void on_actionMonochrome_triggered(bool on);
    void on_actionFixed_Labels_changed();
    void on_actionSimulate_Routing_triggered(bool on);
    void on_actionHeight_Profile_triggered(bool on);
    void on_actionChoose_Style_Sheet_triggered();
    void on_actionReload_Style_Sheet_triggered();
    void on_actionUse_Custom_Style_Sheet_changed();
    void on_actionEdit_Custom_Style_Sheet_triggered();
    // Applies the edited sheet (result 1) or the one the editor started from.
    void FinishEditingCustomStyleSheet(int result);
    void on_actionFind_Address_triggered();
    void on_actionGo_to_Location_triggered();
    void on_actionGo_to_Ordnance_Survey_grid_reference_triggered();
    void on_actionReverse_Route_triggered();
    void on_actionDelete_Route_triggered();
    void on_actionLoad_Route_triggered();
    void on_actionDelete_Pushpins_triggered();
    void on_actionTurn_expanded_router_triggered();
    void on_actionSet_Scale_triggered();
    void on_actionLayers_triggered();
    void on_actionFind_triggered();
    void on_actionFind_Next_triggered();
    void on_actionOpen_in_Current_Map_triggered();
    void on_actionOpen_Online_Map_triggered();
    void on_actionPrint_triggered();
    void on_actionPrint_Preview_triggered();
    void on_actionSave_Image_as_PNG_triggered();
    void on_actionSave_Added_Data_as_ZRMS_triggered();
    void on_actionImport_Data_from_ZRMS_triggered();
    void on_actionImport_Data_from_GPX_file_triggered();
    void on_actionView_Route_Instructions_triggered();
    void on_actionSave_Route_Instructions_triggered();
    void on_actionSave_Route_triggered();
    void on_actionSave_Route_as_GPX_triggered();
    void on_mdiArea_subWindowActivated(QMdiSubWindow* window);
    void OpenRecentFileTriggered();
    void SetRouteProfileTriggered();

protected:
    // Asks before unsaved added data is lost, then saves the window layout and
    // the recent list; a Cancel keeps everything open and saves nothing.
    void closeEvent(QCloseEvent* event) override;

private:
    void FindStandardStyleSheet();
    // Opens the map windows of the last run, else the most recent map set,
    // else greets; the main window takes its saved geometry or fills the screen.
    void RestoreLastRun();
    // Applies a saved geometry and view state to the sub-window; either may be empty.
    void RestoreMapWindowState(MapChildWindow& window, const QByteArray& geometry, const QString& viewState);
    // Puts a newly opened map window at the front of the recent list.
    void RecordOpenedMapWindow(RecentFileDetails details);
    void DisableCommandsNotYetBuilt();
    void OpenMapsOfArguments(const QStringList& arguments, bool& anyTaken);
    void LoadSettingsOfCustomStyle();
    void ShowWelcomeBox();
    // Enables an action unless its operation is not in this version.
    void EnableCommand(QAction* action, bool enabled);
    std::vector<QAction*> MapFileCommands() const;
    // The About box's part on the active view's maps, the first with its
    // copyright, as UTF-8 rich text.
    std::string AboutMapsText() const;

    std::unique_ptr<Ui::MainWindow> m_form;
    QAction* m_firstFileSeparator = nullptr;
    QAction* m_secondFileSeparator = nullptr;
    std::array<RecentFileAction*, 8> m_recentFileActions{};
    QAction* m_routeProfileSeparator = nullptr;
    std::vector<QAction*> m_routeProfileActions;
    MapForm* m_activeMapView = nullptr;
    QString m_programFolder;
    QString m_sourceTreeFolder;
    ZandrivelCore::String m_standardStyleSheetPath;
    ZandrivelCore::RouteProfile m_customRouteProfile{ZandrivelCore::RouteProfileType::Car};
    std::string m_customStyleSheet;
    std::unique_ptr<StyleDialog> m_styleEditor;
    // The map view the editor was opened for; it may close while the editor is open.
    QPointer<MapForm> m_styleEditorTarget;
    bool m_editingCustomStyleSheet = false;
    // Commands whose operations come with later versions: they stay disabled.
    std::vector<QAction*> m_commandsNotYetBuilt;
};
