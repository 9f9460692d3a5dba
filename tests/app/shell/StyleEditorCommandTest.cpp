// Style > Edit Custom Style Sheet... on the sample map: the editor applies
// sheets to the view it was opened for, and Cancel goes back.

#include "MapViewSupport.h"
#include "ModalScript.h"
#include "api/framework/Framework.h"
#include "dialogs/StyleDialog.h"
#include "dialogs/StyleNode.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"
#include "ui_StyleDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTesting;

namespace {

// Copies the drawn bytes out of the framework's bitmap, so that a picture taken before an edit can
// be compared with one drawn after it. A null bitmap gives an empty vector.
std::vector<uint8_t> StyleEditorMapPixels(ZandrivelCore::Framework& framework) {
    uint32_t code = ZandrivelCore::Result::Success;
    const ZandrivelCore::Bitmap* bitmap = framework.GetMapBitmap(code);
    EXPECT_EQ(code, ZandrivelCore::Result::Success);
    if (!bitmap)
        return {};
    return std::vector<uint8_t>(bitmap->Pixels(), bitmap->Pixels() + bitmap->StorageBytes());
}

class StyleEditorCommand : public SampleMapWindow {
protected:
    // Goes through the menu action, which must be enabled, so a test calls this while no other
    // editor is open. The reference is to the object the main window holds.
    StyleDialog& OpenEditor() {
        QAction* edit = Action(*m_window, "actionEdit_Custom_Style_Sheet");
        EXPECT_TRUE(edit->isEnabled());
        edit->trigger();
        EXPECT_NE(m_window->StyleEditor(), nullptr);
        EXPECT_FALSE(edit->isEnabled()) << "one editor at a time";
        return *m_window->StyleEditor();
    }

    // Clicks the real button, so the dialog's own connections run; the form's button box must hold
    // that button.
    static void Press(StyleDialog& editor, QDialogButtonBox::StandardButton which) {
        editor.Form().buttonBox->button(which)->click();
    }

    // Makes every line wide and magenta, so that the map changes.
    static void RecolourEveryLine(CStyleModel& model, const QModelIndex& parent = {}) {
        // The default parent is the invalid index, which stands for the top of the tree.
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            CStyleNode* node = model.Node(index);
            if (node->Name() == "line") {
                node->SetAttribute("width", "30px");
                node->SetAttribute("fill", "#FF00FF");
            }
            // Descends below each node whatever its name, since lines sit inside other elements
            // such as layers.
            RecolourEveryLine(model, index);
        }
    }
};

} // namespace

TEST_F(StyleEditorCommand, StartsOnSheetZeroAppliesAndCancelGoesBack) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    // Text and pixels are both taken before the editor opens, as the state that Cancel has to
    // bring back.
    const std::string initial = framework.StyleSheetText(0);
    const std::vector<uint8_t> initialPixels = StyleEditorMapPixels(framework);
    StyleDialog& editor = OpenEditor();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(editor.isModal());
    EXPECT_EQ(editor.InitialStyleSheet(), initial) << "without a custom sheet the editor starts on sheet 0";
    // Opening the editor stores nothing; the setting appears once a sheet is applied.
    EXPECT_FALSE(QSettings().contains("customStyleSheet"));
    EXPECT_FALSE(editor.Form().enableDefaultNote->isVisible()) << "the standard sheet needs no note";

    RecolourEveryLine(editor.Model());
    // After three applies, Cancel must return to the sheet from before the first. Going back just
    // one apply would leave the magenta lines in place.
    for (int i = 0; i < 3; ++i)
        Press(editor, QDialogButtonBox::Apply);
    EXPECT_EQ(framework.StyleSheetText(0), editor.EditedStyleSheet());
    EXPECT_NE(StyleEditorMapPixels(framework), initialPixels);
    EXPECT_TRUE(QSettings().contains("customStyleSheet")) << "an applied sheet is kept";

    Press(editor, QDialogButtonBox::Cancel);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(framework.StyleSheetText(0), initial);
    EXPECT_EQ(StyleEditorMapPixels(framework), initialPixels);
    EXPECT_TRUE(Action(*m_window, "actionEdit_Custom_Style_Sheet")->isEnabled());
}

