/*
 * Keeps the recent maps and the saved map windows in QSettings. Both lists are arrays whose
 * elements pass through ReadEntry and WriteEntry, with TRecentArray selecting the few differences.
 * In memory a map name carries its key after a comma; in the settings only the comma stays and the
 * key goes to the MCredentialStore, so each name passes through NameKeptApart on writing and
 * NameMadeWhole on reading. MoveRecentFileToFront and UpdateRecentFile change only the list in
 * memory, which lasts beyond the session once WriteRecentFiles has run.
 */
#include "shell/RecentFiles.h"

#include "shell/CredentialStore.h"

#include <algorithm>
#include <iterator>

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

const QString KRecentFileDetailsKey = QStringLiteral("recentFileDetails");
// Holds just the first map name of each entry. It is written beside the details and read only when
// the details array is absent.
const QString KRecentFileListKey = QStringLiteral("recentFileList");
const QString KMapWindowsKey = QStringLiteral("mapWindows");
const QString KFilesKey = QStringLiteral("files");
const QString KNameKey = QStringLiteral("name");
const QString KFileNameKey = QStringLiteral("fileName");
const QString KGeometryKey = QStringLiteral("geometry");
const QString KViewStateKey = QStringLiteral("viewState");
const QString KGraphicsAccelerationKey = QStringLiteral("graphicsAcceleration");

// Pairs a settings key with a pointer to the flag's member, so that reading and writing loop over
// one table and cannot disagree about a key.
struct TOptionKey {
    const char* key;
    bool MapViewOptions::*flag;
};

// The view flags with their keys, in the order they are written.
constexpr TOptionKey KOptionKeys[] = {
    {"metricUnits", &MapViewOptions::metricUnits},         {"nightMode", &MapViewOptions::nightMode},
    {"monochrome", &MapViewOptions::monochrome},           {"debugLayers", &MapViewOptions::debugLayers},
    {"fixedLabels", &MapViewOptions::fixedLabels},         {"draw3DBuildings", &MapViewOptions::draw3DBuildings},
    {"drawLegend", &MapViewOptions::drawLegend},           {"drawScale", &MapViewOptions::drawScale},
    {"drawRotator", &MapViewOptions::drawRotator},         {"drawRange", &MapViewOptions::drawRange},
    {"simulateRouting", &MapViewOptions::simulateRouting}, {"showHeightProfile", &MapViewOptions::showHeightProfile},
};

// "graphicsAcceleration" follows "monochrome" in an entry of "mapWindows".
constexpr size_t KOptionsBeforeGraphicsAcceleration = 3;

// Which array an entry is read from or written to: the saved windows also
// keep "graphicsAcceleration", and their "fileName" counts even when empty.
enum class TRecentArray {
    // An entry without a map name is dropped from this list.
    RecentFiles,
    // An entry without a map name is kept here with one empty name, so the window still counts.
    MapWindows
};

// The name as the settings keep it: a key after the first comma goes to the
// store, and the name keeps the part before it and a lone comma.
QString NameKeptApart(const QString& mapName, MCredentialStore& store) {
    // Only the first comma separates. "a.map,k1" stores "k1" under "a.map" and returns "a.map,";
    // "a.map,k,2" stores "k,2". A name without a comma does not touch the store.
    const qsizetype comma = mapName.indexOf(u',');
    if (comma < 0)
        return mapName;
    const QString part = mapName.left(comma);
    store.Store(part, mapName.mid(comma + 1));
    return part + u',';
}

// A name of the settings made whole: one ending in its only comma gets the
// stored key back (none stored: an empty key); any other is taken as it is,
// a key in plain text included.
QString NameMadeWhole(const QString& storedName, MCredentialStore& store, bool& plainKeyMet) {
    const qsizetype comma = storedName.indexOf(u',');
    if (comma < 0)
        return storedName;
    // In "a.map," the first comma is at 5 and the size is 6, so the key is looked up in the store.
    // In "a.map,k1" text follows the comma, so the name is already whole. plainKeyMet is only ever
    // set here, never cleared, so the caller must start it at false.
    if (comma != storedName.size() - 1) {
        plainKeyMet = true;
        return storedName;
    }
    const QString part = storedName.left(comma);
    return storedName + store.Read(part).value_or(QString());
}

