/*
 * Finds the address of a point or an object from the data bases of a map. A point goes to the main
 * data base when that can reverse geocode, and otherwise to a search of all current data bases in
 * map units; an object is described from itself, with or without the objects around its centre.
 */
#include "rendering/queries/MapAddress.h"

#include "graphics/context/Engine.h"
#include "mapdata/addresses/AddressBuilder.h"
#include "mapdata/addresses/GatherAddressParts.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/view/Map.h"

#include <string>

namespace ZandrivelCore {

namespace {

const TitleCaseExceptions* TitleCaseWordsOf(const CMap& map) {
    return map.Engine() ? &map.Engine()->TitleCaseWords() : nullptr;
}

} // namespace

MapObjectList GatherAddressParts(const CMap& map, const Point& mapPoint) {
    // Holding the shared pointer keeps the array alive during the search.
    const std::shared_ptr<const CMapDataBaseArray> dataBases = map.MapDataBaseArray();
    return dataBases ? GatherAddressParts(*dataBases, mapPoint) : MapObjectList();
}

Address BuildAddressAtPoint(const CMap& map, double x, double y, CoordType type, GraphicsContext* perspective,
                            const char* language, AddressCompleteness completeness) {
    const std::shared_ptr<CMapDataBase> main = map.MainDataBase();
    // This path returns the data base's answer as it is; the completeness and the title case words
    // reach only the path below.
    if (main && main->CanReverseGeocode()) {
        const Point2<double> degrees = map.ConvertPoint({x, y}, type, CoordType::Degrees, perspective);
        Address address;
        main->ReverseGeocode(address, degrees, language);
        return address;
    }
    const Point2<double> mapUnits = map.ConvertPoint({x, y}, type, CoordType::MapUnits, perspective);
    const std::shared_ptr<const CMapDataBaseArray> dataBases = map.MapDataBaseArray();
    // Without data bases an empty array is searched.
    return AddressAtMapPoint(dataBases ? *dataBases : CMapDataBaseArray(), mapUnits, language, TitleCaseWordsOf(map),
                             completeness);
}

void CMap::GetAddress(Address& address, const MapObject& object, const MString& locale) const {
    const Point2<double> centre = object.Center();
    // The centre is fractional while the gathering takes whole map units, so it is rounded first.
    const MapObjectList nearby = GatherAddressParts(*this, Point(RoundHalfAway(centre.x), RoundHalfAway(centre.y)));
    const std::string language = locale.ToUtf8();
    // The builder is given pointers to the nearby list and the language text, so both locals must
    // stay alive until Build has returned.
    CAddressBuilder builder(&nearby, &object, address, language.c_str(), TitleCaseWordsOf(*this));
    builder.Build(AddressBuildMode::Object);
}

Address CMap::GetAddressForObject(const MapObject& object, const MString& locale, bool& complete) const {
    const std::string language = locale.ToUtf8();
    return AddressForObject(object, language.c_str(), TitleCaseWordsOf(*this), complete);
}

} // namespace ZandrivelCore