TEST_F(StyleEditorCommand, OkKeepsTheEditedSheetOfTheViewItWasOpenedFor) {
    const std::string sheet = m_view->Framework()->StyleSheetText(0);
    m_window->SetCustomStyleSheet(sheet.substr(0, sheet.find("<ZandrivelStyleSheet")) +
                                  "<ZandrivelStyleSheet><layer name='road'><line width='8px' fill='red'/></layer>"
                                  "</ZandrivelStyleSheet>");
    // Held apart because the active view changes once the second map opens.
    MapForm* opened = m_view;
    StyleDialog& editor = OpenEditor();
    RecolourEveryLine(editor.Model());

    QTemporaryDir folder;
    m_window->OpenMapWindow(QStringList{WriteRoadMap(folder, "other.zrm1", "Other")});
    // Activation may come only with later events, so the test waits until the active view is a
    // different one. Otherwise "other" could be the first view again, and the binding check would
    // prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return m_window->ActiveMapView() && m_window->ActiveMapView() != opened; }));
    MapForm* other = m_window->ActiveMapView();
    const std::string otherSheet = other->Framework()->StyleSheetText(0);
    Press(editor, QDialogButtonBox::Apply);
    EXPECT_EQ(opened->Framework()->StyleSheetText(0), editor.EditedStyleSheet());
    EXPECT_EQ(other->Framework()->StyleSheetText(0), otherSheet) << "the editor stays bound to its view";

    Press(editor, QDialogButtonBox::Ok);
    EXPECT_EQ(opened->Framework()->StyleSheetText(0), editor.EditedStyleSheet());
    EXPECT_EQ(m_window->CustomStyleSheet(), editor.EditedStyleSheet());
    // The sheet began with a width of 8px, so finding 30px shows that the edit itself reached the
    // text. The equalities above would also hold for an unedited sheet.
    EXPECT_NE(editor.EditedStyleSheet().find("width='30px'"), std::string::npos);
}

TEST_F(StyleEditorCommand, ABrokenCustomSheetIsReportedAsInformation) {
    // The stray "x" ahead of the first "<" makes the parse fail at the very start, so the message
    // quotes the whole sheet.
    m_window->SetCustomStyleSheet("x<ZandrivelStyleSheet/>");
    ModalRecord box;
    // Must be in place before the trigger, since a modal box holds up the caller until it is
    // answered.
    ModalScript script({ReadAndPress(box)});
    Action(*m_window, "actionEdit_Custom_Style_Sheet")->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(box.title, "Information");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.text, "style sheet parse error: expected < at 'x<ZandrivelStyleSheet/>'");
    // A failed start leaves no editor behind, and the action stays enabled for another try.
    EXPECT_EQ(m_window->StyleEditor(), nullptr);
    EXPECT_TRUE(Action(*m_window, "actionEdit_Custom_Style_Sheet")->isEnabled());
}

// The editor draws with its view's framework: closing the view closes the
// editor, and nothing is applied to a view that is gone.
TEST_F(StyleEditorCommand, ClosingItsViewClosesTheEditor) {
    m_window->SetCustomStyleSheet("<ZandrivelStyleSheet><layer name='road'><line width='8px' fill='red'/></layer>"
                                  "<icon id='dot'><svg width='4' height='4'><rect width='4' height='4'/></svg></icon>"
                                  "</ZandrivelStyleSheet>");
    StyleDialog& editor = OpenEditor();
    // A QPointer turns null when its object is destroyed, so it can still be asked after the view
    // is gone; a plain pointer could not tell.
    QPointer<MapForm> view(m_view);
    ASSERT_TRUE(MapWindows(*m_window).at(0)->close());
    // The closed window is deleted later, which a test's own event processing does not reach.
    ASSERT_TRUE(WaitUntil([&] {
        // The null receiver delivers the pending deletions of all objects, the closed window's
        // among them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.isNull();
    }));
    // Closing hides the editor without destroying it, so the reference can still be read here.
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(m_window->StyleEditor(), &editor) << "the editor object stays until the next edit";
}