// The caller must have selected the array element first, as all keys here are relative to it.
RecentFileDetails ReadEntry(QSettings& settings, TRecentArray array, MCredentialStore& store, bool& plainKeyMet) {
    RecentFileDetails entry;
    entry.geometry = settings.value(KGeometryKey).toByteArray();
    entry.viewState = settings.value(KViewStateKey).toString();
    // A flag missing from the settings keeps its default from MapViewOptions, for example true for
    // metricUnits and false for nightMode.
    for (const TOptionKey& option : KOptionKeys)
        entry.options.*option.flag = settings.value(option.key, entry.options.*option.flag).toBool();
    const int fileCount = settings.beginReadArray(KFilesKey);
    for (int i = 0; i < fileCount; ++i) {
        settings.setArrayIndex(i);
        entry.files.append(NameMadeWhole(settings.value(KNameKey).toString(), store, plainKeyMet));
    }
    // Leaves the nested array, so that the "fileName" read below is looked up in the entry and not
    // among its files.
    settings.endArray();
    if (entry.files.isEmpty()) {
        // Settings of earlier versions name the one map by "fileName".
        const QString fileName = settings.value(KFileNameKey).toString();
        if (!fileName.isEmpty() || array == TRecentArray::MapWindows)
            entry.files.append(NameMadeWhole(fileName, store, plainKeyMet));
    }
    return entry;
}

void WriteEntry(QSettings& settings, const SavedMapWindow& window, TRecentArray array, MCredentialStore& store) {
    const RecentFileDetails& entry = window.details;
    settings.setValue(KGeometryKey, entry.geometry);
    settings.setValue(KViewStateKey, entry.viewState);
    for (size_t i = 0; i < std::size(KOptionKeys); ++i) {
        // Applies before the flag at index 3 is written, which puts the extra key right after
        // "monochrome".
        if (array == TRecentArray::MapWindows && i == KOptionsBeforeGraphicsAcceleration)
            settings.setValue(KGraphicsAccelerationKey, window.graphicsAcceleration);
        settings.setValue(KOptionKeys[i].key, entry.options.*KOptionKeys[i].flag);
    }
    // Repeats the first map's name in the older single-name form, again without its key.
    if (array == TRecentArray::MapWindows)
        settings.setValue(KFileNameKey, entry.files.isEmpty() ? QString() : NameKeptApart(entry.files[0], store));
    settings.beginWriteArray(KFilesKey);
    for (qsizetype i = 0; i < entry.files.size(); ++i) {
        settings.setArrayIndex(int(i));
        settings.setValue(KNameKey, NameKeptApart(entry.files[i], store));
    }
    // QSettings works out the array's size from the highest index set and writes it here; an entry
    // without files gets size 0.
    settings.endArray();
}

// Compares the whole name, key and letter case included, so one map with two different keys makes
// two entries. Entries without names match nothing, not even each other.
bool SameFirstMapName(const RecentFileDetails& a, const RecentFileDetails& b) {
    return !a.files.isEmpty() && !b.files.isEmpty() && a.files.first() == b.files.first();
}

} // namespace

// Cuts at the first comma, the same place where NameKeptApart splits the key off.
QString MapNameWithoutKey(const QString& mapName) {
    const qsizetype comma = mapName.indexOf(u',');
    return comma < 0 ? mapName : mapName.left(comma);
}

// Number 1 with "/maps/town.map,k1" gives "1 town.map". The key is cut off before the path is
// taken apart, since a slash in the key would otherwise pass for a folder and put part of the key
// in the menu.
QString RecentFileMenuText(qsizetype number, const RecentFileDetails& details) {
    const QString first = details.files.isEmpty() ? QString() : details.files.first();
    return QString::number(number) + u' ' + QFileInfo(MapNameWithoutKey(first)).fileName();
}

// Web addresses are accepted without being contacted. Any other name must exist as a file or
// folder at the time of the call, so an empty name is refused.
bool RecentFileMayOpen(const RecentFileDetails& details) {
    if (details.files.isEmpty())
        return false;
    const QString name = MapNameWithoutKey(details.files.first());
    if (name.startsWith(QStringLiteral("http:")) || name.startsWith(QStringLiteral("https:")))
        return true;
    return QFileInfo::exists(name);
}

