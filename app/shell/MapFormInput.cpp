// How the map view answers the mouse, the wheel, the keys, the dial and the slider.

#include "api/framework/Framework.h"
#include "api/view/PerspectiveParam.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/routes/NavigationFix.h"
#include "shell/ErrorBox.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include <QCursor>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStatusBar>
#include <QWheelEvent>

using ZandrivelCore::CoordType;
using ZandrivelCore::Point2;
using ZandrivelCore::Result;

namespace {

// What the status bar says of each navigation state.
const char* NavigationStateText(uint32_t state) {
    // The array index is the numeric navigation state, so the order of these texts must follow the
    // numbering of the states: state 2 picks the Turn text, state 7 the Arrival text.
    static constexpr const char* KTexts[] = {
        "None (no route has been created, or navigation is disabled)",
        "NoPosition (there is a route, and navigation is enabled, but no position has been supplied)",
        "Turn (the position is on the route and turn information is available)",
        "OffRoute (the position is off the route)",
        "Routing (a route is being calculated)",
        "NewRoute (a new route has been calculated)",
        "TurnRound (the position is on the route but a U-turn is needed)",
        "Arrival (the position is on the route and very close to the destination)",
        "Departure (navigation on a route has started)",
    };
    // A state past the end of the table gives an empty text instead of reading beyond the array.
    return state < std::size(KTexts) ? KTexts[state] : "";
}

// One notch of a mouse wheel, in the eighths of a degree Qt reports.
constexpr int KWheelNotch = 120;
// How far an arrow key pans while editing, in widget pixels.
constexpr double KArrowKeyPan = 32;
// How near a double click must be to an object drawn earlier to edit it.
constexpr double KSelectRadiusMillimetres = 2.0;
constexpr double KSquareMetresPerSquareKilometre = 1000000;
constexpr double KSquareMetresPerHectare = 10000;
// The imperial constants agree with one another: 4840 square yards of 0.9144 metres squared make
// this acre, and 1760 yards squared divided by 4840 make the 640 acres of a square mile.
constexpr double KSquareMetresPerAcre = 4046.856422;
constexpr double KAcresPerSquareMile = 640;
constexpr double KMetresPerYard = 0.9144;
constexpr double KYardsPerMile = 1760;
constexpr double KPerspectiveFieldOfView = 22.5;

// The format must take exactly one double. A result longer than the buffer is cut short by
// snprintf but still ends in a zero, so the view made from it stays inside the buffer.
void AppendFormatted(ZandrivelCore::String& text, const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    text.Append(std::string_view(buffer));
}

} // namespace

// Appends to the text without clearing it and returns the same object. A nonzero area wins over
// the length, so a polygon shows its area and not its perimeter; when both are zero nothing is
// appended. The area must not be negative, or the small unit would be picked whatever its size.
ZandrivelCore::String& LengthAndAreaText(double areaSquareMetres, double lengthMetres, bool metric,
                                         ZandrivelCore::String& text) {
    if (areaSquareMetres != 0) {
        if (metric) {
            // The larger unit starts only above the limit: 1500000 square metres give "1.50 sq
            // km", while exactly 1000000 still give "100.00 ha".
            if (areaSquareMetres > KSquareMetresPerSquareKilometre)
                AppendFormatted(text, "area = %.2f sq km", areaSquareMetres / KSquareMetresPerSquareKilometre);
            else
                AppendFormatted(text, "area = %.2f ha", areaSquareMetres / KSquareMetresPerHectare);
        } else {
            double acres = areaSquareMetres / KSquareMetresPerAcre;
            // For example, 4046856.422 square metres are 1000 acres, which is over 640 and so
            // reads "1.56 sq mi".
            if (acres > KAcresPerSquareMile)
                AppendFormatted(text, "area = %.2f sq mi", acres / KAcresPerSquareMile);
            else
                AppendFormatted(text, "area = %.2f acres", acres);
        }
    } else if (lengthMetres != 0) {
        if (metric) {
            if (lengthMetres > 1000)
                AppendFormatted(text, "length = %.2f km", lengthMetres / 1000);
            else
                AppendFormatted(text, "length = %.2f m", lengthMetres);
        } else {
            double yards = lengthMetres / KMetresPerYard;
            // For example, 3218.688 metres are 3520 yards, shown as "2.00 mi"; 1760 yards exactly
            // are still shown in yards.
            if (yards > KYardsPerMile)
                AppendFormatted(text, "length = %.2f mi", yards / KYardsPerMile);
            else
                AppendFormatted(text, "length = %.2f yards", yards);
        }
    }
    return text;
}

