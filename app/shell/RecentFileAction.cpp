/*
 * Starts each entry hidden, so one without a record does not show.
 */
#include "shell/RecentFileAction.h"

RecentFileAction::RecentFileAction(QObject* parent) : QAction(parent) { setVisible(false); }
