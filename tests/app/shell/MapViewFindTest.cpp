// Finding places from a map window of the sample map: the find dialog as the
// user drives it, the highlight in layer "found", the view, the status bar and
// "Find Next".

#include "FindDialogSupport.h"
#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/objects/MapObject.h"

#include <QRegularExpression>
#include <QStatusBar>

using namespace ShellTesting;
using ZandrivelCore::CoordType;
using ZandrivelCore::Result;

namespace {

ZandrivelCore::RectFP MapUnitBounds(const ZandrivelCore::MapObject& object) {
    return ZandrivelCore::MapGeometry(object, CoordType::MapUnits, false).Bounds();
}

// The length in metres that a status text ends with ("; length = 1.23 km"); 0 when none.
double StatusLengthMetres(const QString& status) {
    const QRegularExpressionMatch match = QRegularExpression("; length = ([0-9.]+) (m|km)$").match(status);
    if (!match.hasMatch())
        return 0;
    return match.captured(1).toDouble() * (match.captured(2) == "km" ? 1000 : 1);
}

class SampleMapFinding : public SampleMapWindow {
protected:
    // Runs "Find..." with the handlers answering its windows.
    void RunFind(std::vector<ModalScript::Handler> handlers) {
        ModalScript script(std::move(handlers));
        Action(*m_window, "actionFind")->trigger();
        EXPECT_TRUE(script.Finished());
        EXPECT_TRUE(script.Unexpected().empty()) << script.Unexpected().front();
    }

    QString Status() const { return m_window->statusBar()->currentMessage(); }
};

} // namespace

TEST_F(SampleMapFinding, FoundStreetIsABandOfTenMetresInViewWithItsAddressAndLength) {
    ASSERT_TRUE(Action(*m_window, "actionFind")->isEnabled());
    RunFind({FindAndAccept("Kungsg", "Kungsgatan")});
    ASSERT_GE(m_view->FoundObjectCount(), 1u);
    EXPECT_NE(m_view->FoundObjectId(), 0u);

    ZandrivelCore::MapObjectList found = FoundLayerObjects(*m_view->Framework());
    ASSERT_EQ(found.size(), 1u);
    const ZandrivelCore::MapObject& band = *found.front();
    EXPECT_EQ(band.ObjectType(), ZandrivelCore::MapObjectType::Polygon);
    EXPECT_EQ(band.GetFeatureInfo().Word(), 2048u);
    EXPECT_EQ(band.StringAttributes().Length(), 0u);

    const QString status = Status();
    EXPECT_TRUE(status.startsWith("Kungsgatan")) << status.toStdString();
    const double lengthMetres = StatusLengthMetres(status);
    ASSERT_GT(lengthMetres, 0) << status.toStdString();
    // A band 10 m wide along the street: its area over the street's length.
    // Round joins at the bends add a little; the status rounds the length to
    // centimetres.
    uint32_t error = Result::Success;
    const double widthMetres = std::fabs(band.AreaInSquareMetres(error)) / lengthMetres;
    EXPECT_EQ(error, Result::Success);
    EXPECT_NEAR(widthMetres, 10, 0.5);

    // The view fits the street: all of it inside, filling the view in one direction
    // but for the margins.
    double view[4] = {};
    ASSERT_EQ(m_view->Framework()->GetViewExtentRect(CoordType::MapUnits, view), Result::Success);
    const ZandrivelCore::RectFP bounds = MapUnitBounds(band);
    EXPECT_GE(bounds.minX, view[0]);
    EXPECT_GE(bounds.minY, view[1]);
    EXPECT_LE(bounds.maxX, view[2]);
    EXPECT_LE(bounds.maxY, view[3]);
    const double share =
        std::max((bounds.maxX - bounds.minX) / (view[2] - view[0]), (bounds.maxY - bounds.minY) / (view[3] - view[1]));
    EXPECT_GT(share, 0.5);
}

TEST_F(SampleMapFinding, FindNextStepsThroughEveryObjectAndWraps) {
    // No row chosen: the objects of every group.
    RunFind({FindAndAccept("Kungs")});
    const size_t count = m_view->FoundObjectCount();
    ASSERT_GE(count, 2u);
    EXPECT_TRUE(Action(*m_window, "actionFind_Next")->isEnabled());
    EXPECT_EQ(m_view->FoundObjectIndex(), 1u);
    const uint64_t id = m_view->FoundObjectId();
    const QString first = Status();
    const ZandrivelCore::RectFP firstBounds = MapUnitBounds(*FoundLayerObjects(*m_view->Framework()).front());

    for (size_t step = 1; step <= count; ++step) {
        SCOPED_TRACE(::testing::Message() << "Find Next " << step << " of " << count);
        Action(*m_window, "actionFind_Next")->trigger();
        EXPECT_EQ(m_view->FoundObjectIndex(), (step + 1) % count);
        EXPECT_EQ(m_view->FoundObjectId(), id) << "the highlight is replaced in place";
        EXPECT_EQ(FoundLayerObjects(*m_view->Framework()).size(), 1u);
    }
    // Past the last the first is shown again.
    EXPECT_EQ(Status(), first);
    EXPECT_EQ(MapUnitBounds(*FoundLayerObjects(*m_view->Framework()).front()), firstBounds);
}

TEST_F(SampleMapFinding, NewFindRemovesTheOldHighlight) {
    RunFind({FindAndAccept("Kungsg", "Kungsgatan")});
    const ZandrivelCore::RectFP first = MapUnitBounds(*FoundLayerObjects(*m_view->Framework()).front());

    RunFind({FindAndAccept("Vasagatan", "Vasagatan")});
    ZandrivelCore::MapObjectList found = FoundLayerObjects(*m_view->Framework());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(MapUnitBounds(*found.front()), first);
    EXPECT_TRUE(Status().startsWith("Vasagatan")) << Status().toStdString();
}

TEST_F(SampleMapFinding, TextWithoutResultIsReportedAndTheDialogOpensAgain) {
    ModalRecord box;
    ModalRecord reopened;
    auto acceptAtOnce = [](QWidget& modal) {
        auto* dialog = qobject_cast<FindDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        dialog->FindText().setText("Qzxqzx");
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
    auto readAndCancel = [&reopened](QWidget& modal) {
        reopened = Read(modal);
        if (auto* dialog = qobject_cast<FindDialog*>(&modal))
            reopened.text = dialog->FindText().text();
        QMetaObject::invokeMethod(&modal, "reject", Qt::QueuedConnection);
    };
    RunFind({acceptAtOnce, ReadAndPress(box), readAndCancel});
    EXPECT_EQ(box.text, "Text Qzxqzx not found");
    EXPECT_EQ(box.title, "Information");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(reopened.className, "FindDialog");
    EXPECT_EQ(reopened.text, "Qzxqzx");
    EXPECT_EQ(m_view->FoundObjectCount(), 0u);
    EXPECT_FALSE(Action(*m_window, "actionFind_Next")->isEnabled());
    EXPECT_TRUE(FoundLayerObjects(*m_view->Framework()).empty());
}
