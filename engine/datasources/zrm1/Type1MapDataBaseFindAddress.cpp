#include "datasources/zrm1/PackedChars.h"
#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1ObjectReader.h"
#include "datasources/zrm1objects/Type1TextIndex.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/addresses/AddressQuery.h"
#include "mapdata/find/MergeFoundObjects.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <unordered_set>
#include <vector>

namespace ZandrivelCore {

namespace {

// Postcodes are written with and without spaces, dashes and accents, in
// either case.
constexpr StringMatchFlags KPostcodeFlags(StringMatchFlags::IgnoreSymbols, StringMatchFlags::FoldAccents,
                                          StringMatchFlags::FoldCase, StringMatchFlags::IgnoreWhitespace);

// The categories of the second text index: the places and the postcode areas
// a street lies in. Made once, on first use, by the runtime's thread-safe
// initialisation of statics.
const std::vector<String>& PlaceCategory() {
    static const std::vector<String> names = {String(u"sc")};
    return names;
}
const std::vector<String>& PostcodeCategory() {
    static const std::vector<String> names = {String(u"sp")};
    return names;
}

// Buildings are looked for along further streets only this long.
constexpr std::chrono::seconds KBuildingBudget{1};

// Objects read from the records a text index reported, by record position.
using TRecordMap = std::map<int64_t, MapObjectPointer>;

// One address find through the text indexes of a data base.
class TType1AddressFind {
public:
    TType1AddressFind(CType1MapDataBase& dataBase, const AddressFindParam& param,
                      const AbbreviationDictionary* dictionary)
        : m_dataBase(dataBase), m_param(param), m_dictionary(dictionary),
          m_query(dictionary, param.locality, param.street, param.building, param.postcode) {}

    void Run(const MapObjectCallback& callback) {
        if (!m_param.locality.Empty())
            m_places = ReadAreas(u"place/", m_param.locality, m_param.flags);
        if (!m_param.postcode.Empty())
            m_postcodes = ReadAreas(u"postcode/", m_param.postcode, KPostcodeFlags);
        CollectStreets();
        const bool building = !m_param.building.Empty();
        MergeFoundObjects(m_streets, 0, building ? LineLinks::EndsOnly : LineLinks::AnyPoint);
        if (building && HandOverBuildings(callback))
            return;
        for (MapObjectPointer& street : m_streets)
            if (!callback(std::move(street)))
                return;
    }

private:
    // Layers past the indexes' 16-bit layer numbers cannot be in them.
    size_t IndexedLayerCount() const {
        return std::min<size_t>(m_dataBase.Type1Layers().size(), std::numeric_limits<uint16_t>::max());
    }

    // The objects of the layers the pattern matches that table 8 files under the text.
    TRecordMap ReadAreas(const char16_t* pattern, const MString& text, StringMatchFlags flags) {
        TRecordMap records;
        const String layerPattern(pattern);
        for (size_t i = 0; i < IndexedLayerCount(); ++i) {
            if (!m_dataBase.Type1Layers()[i]->Name()->LayerMatch(layerPattern))
                continue;
            const TType1ObjectQuery query = m_dataBase.ObjectReader().StartQuery(i, nullptr);
            const uint16_t layer = uint16_t(i);
            auto handler = [&](int64_t position) {
                if (records.contains(position))
                    return;
                if (MapObjectPointer object = m_dataBase.ReadIndexedRecord(i, position, query))
                    records.emplace(position, std::move(object));
            };
            SearchTextIndex(*m_dataBase.TextIndex(), handler, text, flags, &layer, 1, nullptr);
        }
        return records;
    }

    void CollectStreets() {
        for (size_t i = 0; i < IndexedLayerCount(); ++i) {
            if (!m_dataBase.LayerMayHaveRoads(i))
                continue;
            const TType1ObjectQuery query = m_dataBase.ObjectReader().StartQuery(i, &m_param.clip);
            const uint16_t layer = uint16_t(i);
            auto handler = [&](int64_t position) {
                // A street filed under several of its names is one street.
                if (m_seen.insert(position).second)
                    GradeStreet(i, position, query);
            };
            SearchTextIndex(*m_dataBase.TextIndex(), handler, m_param.street, m_param.flags, &layer, 1, nullptr);
        }
    }

    // The areas of the category that table 19 files the street under, among those read.
    std::vector<const MapObject*> AreasOf(int64_t street, const std::vector<String>& category,
                                          const TRecordMap& areas) {
        std::vector<const MapObject*> found;
        if (areas.empty())
            return found;
        std::vector<int64_t> positions;
        const TextIndexFilter known = [&](int64_t position) { return areas.contains(position); };
        SearchTextIndexByCategory(*m_dataBase.SecondTextIndex(), positions, StringFromPackedChars(uint64_t(street)),
                                  category, &known);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (int64_t position : positions)
            found.push_back(areas.at(position).get());
        return found;
    }

    void GradeStreet(size_t layer, int64_t position, const TType1ObjectQuery& query) {
        if (m_param.locality.Empty() && m_param.postcode.Empty()) {
            Grade(layer, position, query, nullptr, nullptr);
            return;
        }
        const std::vector<const MapObject*> places = AreasOf(position, PlaceCategory(), m_places);
        const std::vector<const MapObject*> postcodes = AreasOf(position, PostcodeCategory(), m_postcodes);
        if (postcodes.empty()) {
            for (const MapObject* place : places)
                Grade(layer, position, query, place, nullptr);
        } else if (places.empty()) {
            for (const MapObject* postcode : postcodes)
                Grade(layer, position, query, nullptr, postcode);
        } else {
            for (const MapObject* place : places)
                for (const MapObject* postcode : postcodes)
                    Grade(layer, position, query, place, postcode);
        }
    }

    // Each reading of a street carries the ranking key of its own place and postcode area.
    void Grade(size_t layer, int64_t position, const TType1ObjectQuery& query, const MapObject* place,
               const MapObject* postcode) {
        MapObjectPointer street = m_dataBase.ReadIndexedRecord(layer, position, query);
        if (street && m_query.ScoreStreet(*street, place, postcode))
            m_streets.push_back(std::move(street));
    }

    // True when a building went to the callback. The building text is
    // compared without fuzzy matching, as house numbers a few edits apart are
    // other houses.
    bool HandOverBuildings(const MapObjectCallback& callback) {
        const auto deadline = std::chrono::steady_clock::now() + KBuildingBudget;
        bool handed = false;
        for (const MapObjectPointer& street : m_streets) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            handed = m_dataBase.FindAddressBuildings(callback, *street, m_param.building, StringMatchFlags(),
                                                     AddressBuildingLayers::Any, m_dictionary, m_query) ||
                     handed;
        }
        return handed;
    }

    CType1MapDataBase& m_dataBase;
    const AddressFindParam& m_param;
    const AbbreviationDictionary* m_dictionary;
    TAddressQuery m_query;
    TRecordMap m_places;
    TRecordMap m_postcodes;
    std::unordered_set<int64_t> m_seen;
    MapObjectList m_streets;
};

} // namespace

void CType1MapDataBase::FindAddress(MapObjectCallback callback, const AddressFindParam& param,
                                    const AbbreviationDictionary* abbreviations) {
    if (!m_textIndex || !m_secondTextIndex) {
        CMapDataBase::FindAddress(std::move(callback), param, abbreviations);
        return;
    }
    if (param.street.Empty())
        return;
    TType1AddressFind find(*this, param, abbreviations);
    find.Run(callback);
}

} // namespace ZandrivelCore
