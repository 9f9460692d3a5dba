#pragma once

#include "shell/MapViewOptions.h"

#include <QAction>

// An entry of the File menu's recent list, carrying the map window it reopens.
class RecentFileAction : public QAction {
    Q_OBJECT

public:
    // A hidden entry with an empty record.
    explicit RecentFileAction(QObject* parent);

    // The map window this entry reopens.
    const RecentFileDetails& Details() const noexcept { return m_details; }
    void SetDetails(RecentFileDetails details) { m_details = std::move(details); }

private:
    RecentFileDetails m_details;
};
