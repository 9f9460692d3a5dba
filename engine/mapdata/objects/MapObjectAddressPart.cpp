/*
 * Collects what one map object can add to an address. AddressPart returns a single part, with its
 * level from AddressLevel and a name built from label, house and road number attributes.
 * AddressAttributes fills separate fields of a record the caller owns, and Store decides whether a
 * filled field is replaced. Both look names up by language, but read postcodes without one.
 */
#include "mapdata/objects/MapObject.h"

namespace ZandrivelCore {

namespace {

// Roads from tertiary to motorway are known by their "ref" as well.
bool IsNumberedRoadLevel(int32_t level) { return level >= 16 && level <= 20; }

// Neither BoundaryLevel nor LayerLevel yields 3, so this level can only come from FeatureTypeRank.
constexpr int32_t KBuildingLevel = 3;
// LayerLevel gives this number to the "postcode" layer; the two must change together.
constexpr int32_t KPostcodeLevel = 25;

void AppendJoined(String& text, const MString& item) {
    if (item.Empty())
        return;
    if (!text.Empty())
        text.Append(u", ", 2);
    text.Append(item);
}

void Store(Text& target, const Text& value, AddressOverwrite overwrite) {
    // An empty value never clears a field, not even with Replace.
    if (value.Empty())
        return;
    if (overwrite == AddressOverwrite::Replace || target.Empty())
        target = value;
}

// The first non-empty of the plain attributes, in the order given.
Text FirstAttribute(const MapObject& object, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const Text value = object.StringAttribute(String(name));
        if (!value.Empty())
            return value;
    }
    return Text();
}

} // namespace

TAddressPart MapObject::AddressPart(const char* language) const {
    TAddressPart part;
    part.level = AddressLevel();
    part.name = StringAttributeForLanguage(String(), language);
    // A label Mill with house number 12 gives "Mill, 12"; without a label the number stands alone.
    if (part.level == KBuildingLevel) {
        AppendJoined(part.name, StringAttributeForLanguage(String("addr:housename"), language));
        AppendJoined(part.name, StringAttributeForLanguage(String("addr:housenumber"), language));
    }
    if (IsNumberedRoadLevel(part.level)) {
        const Text ref = StringAttributeForLanguage(String("ref"), language);
        if (!ref.Empty()) {
            // High Street with ref B12 becomes "High Street (B12)".
            if (part.name.Empty()) {
                part.name = ref;
            } else {
                part.name.Append(u" (", 2);
                part.name.Append(ref);
                part.name.AppendChar(u')');
            }
        }
    }
    part.postcode = StringAttributeFromList(String("pco;addr:postcode;pcol;pcor"), String(), nullptr);
    // Nothing is joined to the name at this level, so it is still the plain label.
    if (part.level == KPostcodeLevel && part.postcode.Empty())
        part.postcode = part.name;
    return part;
}

void MapObject::AddressAttributes(TAddressAttributes& attributes, const char* language,
                                  AddressOverwrite overwrite) const {
    Text name = StringAttributeForLanguage(String(), language);
    if (name.Empty())
        name = StringAttributeForLanguage(String("addr:housename"), language);
    Text street = StringAttributeForLanguage(String("addr:street"), language);
    if (street.Empty())
        street = StringAttributeForLanguage(String("is_in:street"), language);
    Text city = StringAttributeForLanguage(String("addr:city"), language);
    if (city.Empty())
        city = StringAttributeForLanguage(String("is_in:city"), language);
    Store(attributes.name, name, overwrite);
    Store(attributes.houseNumber, StringAttributeForLanguage(String("addr:housenumber"), language), overwrite);
    Store(attributes.street, street, overwrite);
    Store(attributes.city, city, overwrite);
    // Here addr:postcode wins over pco, the reverse of the list in AddressPart.
    Store(attributes.postcode, FirstAttribute(*this, {"addr:postcode", "pco", "pcol", "pcor"}), overwrite);
}

} // namespace ZandrivelCore