// Qt reports positions in device-independent pixels, while the framework calls here work in
// display pixels. Each position taken from an event goes through this scaling before it reaches
// the framework.
QPointF MapForm::DevicePosition(QPointF position) const { return position * m_devicePixelRatio; }

// Rounds to the nearest pixel after scaling, not before: at a ratio of 1.5, x = 100.5 becomes
// 150.75 and then 151.
QPoint MapForm::DevicePoint(QPointF position) const {
    QPointF device = DevicePosition(position);
    return QPoint(static_cast<int>(std::lround(device.x())), static_cast<int>(std::lround(device.y())));
}

// Keeps the map position under the press pixel, which an accelerated drag hands to Pan as the
// point to hold under the pointer. m_pressX and m_pressY must be set first, and the view must not
// change between setting them and this call.
void MapForm::RememberPressMapPoint() {
    uint32_t code = Result::Success;
    Point2<double> point = m_framework->ConvertPoint(Point2<double>(m_pressX, m_pressY), CoordType::DisplayPixels,
                                                     CoordType::MapUnits, code);
    m_pressMapX = point.x;
    m_pressMapY = point.y;
}

void MapForm::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_framework)
        return;
    // While an object is edited, a press adds a point to it and starts no pan, so m_panning and
    // the press position stay as they were.
    if (m_editing) {
        m_framework->EditAddPoint();
        MarkUnsaved();
        return;
    }
    QPoint point = DevicePoint(event->position());
    m_panning = true;
    m_pressX = point.x();
    m_pressY = point.y();
    RememberPressMapPoint();
    setMouseTracking(true);
}

void MapForm::mouseMoveEvent(QMouseEvent* event) {
    if (!m_framework)
        return;
    QPoint point = DevicePoint(event->position());
    // In editing the current point follows the pointer with no button held, which is why the
    // editing state switches mouse tracking on.
    if (m_editing) {
        m_framework->EditMoveCurrentPoint(point.x(), point.y());
        ShowEditLengthAndArea();
        MarkUnsaved();
        update();
        return;
    }
    if (!m_panning)
        return;
    // Without graphics acceleration the drag only records its offset here; the framework's view is
    // moved once, on release.
    m_dragOffsetX = point.x() - m_pressX;
    m_dragOffsetY = point.y() - m_pressY;
    if (m_graphicsAcceleration) {
        m_framework->Pan(Point2<double>(m_pressMapX, m_pressMapY), CoordType::MapUnits,
                         Point2<double>(point.x(), point.y()), CoordType::DisplayPixels);
        // Pan has already moved the view, so the drag starts afresh from the present pixel. With a
        // press at x = 100 and a move to 130, m_pressX becomes 130 and the offset 0; a release at
        // 130 then pans by nothing, where a kept offset would move the map twice.
        m_dragOffsetX = m_dragOffsetY = 0;
        m_pressX = point.x();
        m_pressY = point.y();
        RememberPressMapPoint();
    }
    update();
}

void MapForm::mouseReleaseEvent(QMouseEvent* event) {
    QPoint point = DevicePoint(event->position());
    // The comparison is exact: Shift together with another modifier does not count as Shift.
    if (event->button() == Qt::LeftButton)
        LeftButtonReleased(point, event->modifiers() == Qt::ShiftModifier);
    else if (event->button() == Qt::RightButton)
        RightButtonReleased(point);
}

