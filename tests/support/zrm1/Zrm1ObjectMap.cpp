/*
 * Turns a list of map objects into a map description in one pass of a builder that is used once.
 * Placing the records comes first: it gives each object a layer and a tag, its index in that
 * layer's list, and marks the layers that hold roads. The text index, the trees and the street
 * areas are then all expressed in those layer and tag pairs, which the writer can later resolve to
 * file positions.
 */
#include "support/zrm1/Zrm1ObjectMap.h"

#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"
#include "mapdata/find/PlaceArea.h"
#include "mapdata/objects/FeatureInfo.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>

namespace ZandrivelCore::Testing {

namespace {

// As the road maps: a few dozen records to a node.
constexpr Zrm1TreeRules KTreeRules = {true, 12, 1};
// The first-level flag of a layer that may hold roads.
constexpr int32_t KMayHaveRoads = 2;
// The categories of table 19, keys 1 and 2.
constexpr uint16_t KPlaceKey = 1;
constexpr uint16_t KPostcodeKey = 2;

std::u16string Lower(const MString& text) {
    String lower(text);
    lower.SetCase(LetterCase::Lower);
    return std::u16string(lower.View());
}

// The narrowest of 1, 2 or 4 bytes that holds the count: 255 takes one byte, 256 two and 65536
// four.
uint8_t CountWidth(size_t count) {
    if (count <= UINT8_MAX)
        return 1;
    return count <= UINT16_MAX ? 2 : 4;
}

// A point object must have at least one contour with one point, since at() throws otherwise. Its
// position goes in through the point form; the other types keep their type number and all
// contours.
Zrm1ObjectSpec RecordOf(const MapObject& object) {
    std::vector<std::vector<Zrm1Point>> contours;
    size_t points = 0;
    for (size_t c = 0; c < object.ContourCount(); ++c) {
        const ContourView contour = object.Contour(c);
        auto& out = contours.emplace_back();
        for (size_t i = 0; i < contour.PointCount(); ++i)
            out.push_back({contour.At(i).x, contour.At(i).y});
        points += contour.PointCount();
    }
    Zrm1ObjectSpec record;
    if (object.ObjectType() == MapObjectType::Point) {
        record = Zrm1ObjectSpec::Point(contours.at(0).at(0).x, contours.at(0).at(0).y);
    } else {
        record.type = uint8_t(object.ObjectType());
        record.contours = std::move(contours);
        record.several = record.contours.size() > 1;
        // With several contours the record stores running point totals, the last of which is the
        // number of all points, so the width must suit that as well as the contour count.
        record.countWidth = CountWidth(std::max(points, record.contours.size()));
    }
    record.featureInfo = object.GetFeatureInfo().Word();
    record.attributes = String(object.StringAttributes()).ToUtf8();
    return record;
}

Zrm1Box ExtentOf(const std::vector<const MapObject*>& objects) {
    Rect box;
    for (const MapObject* object : objects)
        box.Combine(object->BoundingBox());
    // A margin, so that no object lies on the edge of the trees.
    return {box.minX - 32, box.minY - 32, box.maxX + 32, box.maxY + 32};
}

// The sums are taken in 64 bits because two large coordinates of the same sign, such as 2000000000
// and 2100000000, overflow 32 bits before they are halved.
Point CentreOf(const Rect& box) {
    return Point(int32_t((int64_t(box.minX) + box.maxX) / 2), int32_t((int64_t(box.minY) + box.maxY) / 2));
}

class TBuilder {
public:
    TBuilder(const std::vector<const MapObject*>& objects, const Zrm1ObjectMapOptions& options)
        : m_objects(objects), m_options(options) {}

    // The order matters: IndexTexts and FileStreets read the layers and tags PlaceRecords assigns,
    // and the trees can be built only when each layer's list is complete. The result is moved out,
    // so a builder serves for one call.
    Zrm1ObjectMap Build() {
        Zrm1Spec& spec = m_map.spec;
        spec.projection = m_options.projection;
        spec.extent = ExtentOf(m_objects);
        spec.strings.reset();
        spec.palettes.reset();
        PlaceRecords();
        IndexTexts();
        std::vector<Zrm1LayerSpec> layers;
        Zrm1LevelTableSpec levels;
        for (size_t l = 0; l < m_map.layerNames.size(); ++l) {
            layers.push_back(
                {m_map.layerNames[l].ToUtf8(), std::nullopt, {}, BuildZrm1Tree(m_trees[l], spec.extent, KTreeRules)});
            levels.first.push_back({0, m_roads[l] ? KMayHaveRoads : 0});
        }
        spec.layers = std::move(layers);
        spec.levels = std::move(levels);
        if (m_options.withStreetAreas)
            FileStreets();
        return std::move(m_map);
    }

private:
    // Layer names, trees and road marks grow together, so one index serves all three. The object
    // must have a layer name, as the pointer is followed unchecked.
    size_t LayerOf(const MapObject& object) {
        const String& name = *object.LayerName();
        for (size_t l = 0; l < m_map.layerNames.size(); ++l)
            if (m_map.layerNames[l].Equals(name))
                return l;
        m_map.layerNames.push_back(name);
        m_trees.emplace_back();
        m_roads.push_back(false);
        return m_map.layerNames.size() - 1;
    }

