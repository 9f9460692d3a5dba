// View > Set Scale... and View > Layers... on the sample map.

#include "MapViewSupport.h"
#include "ModalScript.h"
#include "api/framework/Framework.h"
#include "api/view/ViewState.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"

#include <algorithm>
#include <set>

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace ShellTesting;

namespace {

// Types the text into the dialog's line edit of the name and accepts it.
ModalScript::Handler EnterIntoLineEdit(const char* name, QString text, QString* shown) {
    // The handler runs later, when the dialog opens, so it copies its arguments. The string behind
    // shown stays the caller's and has to outlive the dialog.
    return [=](QWidget& modal) {
        auto* edit = modal.findChild<QLineEdit*>(name);
        // A failed ASSERT leaves only this handler, before accept is queued; the test itself goes
        // on.
        ASSERT_NE(edit, nullptr);
        *shown = edit->text();
        edit->setText(text);
        // Queued, so the dialog closes from the event loop once the handler has returned, not
        // while it is still running.
        QMetaObject::invokeMethod(&modal, "accept", Qt::QueuedConnection);
    };
}

// Masking off the alpha byte makes a captured 0xFFRRGGBB match the 0xRRGGBB values of
// RoadLineColours. Blended edge pixels count only if their exact colour is in the set.
size_t PixelsOfColours(const QImage& image, const std::set<uint32_t>& colours) {
    size_t count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += colours.count(image.pixel(x, y) & 0xFFFFFF);
    }
    return count;
}

class ScaleAndLayers : public SampleMapWindow {
protected:
    ZandrivelCore::Framework& Engine() { return *m_view->Framework(); }
};

} // namespace

TEST_F(ScaleAndLayers, SetScaleShowsTheDenominatorAndAppliesTheTrueScale) {
    QAction* setScale = Action(*m_window, "actionSet_Scale");
    ASSERT_TRUE(setScale->isEnabled());
    const ZandrivelCore::ViewState before = Engine().GetViewState();
    const double denominatorBefore = Engine().ScaleDenominator();

    // Each row must leave the view state alone: two texts that give no scale but are accepted, and
    // a good scale that is cancelled.
    struct {
        const char* name;
        bool accept;
        QString text;
    } const unchanged[] = {{"not a number", true, "abc"}, {"zero", true, "0"}, {"cancelled", false, "25000"}};
    for (const auto& row : unchanged) {
        SCOPED_TRACE(row.name);
        QString shown;
        ModalScript script({row.accept ? EnterIntoLineEdit("scale", row.text, &shown) : Cancel()});
        setScale->trigger();
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(Engine().GetViewState(), before);
    }

    QString shown;
    ModalScript script({EnterIntoLineEdit("scale", "25000", &shown)});
    setScale->trigger();
    ASSERT_TRUE(script.Finished());
    // The dialog shows the denominator rounded to a whole number, so 24999.6 would read 25000.
    EXPECT_EQ(shown, QString::number(qint64(std::llround(denominatorBefore))));
    const ZandrivelCore::ViewState chosen = Engine().GetViewState();
    // Going back first lets the direct call start from the same state as the dialog did, so equal
    // results mean the same scaling.
    Engine().SetViewState(before);
    Engine().SetTrueScaleDenominator(25000);
    EXPECT_EQ(chosen, Engine().GetViewState());
    // Had the map already stood at this scale, the comparison above would prove nothing.
    EXPECT_NE(chosen, before);
}

TEST_F(ScaleAndLayers, LayersListsTheMapsLayersAndSwitchesThem) {
    QAction* layers = Action(*m_window, "actionLayers");
    ASSERT_TRUE(layers->isEnabled());
    QStringList expectedNames;
    for (const ZandrivelCore::String& name : Engine().LayerNames())
        expectedNames << QString::fromStdString(name.ToUtf8());
    // The dialog is expected to list the names sorted, whatever order the engine gives them in.
    std::sort(expectedNames.begin(), expectedNames.end());
    ASSERT_TRUE(expectedNames.contains("road/major"));
    const std::set<uint32_t> majorColours = RoadLineColours(Engine(), {"road/major"});
    ASSERT_FALSE(majorColours.empty());
    const size_t shownBefore = PixelsOfColours(CaptureFromScreen(*m_view), majorColours);
    // Enough pixels for the limit of a tenth to mean something: 101 at the start would leave at
    // most 9 later.
    ASSERT_GT(shownBefore, 100u);

    // Lists the layers with their states, and unchecks "road/major".
    auto switchMajorRoads = [&](Qt::CheckState to) {
        // Copies its captures, as the parameter "to" is gone by the time the dialog opens.
        return [=, this](QWidget& modal) {
            auto* list = modal.findChild<QListWidget*>("list");
            ASSERT_NE(list, nullptr);
            QStringList names;
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                names << item->text();
                const bool enabled = Engine().LayerIsEnabled(ZandrivelCore::String(item->text().toStdString()));
                // Compared before the row is changed below, so this sees the state the dialog
                // opened with.
                EXPECT_EQ(item->checkState(), enabled ? Qt::Checked : Qt::Unchecked) << item->text().toStdString();
                if (item->text() == "road/major")
                    item->setCheckState(to);
            }
            EXPECT_EQ(names, expectedNames);
            QMetaObject::invokeMethod(&modal, "accept", Qt::QueuedConnection);
        };
    };
    {
        // The block ends this script before the one for switching the layer on again is made.
        ModalScript script({switchMajorRoads(Qt::Unchecked)});
        layers->trigger();
        ASSERT_TRUE(script.Finished());
    }
    EXPECT_FALSE(Engine().LayerIsEnabled(ZandrivelCore::String("road/major")));
    // The capture reads the screen, so the repaint has to happen first.
    Settle();
    EXPECT_LT(PixelsOfColours(CaptureFromScreen(*m_view), majorColours), shownBefore / 10);

    ModalScript script({switchMajorRoads(Qt::Checked)});
    layers->trigger();
    ASSERT_TRUE(script.Finished());
    EXPECT_TRUE(Engine().LayerIsEnabled(ZandrivelCore::String("road/major")));
    Settle();
    EXPECT_EQ(PixelsOfColours(CaptureFromScreen(*m_view), majorColours), shownBefore);
}
