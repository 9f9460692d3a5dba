#pragma once

#include "shell/MapViewOptions.h"

#include <vector>

#include <QString>

class MCredentialStore;
class QSettings;

// The recent list holds at most this many map sets.
inline constexpr qsizetype KRecentFileCount = 8;

// A map window as saved when the main window closes: what the recent list
// keeps of it, and whether it drew through OpenGL (stored, never read back).
struct SavedMapWindow {
    RecentFileDetails details;
    bool graphicsAcceleration = false;
};

// The part of a map name before its first comma: the file name or address
// without its key; the whole name when it has no comma.
QString MapNameWithoutKey(const QString& mapName);

// The File-menu text of the recent entry of the number (from 1): the number,
// a blank and the file name of its first map name; nothing after the first
// comma ever shows.
QString RecentFileMenuText(qsizetype number, const RecentFileDetails& details);

// True when the entry's first map name may still be opened: an internet
// address, or a file (its name before the first comma) that exists.
bool RecentFileMayOpen(const RecentFileDetails& details);

// The recent list from the settings, most recent first: the array
// "recentFileDetails", or when it was never written, one entry per name of
// the older "recentFileList". Names whose keys were held apart get them back
// from the store.
std::vector<RecentFileDetails> ReadRecentFiles(QSettings& settings, MCredentialStore& store);

// Stores the list as "recentFileDetails" and "recentFileList"; every key goes
// to the store, never into the settings.
void WriteRecentFiles(QSettings& settings, const std::vector<RecentFileDetails>& list, MCredentialStore& store);

// The map windows saved at the last close ("mapWindows"), in stacking order,
// keys joined back from the store; plainKeysMet tells whether a name still
// carried its key in the settings (written by an earlier version).
std::vector<SavedMapWindow> ReadSavedMapWindows(QSettings& settings, MCredentialStore& store, bool& plainKeysMet);

// Replaces "mapWindows" with the windows given; every key goes to the store.
void WriteSavedMapWindows(QSettings& settings, const std::vector<SavedMapWindow>& windows, MCredentialStore& store);

// Puts the entry at the front, removing the first entry of the same first map
// name, and cuts the list to KRecentFileCount entries.
void MoveRecentFileToFront(std::vector<RecentFileDetails>& list, RecentFileDetails entry);

// Replaces the entry of the same first map name where it stands, or puts the
// entry at the front when there is none; cuts the list to KRecentFileCount.
void UpdateRecentFile(std::vector<RecentFileDetails>& list, RecentFileDetails entry);