std::vector<RecentFileDetails> ReadRecentFiles(QSettings& settings, MCredentialStore& store) {
    std::vector<RecentFileDetails> list;
    bool plainKeyMet = false;
    // The size key shows that the details array was written at some time, even with no entries.
    // Testing it rather than the count keeps an emptied list empty instead of bringing back the
    // plain name list. Entries from that name list have default options and no geometry.
    if (!settings.contains(KRecentFileDetailsKey + QStringLiteral("/size"))) {
        for (const QString& name : settings.value(KRecentFileListKey).toStringList()) {
            RecentFileDetails entry;
            entry.files.append(NameMadeWhole(name, store, plainKeyMet));
            list.push_back(std::move(entry));
        }
        return list;
    }
    const int count = settings.beginReadArray(KRecentFileDetailsKey);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        RecentFileDetails entry = ReadEntry(settings, TRecentArray::RecentFiles, store, plainKeyMet);
        // Without a first name an entry could be neither matched nor reopened.
        if (!entry.files.isEmpty())
            list.push_back(std::move(entry));
    }
    settings.endArray();
    return list;
}

void WriteRecentFiles(QSettings& settings, const std::vector<RecentFileDetails>& list, MCredentialStore& store) {
    // The array is replaced whole, so a shorter list leaves no entries of a longer one.
    settings.remove(KRecentFileDetailsKey);
    settings.beginWriteArray(KRecentFileDetailsKey);
    QStringList firstNames;
    for (size_t i = 0; i < list.size(); ++i) {
        settings.setArrayIndex(int(i));
        // The false for graphics acceleration is a filler: WriteEntry does not write that value
        // for the recent files.
        WriteEntry(settings, SavedMapWindow{list[i], false}, TRecentArray::RecentFiles, store);
        // Entries without files are skipped, so this list may be shorter than the details. The
        // names go through NameKeptApart here too, or the keys would end up in the settings after
        // all.
        if (!list[i].files.isEmpty())
            firstNames.append(NameKeptApart(list[i].files.first(), store));
    }
    settings.endArray();
    settings.setValue(KRecentFileListKey, firstNames);
    settings.sync();
}

// Each array element yields one window, so order and number are kept. plainKeysMet becomes true if
// at least one name still carried its key in plain text and is otherwise left as it was passed in.
std::vector<SavedMapWindow> ReadSavedMapWindows(QSettings& settings, MCredentialStore& store, bool& plainKeysMet) {
    std::vector<SavedMapWindow> windows;
    const int count = settings.beginReadArray(KMapWindowsKey);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        SavedMapWindow window;
        window.details = ReadEntry(settings, TRecentArray::MapWindows, store, plainKeysMet);
        // A missing value reads as false.
        window.graphicsAcceleration = settings.value(KGraphicsAccelerationKey).toBool();
        windows.push_back(std::move(window));
    }
    settings.endArray();
    return windows;
}

void WriteSavedMapWindows(QSettings& settings, const std::vector<SavedMapWindow>& windows, MCredentialStore& store) {
    // Removes the old array first, as leftover elements and keys would otherwise stay in the
    // settings.
    settings.remove(KMapWindowsKey);
    settings.beginWriteArray(KMapWindowsKey);
    for (size_t i = 0; i < windows.size(); ++i) {
        settings.setArrayIndex(int(i));
        WriteEntry(settings, windows[i], TRecentArray::MapWindows, store);
    }
    settings.endArray();
    // Writes the changes out now instead of leaving that to a later moment chosen by QSettings.
    settings.sync();
}

// With A, B, C in the list, B moves to the front to give B, A, C, and the given entry takes the
// place of the old record. A new D gives D, A, B, C, and whatever exceeds KRecentFileCount drops
// off the end.
void MoveRecentFileToFront(std::vector<RecentFileDetails>& list, RecentFileDetails entry) {
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const RecentFileDetails& listed) { return SameFirstMapName(listed, entry); });
    if (same != list.end())
        list.erase(same);
    // Inserted only after the erase, as either call invalidates the iterator found above.
    list.insert(list.begin(), std::move(entry));
    if (list.size() > size_t(KRecentFileCount))
        list.resize(size_t(KRecentFileCount));
}

// Unlike MoveRecentFileToFront this keeps a known entry where it is: A, B, C with a fresh record
// for B stays in that order. Only an unknown entry goes to the front.
void UpdateRecentFile(std::vector<RecentFileDetails>& list, RecentFileDetails entry) {
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const RecentFileDetails& listed) { return SameFirstMapName(listed, entry); });
    if (same != list.end())
        *same = std::move(entry);
    else
        list.insert(list.begin(), std::move(entry));
    // Only the insertion can make the list longer, and the entry at the end is the one that gives
    // way.
    if (list.size() > size_t(KRecentFileCount))
        list.resize(size_t(KRecentFileCount));
}
