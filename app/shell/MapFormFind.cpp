#include "api/framework/Framework.h"
#include "dialogs/FindDialog.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "shell/ErrorBox.h"
#include "shell/FoundHighlight.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"

#include <cmath>

#include <QLineEdit>
#include <QStatusBar>

using ZandrivelCore::CoordType;
using ZandrivelCore::ExistingObject;
using ZandrivelCore::Result;

namespace {

// Half the width of the band that marks a found road: 5 metres in map units.
constexpr double KFoundRoadHalfWidthMapUnits = 160;
// Butt ends: the band stops where the road does.
constexpr int KButtEnds = 0;
// The view is fitted to a found object with this margin, in pixels, and
// zooms in no closer than this scale.
constexpr double KFitMarginPixels = 64;
constexpr double KFitMinimumScale = 1000;

// Draws the object into layer "found" in place of the highlight with the id: a
// line as a band along it, anything else as a copy of itself.
uint32_t InsertHighlight(ZandrivelCore::Framework& framework, const ZandrivelCore::MapObject& object, uint64_t& id) {
    const ZandrivelCore::String layer(KFoundLayer);
    const ZandrivelCore::String noAttributes;
    const ZandrivelCore::FeatureInfo featureInfo;
    if (object.ObjectType() != ZandrivelCore::MapObjectType::Line) {
        return framework.InsertMapObject(KHighlightMapHandle, layer, object, 0, CoordType::MapUnits, id,
                                         ExistingObject::Replace, &noAttributes, &featureInfo);
    }
    ZandrivelCore::MapGeometry band;
    const uint32_t code = ZandrivelCore::ResultOf([&] {
        band = ZandrivelCore::MapGeometry(object.Offset(KFoundRoadHalfWidthMapUnits, KButtEnds, false),
                                          CoordType::MapUnits, true);
    });
    if (code != Result::Success)
        return code;
    return framework.InsertLineOrPolygon(KHighlightMapHandle, layer, band, noAttributes, featureInfo, id,
                                         ExistingObject::Replace);
}

// The object's address on one line, then its length or area when it has one.
QString FoundObjectText(ZandrivelCore::Framework& framework, const ZandrivelCore::MapObject& object) {
    ZandrivelCore::String text;
    framework.GetAddressText(text, object);
    uint32_t areaError = Result::Success;
    uint32_t lengthError = Result::Success;
    // The area is signed by the outline's direction; its size is what counts.
    const double area = std::fabs(object.AreaInSquareMetres(areaError));
    const double length = object.LengthInMetres(lengthError);
    if (areaError == Result::Success && lengthError == Result::Success && (area != 0 || length != 0)) {
        ZandrivelCore::ResultOf([&] {
            text.Append("; ");
            LengthAndAreaText(area, length, framework.MetricUnits(), text);
        });
    }
    return FromEngineText(text);
}

} // namespace

void MapForm::Find() {
    if (!m_framework)
        return;
    if (!m_findDialog)
        m_findDialog = new FindDialog(this);
    m_findDialog->Prepare(*m_framework);
    m_findDialog->FindText().setText(m_findText);
    m_findDialog->FindText().setFocus(Qt::OtherFocusReason);
    m_foundObjectIndex = 0;
    while (m_findDialog->exec() == QDialog::Accepted) {
        m_findText = m_findDialog->FindText().text();
        if (m_findText.isEmpty())
            continue;
        m_foundObjects = m_findDialog->TakeSelectedObjects();
        if (!m_foundObjects.empty()) {
            uint64_t deleted = 0;
            m_framework->DeleteMapObjects(KHighlightMapHandle, m_foundObjectId, m_foundObjectId, deleted,
                                          ZandrivelCore::String());
            m_foundObjectId = 0;
            ShowNextFoundObject();
            break;
        }
        ShowError(m_mainWindow, "Text " + ToUtf8Text(m_findText) + " not found", Result::Success);
    }
    m_mainWindow->UpdateFindNextAction();
}

void MapForm::ShowNextFoundObject() {
    if (!m_framework || m_foundObjects.empty())
        return;
    if (m_foundObjectIndex >= m_foundObjects.size())
        m_foundObjectIndex = 0;
    const ZandrivelCore::MapObject& object = *m_foundObjects[m_foundObjectIndex];
    if (InsertHighlight(*m_framework, object, m_foundObjectId) != Result::Success)
        return;
    const bool animated = m_framework->SetAnimateTransitions(true);
    const uint32_t code = m_framework->SetViewObject(object, KFitMarginPixels, KFitMinimumScale);
    m_framework->SetAnimateTransitions(animated);
    if (code != Result::Success)
        return;
    m_mainWindow->statusBar()->showMessage(FoundObjectText(*m_framework, object));
    m_foundObjectIndex = (m_foundObjectIndex + 1) % m_foundObjects.size();
    update();
}
