#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A map window's view flags, in the order the map view applies them.
struct MapViewOptions {
    bool metricUnits = true;
    bool nightMode = false;
    bool monochrome = false;
    bool debugLayers = false;
    bool fixedLabels = false;
    bool draw3DBuildings = false;
    bool drawLegend = false;
    bool drawScale = false;
    bool drawRotator = true;
    bool drawRange = false;
    bool simulateRouting = false;
    bool showHeightProfile = false;

    friend bool operator==(const MapViewOptions&, const MapViewOptions&) = default;
};

// One map window as remembered: its map names in load order (the first is the
// main map and names the entry; each may carry ",key"), the sub-window's
// geometry, its view-state XML and its options. Empty texts mean absent.
struct RecentFileDetails {
    QStringList files;
    QByteArray geometry;
    QString viewState;
    MapViewOptions options;
};