void MapForm::LeftButtonReleased(QPoint devicePoint, bool shift) {
    // The release that follows a double click which started editing also arrives here and must
    // leave the new editing state and its mouse tracking alone.
    if (m_editing || !m_framework)
        return;
    // The offset is worked out again from the release position, since the last move event may have
    // reported a different pixel.
    m_dragOffsetX = devicePoint.x() - m_pressX;
    m_dragOffsetY = devicePoint.y() - m_pressY;
    // Only a click that did not move counts as a simulated fix, so that a drag with Shift held
    // still pans. There must also be a route to navigate on.
    if (m_simulateRouting && m_framework->GetRoute() && shift && m_dragOffsetX == 0 && m_dragOffsetY == 0)
        SimulateNavigationFix(devicePoint);
    setMouseTracking(false);
    if (m_panning) {
        m_panning = false;
        m_framework->PanDisplay(ZandrivelCore::Point(m_pressX, m_pressY),
                                ZandrivelCore::Point(m_pressX + m_dragOffsetX, m_pressY + m_dragOffsetY));
        update();
    }
    m_dragOffsetX = m_dragOffsetY = 0;
    update();
}

void MapForm::SimulateNavigationFix(QPoint devicePoint) {
    // Simulated driving: each click is 20 seconds after the last.
    m_simulatedTime += 20;
    ZandrivelCore::NavigationFix fix;
    // The validity flags name the fields filled in below, the time and the position.
    fix.Validity = ZandrivelCore::NavigationFix::KTime | ZandrivelCore::NavigationFix::KPosition;
    fix.Time = m_simulatedTime;
    uint32_t code = Result::Success;
    const ZandrivelCore::Point2<double> degrees =
        m_framework->ConvertPoint(ZandrivelCore::Point2<double>(devicePoint.x(), devicePoint.y()),
                                  ZandrivelCore::CoordType::DisplayPixels, ZandrivelCore::CoordType::Degrees, code);
    fix.Longitude = degrees.x;
    fix.Latitude = degrees.y;
    // Navigate is called only with a position that could be converted. Either failure is reported
    // by the same message, and the status bar then shows the navigation state in any case.
    if (code == Result::Success)
        code = m_framework->Navigate(fix);
    if (code != Result::Success)
        ShowError(m_mainWindow, "Routing error", code);
    m_mainWindow->statusBar()->showMessage(
        QStringLiteral("navigation state: ") +
        QString::fromLatin1(NavigationStateText(uint32_t(m_framework->NavigationState()))));
}

// A double click does one of three things, tried in this order: it ends the edit in progress,
// opens an object near the pointer for editing, or starts a new line, or a new polygon with Shift.
void MapForm::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_framework)
        return;
    QPointF position = DevicePosition(event->position());
    // The press that came before the double click started a pan; it ends here.
    if (m_editing) {
        m_editing = false;
        setMouseTracking(false);
        ShowEditLengthAndArea();
        return;
    }
    // Selecting an existing object changes no data, so unlike the creation of a new one it does
    // not mark the map unsaved.
    if (m_framework->EditSelectObject(position.x(), position.y(), KSelectRadiusMillimetres) == Result::Success) {
        m_editing = true;
        m_panning = false;
        setMouseTracking(true);
        ShowEditLengthAndArea();
        return;
    }
    uint32_t code = event->modifiers() == Qt::ShiftModifier ? m_framework->EditNewPolygon(position.x(), position.y())
                                                            : m_framework->EditNewLine(position.x(), position.y());
    if (code != Result::Success)
        return;
    // The editing state is entered only after the framework has accepted the new object. Clearing
    // m_panning keeps later events from being taken as part of a drag.
    m_editing = true;
    m_panning = false;
    setMouseTracking(true);
    ShowEditLengthAndArea();
    MarkUnsaved();
    update();
}

// Keeps the editing flag and mouse tracking in step. A call that changes nothing returns early, so
// callers need not check the state first.
void MapForm::SetEditing(bool on) {
    if (on == m_editing)
        return;
    m_editing = on;
    setMouseTracking(on);
    ShowEditLengthAndArea();
}

void MapForm::ShowEditLengthAndArea() {
    if (!m_framework)
        return;
    double length = 0, area = 0;
    if (m_framework->EditLengthAndArea(length, area) != Result::Success)
        return;
    // The engine gives the area signed by the winding; a polygon drawn either
    // way round covers the same ground.
    ZandrivelCore::String text;
    LengthAndAreaText(std::fabs(area), length, m_framework->MetricUnits(), text);
    m_mainWindow->statusBar()->showMessage(FromEngineText(text));
}

