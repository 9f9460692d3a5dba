#include "dialogs/FindDialog.h"

#include "api/framework/Framework.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Rect.h"
#include "ui_FindDialog.h"

#include <mutex>
#include <utility>

#include <QKeyEvent>
#include <QListWidget>

using ZandrivelCore::CoordType;
using ZandrivelCore::MapObjectGroup;
using ZandrivelCore::Result;
using ZandrivelCore::StringMatchFlags;

// Where the find worker leaves the groups of a finished find. Its callbacks
// hold it by shared pointer, so one that finishes after the dialog has gone
// finds the dialog pointer cleared and stops there.
struct FindHandOver {
    std::mutex mutex;
    // Null once the dialog is being destroyed.
    FindDialog* dialog = nullptr;
    // The newest groups not yet shown; null when none wait.
    std::unique_ptr<std::vector<MapObjectGroup>> arrived;
};

namespace {

// Each find yields at most this many objects.
constexpr uint64_t KMaxFoundObjects = 64;
// Boundaries and the areas of administrative levels would crowd out the
// places the user is after.
const char KFindCondition[] = "@feature_type notin { 'bou', 'aae', 'aaf', 'aag', 'aah', 'aai', 'aaj', 'plf', 'bsp' }";

} // namespace

FindDialog::FindDialog(QWidget* parent)
    : QDialog(parent), m_form(std::make_unique<Ui::FindDialog>()), m_handOver(std::make_shared<FindHandOver>()) {
    m_form->setupUi(this);
    m_form->findText->setFocus(Qt::OtherFocusReason);
    m_handOver->dialog = this;
    m_findParam.maxObjectCount = KMaxFoundObjects;
    m_findParam.flags = KPlainFlags;
    m_findParam.condition = ZandrivelCore::String(KFindCondition);
    m_findParam.merge = true;
}

FindDialog::~FindDialog() {
    std::lock_guard lock(m_handOver->mutex);
    m_handOver->dialog = nullptr;
}

QLineEdit& FindDialog::FindText() const { return *m_form->findText; }

void FindDialog::Prepare(ZandrivelCore::Framework& framework) {
    m_framework = &framework;
    m_selectedGroupIndex = -1;
    m_updateGuard = 0;
    double view[4] = {};
    if (framework.GetViewExtentRect(CoordType::MapUnits, view) == Result::Success) {
        m_findParam.location =
            ZandrivelCore::MapGeometry(ZandrivelCore::RectFP(view[0], view[1], view[2], view[3]), CoordType::MapUnits);
    }
    m_form->findText->installEventFilter(this);
    m_form->findList->installEventFilter(this);
    PopulateList(m_form->findText->text());
}

StringMatchFlags FindDialog::MatchFlags() const {
    uint16_t flags = m_findParam.flags.Bits();
    if (m_form->fuzzyMatch->isChecked())
        flags = KFuzzyFlags;
    if (m_form->symbols->isChecked())
        flags &= uint16_t(~StringMatchFlags::IgnoreSymbols);
    return StringMatchFlags(flags);
}

void FindDialog::PopulateList(const QString& text) {
    if (text.isEmpty()) {
        {
            std::lock_guard lock(m_handOver->mutex);
            m_handOver->arrived.reset();
        }
        m_shownResults.clear();
        RefreshList();
        return;
    }
    if (!m_framework)
        return;
    ZandrivelCore::FindParam param = m_findParam;
    param.text = ToEngineText(text);
    param.flags = MatchFlags();
    m_lastFindFlags = param.flags;
    ++m_findsStarted;
    // The newest text replaces finds still waiting; one already running
    // delivers first and is then replaced. A find that cannot start leaves
    // the list as it is: there is nothing better to show.
    m_framework->FindAsync(
        [handOver = m_handOver](std::vector<MapObjectGroup> groups) { Deliver(*handOver, std::move(groups)); }, param,
        ZandrivelCore::PendingFinds::Drop);
    RefreshList();
}

void FindDialog::FindCompleted(std::vector<MapObjectGroup> groups) { Deliver(*m_handOver, std::move(groups)); }

void FindDialog::Deliver(FindHandOver& handOver, std::vector<MapObjectGroup> groups) {
    auto arrived = std::make_unique<std::vector<MapObjectGroup>>(std::move(groups));
    // Declared before the lock, so that the groups it replaces are destroyed
    // after the lock is released.
    std::unique_ptr<std::vector<MapObjectGroup>> replaced;
    std::lock_guard lock(handOver.mutex);
    if (!handOver.dialog)
        return;
    replaced = std::exchange(handOver.arrived, std::move(arrived));
    // Posted under the lock: the dialog cannot go before the refresh is queued,
    // and a refresh queued for a dialog that then goes is dropped with it.
    QMetaObject::invokeMethod(handOver.dialog, &FindDialog::RefreshList, Qt::QueuedConnection);
}

void FindDialog::RefreshList() {
    std::unique_ptr<std::vector<MapObjectGroup>> arrived;
    {
        std::unique_lock lock(m_handOver->mutex, std::try_to_lock);
        // A find delivering right now queues a refresh of its own; until then
        // the list shows what it was built from before.
        if (lock.owns_lock())
            arrived = std::move(m_handOver->arrived);
    }
    if (arrived)
        m_shownResults = std::move(*arrived);
    TUpdateGuard guard(m_updateGuard);
    m_form->findList->clear();
    for (const MapObjectGroup& group : m_shownResults)
        m_form->findList->addItem(FromEngineText(group.name));
    m_selectedGroupIndex = m_form->findList->currentRow();
}

ZandrivelCore::MapObjectList FindDialog::TakeSelectedObjects() {
    ZandrivelCore::MapObjectList taken;
    if (m_selectedGroupIndex >= 0 && size_t(m_selectedGroupIndex) < m_shownResults.size())
        return std::exchange(m_shownResults[size_t(m_selectedGroupIndex)].objects, {});
    for (MapObjectGroup& group : m_shownResults) {
        for (auto& object : group.objects)
            taken.push_back(std::move(object));
        group.objects.clear();
    }
    return taken;
}

void FindDialog::on_findText_textChanged(const QString& text) {
    if (m_updateGuard)
        return;
    TUpdateGuard guard(m_updateGuard);
    PopulateList(text);
    m_selectedGroupIndex = m_form->findList->currentRow();
}

void FindDialog::on_findList_currentTextChanged(const QString& text) {
    if (m_updateGuard)
        return;
    TUpdateGuard guard(m_updateGuard);
    m_form->findText->setText(text);
    m_selectedGroupIndex = m_form->findList->currentRow();
}

void FindDialog::on_fuzzyMatch_stateChanged(int) { PopulateList(m_form->findText->text()); }

void FindDialog::on_symbols_stateChanged(int) { PopulateList(m_form->findText->text()); }

void FindDialog::on_findList_itemDoubleClicked(QListWidgetItem*) { accept(); }

bool FindDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    QListWidget* list = m_form->findList;
    if (watched == m_form->findText && key == Qt::Key_Down && list->count() > 0) {
        list->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == list && key == Qt::Key_Up) {
        const QModelIndexList selected = list->selectionModel()->selectedIndexes();
        if (selected.isEmpty() || selected.first().row() == 0) {
            m_form->findText->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}
