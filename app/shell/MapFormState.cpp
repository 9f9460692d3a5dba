#include "api/framework/Framework.h"
#include "api/view/ViewState.h"
#include "api/view/ViewStateXml.h"
#include "dialogs/LayerDialog.h"
#include "dialogs/ScaleDialog.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/String.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"
#include "ui_LayerDialog.h"
#include "ui_MapForm.h"
#include "ui_ScaleDialog.h"

#include <cmath>

#include <QListWidgetItem>

void MapForm::SetViewState(const ZandrivelCore::ViewState& state) {
    if (!m_framework)
        return;
    // The display is the view's own: a saved size would stay until the next
    // resize, and a crafted one would make the map image huge.
    ZandrivelCore::ViewState applied = state;
    const QSize deviceSize = DeviceSize();
    applied.widthPixels = deviceSize.width();
    applied.heightPixels = deviceSize.height();
    m_framework->SetViewState(applied);
    // Setting the dial and the slider runs their change handlers, which turn
    // and tilt the map as the controls now say. The dial shows -180 to 180
    // degrees: an angle past 180 goes to it as the same turn the other way,
    // which it would otherwise clamp to 180 and turn the map there.
    m_form->dial->setValue(static_cast<int>(std::remainder(m_framework->Rotation(), 360.0) * 100));
    m_mainWindow->UpdateNorthUpAction();
    m_form->perspective_slider->setValue(static_cast<int>(m_framework->GetPerspectiveParam().declination));
    m_form->perspective_slider->setVisible(m_framework->Perspective());
    m_mainWindow->UpdatePerspectiveAction();
    update();
}

QString MapForm::ViewStateXml() const {
    if (!m_framework)
        return QString();
    return FromUtf8Text(ZandrivelCore::WriteViewStateXml(m_framework->GetViewState()));
}

void MapForm::ChooseScale() {
    if (!m_framework)
        return;
    ScaleDialog dialog(this);
    dialog.Form().scale->setText(QString::number(static_cast<qint64>(std::llround(m_framework->ScaleDenominator()))));
    if (dialog.exec() != QDialog::Accepted)
        return;
    bool isNumber = false;
    const qint64 denominator = dialog.Form().scale->text().trimmed().toLongLong(&isNumber, 10);
    // Text that is no scale leaves the view as it was, rather than asking the
    // engine for a scale of 0.
    if (!isNumber || denominator <= 0)
        return;
    m_framework->SetTrueScaleDenominator(static_cast<double>(denominator));
    update();
}

void MapForm::ChooseLayers() {
    if (!m_framework)
        return;
    LayerDialog dialog(this);
    QListWidget& list = *dialog.Form().list;
    for (const ZandrivelCore::String& name : m_framework->LayerNames()) {
        auto* item = new QListWidgetItem(FromEngineText(name), &list);
        item->setCheckState(m_framework->LayerIsEnabled(name) ? Qt::Checked : Qt::Unchecked);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem& item = *list.item(i);
        m_framework->EnableLayer(ToEngineText(item.text()), item.checkState() == Qt::Checked);
    }
    update();
}
