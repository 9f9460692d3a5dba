#pragma once

#include "foundation/text/StringMatchFlags.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/MapObjectGroup.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <QDialog>

class QLineEdit;
class QListWidgetItem;
struct FindHandOver;

namespace Ui {
class FindDialog;
}

namespace ZandrivelCore {
class Framework;
}

// The "Find a place" dialog of one map view: while the user types it finds in
// the background over every map, near the view, and lists the names found; the
// user picks one (or none, meaning all) and accepts. It lives as long as its
// view, so the text, the options and the last results are there next time.
//
// Threads: everything runs on the GUI thread except the finds' answers, which
// arrive on the view's find worker and touch no widget (FindCompleted).
class FindDialog : public QDialog {
    Q_OBJECT

public:
    // The string-match flags of a find with neither option, with "Fuzzy
    // match", and the one flag that "Symbols" clears.
    static constexpr uint16_t KPlainFlags =
        ZandrivelCore::StringMatchFlags::Prefix | ZandrivelCore::StringMatchFlags::Loose;
    static constexpr uint16_t KFuzzyFlags = ZandrivelCore::StringMatchFlags::Fuzzy;

    // Builds the form with the focus in the find text.
    explicit FindDialog(QWidget* parent);
    // Cuts finds still running off from the dialog.
    ~FindDialog() override;

    // Readies the dialog for the next exec(): finds through the framework, near
    // the view as it is now, starting with the text already in the find field.
    void Prepare(ZandrivelCore::Framework& framework);
    // The objects of the chosen group of the list as the user saw it, or of
    // every group when none is chosen; they are moved out, so a second call
    // for the same group gives none.
    ZandrivelCore::MapObjectList TakeSelectedObjects();
    // The find field, which the view fills before exec() and reads after it.
    QLineEdit& FindText() const;
    // The row the user chose; -1 for none.
    int32_t SelectedGroupIndex() const noexcept { return m_selectedGroupIndex; }
    // The finds started since construction, and the match flags of the last.
    uint64_t FindsStarted() const noexcept { return m_findsStarted; }
    ZandrivelCore::StringMatchFlags LastFindFlags() const noexcept { return m_lastFindFlags; }

    // Takes the groups of a finished find in place of those that arrived
    // before and asks the GUI thread to show them. Any thread.
    void FindCompleted(std::vector<ZandrivelCore::MapObjectGroup> groups);

protected:
    // Down in the find text moves to a filled list; Up on the list's first
    // row (or with nothing selected) moves back to the find text.
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void on_findText_textChanged(const QString& text);
    void on_findList_currentTextChanged(const QString& text);
    void on_fuzzyMatch_stateChanged(int state);
    void on_symbols_stateChanged(int state);
    void on_findList_itemDoubleClicked(QListWidgetItem* item);

private:
    // Starts a find for the text, or clears the results for empty text.
    void PopulateList(const QString& text);
    // Rebuilds the list from the newest results. GUI thread only.
    void RefreshList();
    // Leaves the groups for the dialog, if it is still there, and queues a refresh.
    static void Deliver(FindHandOver& handOver, std::vector<ZandrivelCore::MapObjectGroup> groups);
    ZandrivelCore::StringMatchFlags MatchFlags() const;

    // Raised while the dialog changes its own widgets, so that their change
    // signals start no find and write no text.
    class TUpdateGuard {
    public:
        explicit TUpdateGuard(int32_t& count) noexcept : m_count(count) { ++m_count; }
        TUpdateGuard(const TUpdateGuard&) = delete;
        TUpdateGuard& operator=(const TUpdateGuard&) = delete;
        ~TUpdateGuard() { --m_count; }

    private:
        int32_t& m_count;
    };

    std::unique_ptr<Ui::FindDialog> m_form;
    ZandrivelCore::Framework* m_framework = nullptr;
    ZandrivelCore::FindParam m_findParam;
    // Where finished finds leave their results; shared with their callbacks.
    std::shared_ptr<FindHandOver> m_handOver;
    // The results the list was last built from: what a chosen row refers to,
    // even when newer results arrived and wait for the next refresh.
    std::vector<ZandrivelCore::MapObjectGroup> m_shownResults;
    int32_t m_selectedGroupIndex = -1;
    int32_t m_updateGuard = 0;
    uint64_t m_findsStarted = 0;
    ZandrivelCore::StringMatchFlags m_lastFindFlags;
};