void MapForm::wheelEvent(QWheelEvent* event) {
    if (!m_framework)
        return;
    int delta = event->angleDelta().y();
    // A purely horizontal scroll has no vertical delta; ignoring the event lets a parent widget
    // handle it.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // Whole notches count, and a smaller turn still counts as one step in its direction: a delta
    // of 360 gives 3 steps, 40 gives 0 and then 1, and -40 gives -1.
    int steps = delta / KWheelNotch;
    if (steps == 0)
        steps = delta > 0 ? 1 : -1;
    // Each step scales by the square root of two, so two notches double the scale factor and -2
    // steps halve it.
    double factor = std::pow(std::sqrt(2.0), steps);
    if (steps == 2)
        factor = std::sqrt(2.0) * std::sqrt(2.0);
    QPointF position = DevicePosition(event->position());
    QSize deviceSize = DeviceSize();
    if (position.x() >= 0 && position.y() >= 0 && position.x() < deviceSize.width() &&
        position.y() < deviceSize.height())
        m_framework->ZoomAt(factor, Point2<double>(position.x(), position.y()), CoordType::DisplayPixels);
    else
        m_framework->Zoom(factor);
    update();
}

void MapForm::keyPressEvent(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_framework)
        return;
    if (m_editing) {
        // The step is set in widget pixels but panning works in device pixels: at a ratio of 1.5
        // the 32 become 48.
        const int32_t step = static_cast<int32_t>(std::lround(KArrowKeyPan * m_devicePixelRatio));
        int32_t dx = 0, dy = 0;
        switch (event->key()) {
            case Qt::Key_Escape:
                SetEditing(false);
                break;
            case Qt::Key_Backspace:
                m_framework->EditDeletePoint();
                ShowEditLengthAndArea();
                MarkUnsaved();
                SetEditing(false);
                break;
            case Qt::Key_Delete: {
                QMessageBox box(QMessageBox::Question, QStringLiteral("Delete editable object"),
                                QStringLiteral("Really delete this editable object?"),
                                QMessageBox::Yes | QMessageBox::Cancel, this);
                // The object is deleted only on an explicit Yes; Cancel leaves the edit going on
                // as before.
                if (box.exec() == QMessageBox::Yes) {
                    m_framework->EditDeleteObject();
                    MarkUnsaved();
                    SetEditing(false);
                }
                break;
            }
            case Qt::Key_Left:
                dx = -step;
                break;
            case Qt::Key_Right:
                dx = step;
                break;
            case Qt::Key_Up:
                dy = -step;
                break;
            case Qt::Key_Down:
                dy = step;
                break;
            default:
                break;
        }
        if (dx != 0 || dy != 0) {
            m_framework->PanFromCentre(dx, dy);
            // Panning by key moves the map beneath a pointer that stays still, and no mouse move
            // reports that. The current point is therefore moved to the pointer explicitly, after
            // the pan, so that it takes the new map position.
            QPointF pointer = DevicePosition(QPointF(mapFromGlobal(QCursor::pos())));
            m_framework->EditMoveCurrentPoint(pointer.x(), pointer.y());
            ShowEditLengthAndArea();
            MarkUnsaved();
        }
    }
    update();
}

void MapForm::on_dial_valueChanged(int value) {
    if (!m_framework)
        return;
    // The dial counts in hundredths to allow fractions from an integer control: 4500 becomes 45.0.
    m_framework->SetRotation(value / 100.0);
    m_mainWindow->UpdateNorthUpAction();
    update();
}

void MapForm::on_perspective_slider_valueChanged(int value) {
    if (!m_framework)
        return;
    ZandrivelCore::PerspectiveParam param;
    param.autoPosition = true;
    param.autoAzimuth = true;
    param.declination = value;
    param.fieldOfView = KPerspectiveFieldOfView;
    m_framework->SetPerspectiveParam(param);
    update();
}
