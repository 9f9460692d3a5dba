/*
 * Turns map objects into the spec of a small map file with one layer of roads and one of point
 * objects. Zrm1TownSpec walks the synthetic town, copies an object's geometry, feature word and
 * attributes into an object spec and sorts it by type. Zrm1SpecOfObjects then encodes the two
 * lists into trees over a common extent.
 */
#pragma once

#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1ObjectWriter.h"
#include "support/zrm1/Zrm1Writer.h"

#include <memory>
#include <vector>

namespace ZandrivelCore::Testing {

// A map file with the roads in layer "road" and the point objects in
// layer "amenity/minor", on one level.
inline Zrm1Spec Zrm1SpecOfObjects(const std::vector<Zrm1ObjectSpec>& roads, const std::vector<Zrm1ObjectSpec>& minors) {
    Zrm1Spec spec = SmallZrm1Spec();
    spec.extent = {-100000, -100000, 100000, 100000};
    // Reads spec.extent by reference, so the extent has to be set before the trees are built.
    auto tree = [&](const std::vector<Zrm1ObjectSpec>& objects) {
        std::vector<Zrm1TreeObject> entries;
        for (const Zrm1ObjectSpec& object : objects)
            entries.push_back({Zrm1ReadBox(object), EncodeZrm1Object(object)});
        return BuildZrm1Tree(entries, spec.extent, {true, 12, 1});
    };
    spec.layers = std::vector<Zrm1LayerSpec>{
        {"road", std::nullopt, {}, tree(roads)},
        {"amenity/minor", std::nullopt, {}, tree(minors)},
    };
    Zrm1LevelTableSpec levels;
    // One pair per layer, in layer order; this replaces the three pairs and the further level that
    // the small spec brings along.
    levels.first = {{0, 2}, {0, 0}};
    spec.levels = levels;
    spec.palettes.reset();
    spec.strings.reset();
    return spec;
}

// The synthetic town's objects as records of a map file.
inline Zrm1Spec Zrm1TownSpec() {
    const std::shared_ptr<CMemoryMapDataBase> town = Town::MakeSyntheticTown();
    std::vector<Zrm1ObjectSpec> roads;
    std::vector<Zrm1ObjectSpec> minors;
    town->LoadObjectsInAllLayers(
        ClipRegion(town->Extent()),
        [&](MapObjectPointer object) {
            // Just contour 0 is taken. An object that is not a line is reduced to its first point,
            // so its contour must not be empty.
            std::vector<Zrm1Point> points;
            const ContourView contour = object->Contour(0);
            for (size_t i = 0; i < contour.PointCount(); ++i)
                points.push_back({contour.At(i).x, contour.At(i).y});
            const bool line = object->ObjectType() == MapObjectType::Line;
            Zrm1ObjectSpec spec =
                line ? Zrm1ObjectSpec::Shape(1, points) : Zrm1ObjectSpec::Point(points[0].x, points[0].y);
            spec.featureInfo = object->GetFeatureInfo().Word();
            spec.attributes = String(object->StringAttributes()).ToUtf8();
            (line ? roads : minors).push_back(spec);
            return true;
        },
        nullptr);
    return Zrm1SpecOfObjects(roads, minors);
}

} // namespace ZandrivelCore::Testing