    void PlaceRecords() {
        for (const MapObject* object : m_objects) {
            const size_t layer = LayerOf(*object);
            const Zrm1ObjectSpec record = RecordOf(*object);
            m_map.layers.push_back(layer);
            // The tag is taken before the record is appended, so it equals the record's index,
            // which BuildZrm1Tree uses as its tag too.
            m_map.recordTags.push_back(m_trees[layer].size());
            m_trees[layer].push_back({Zrm1ReadBox(record), EncodeZrm1Object(record)});
            if (object->ObjectType() == MapObjectType::Line && object->GetFeatureInfo().IsRoute())
                m_roads[layer] = true;
        }
    }

    // Key 0 stands for the label, so named keys count from 1: the first attribute name met gets 1,
    // the next new one 2.
    uint16_t KeyOf(const MString& name) {
        if (name.Empty())
            return 0;
        std::vector<std::string>& names = m_texts.keyNames;
        const std::string utf8 = String(name).ToUtf8();
        auto found = std::find(names.begin(), names.end(), utf8);
        if (found == names.end())
            found = names.insert(names.end(), utf8);
        return uint16_t(found - names.begin() + 1);
    }

    void IndexTexts() {
        for (size_t i = 0; i < m_objects.size(); ++i) {
            size_t position = 0;
            Text name;
            Text value;
            while (m_objects[i]->NextStringAttribute(position, name, value)) {
                if (value.Empty() || (!name.Empty() && name[0] == u'_'))
                    continue;
                const uint16_t key = KeyOf(name);
                // The entry reuses the layer and tag of PlaceRecords; an object with three indexed
                // attributes gets three entries.
                m_texts.entries.push_back({uint16_t(m_map.layers[i]), key, Lower(value), {}, {m_map.recordTags[i]}});
            }
        }
        m_texts.withCounts = true;
        m_map.spec.textIndex = m_texts;
    }

    // The road mark belongs to the whole layer, so a labelled line that is no route itself still
    // counts when another line of its layer is one. The answer is final only after PlaceRecords
    // has seen every object.
    bool IsStreet(size_t i) const {
        const MapObject& object = *m_objects[i];
        return m_roads[m_map.layers[i]] && object.ObjectType() == MapObjectType::Line && !object.Label().Empty();
    }

    void FileStreets() {
        Zrm1TextIndexSpec index;
        // The order of these names fixes the key numbers: "sc" is KPlaceKey, 1, and "sp" is
        // KPostcodeKey, 2.
        index.keyNames = {"sc", "sp"};
        index.withCounts = true;
        for (size_t a = 0; a < m_objects.size(); ++a) {
            const String& layer = *m_objects[a]->LayerName();
            const bool place = layer.LayerMatch("place/");
            if (!place && !layer.LayerMatch("postcode/"))
                continue;
            const PlaceArea area(*m_objects[a], m_options.boundaries);
            // A street is filed once for each area that holds it, so two overlapping places give
            // two entries under the same street key. The plain tests come before the area's own
            // test.
            for (size_t s = 0; s < m_objects.size(); ++s) {
                const Rect box = m_objects[s]->BoundingBox();
                if (!IsStreet(s) || !box.Intersects(area.bounds) || !area.Holds(CentreOf(box)))
                    continue;
                Zrm1IndexEntry entry{uint16_t(m_map.layers[s]), place ? KPlaceKey : KPostcodeKey, {}};
                entry.layerRecords = {{m_map.layers[a], m_map.recordTags[a]}};
                // The key text stays empty here, because it depends on the street record's
                // position, which is known only once the file is laid out.
                entry.packedKey = Zrm1RecordRef{m_map.layers[s], m_map.recordTags[s]};
                index.entries.push_back(entry);
                (place ? m_map.streetPlaces : m_map.streetPostcodes).push_back({s, a});
            }
        }
        m_map.spec.secondTextIndex = std::move(index);
    }

    // Both arguments are held by reference and must outlive the builder.
    const std::vector<const MapObject*>& m_objects;
    const Zrm1ObjectMapOptions& m_options;
    Zrm1ObjectMap m_map;
    // One list per layer; an object's index in it is its tag, so entries must not be reordered or
    // removed.
    std::vector<std::vector<Zrm1TreeObject>> m_trees;
    std::vector<bool> m_roads;
    Zrm1TextIndexSpec m_texts;
};

} // namespace

Zrm1ObjectMap BuildZrm1ObjectMap(const std::vector<const MapObject*>& objects, const Zrm1ObjectMapOptions& options) {
    return TBuilder(objects, options).Build();
}

} // namespace ZandrivelCore::Testing
