/*
 * Pins down the texts produced from an Address and the lookup of country names by code. ToString
 * gives a labelled list of the parts that are set, while ToStringWithPosition gives a single
 * display line, optionally led by a coordinate and optionally including the wider areas. Two
 * builders supply a sparse and a complete address, and the tests change copies of them or start
 * from an empty one. The expected texts are exact, so separators, labels and order are all part of
 * what is checked.
 */
#include "mapdata/addresses/Address.h"

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

Address OxfordAddress() {
    Address address;
    address.building.Set("12");
    address.street.Set("High Street");
    address.locality.Set("Oxford");
    address.postCode.Set("OX1 4AA");
    return address;
}

// Sets a different text for each part, so a part that is swapped, repeated or left out is visible
// in the output.
Address EveryPart() {
    Address address;
    address.building.Set("12");
    address.feature.Set("Covered Market");
    address.street.Set("High Street");
    address.subLocality.Set("Headington");
    address.locality.Set("Oxford");
    address.island.Set("Great Britain");
    address.subAdminArea.Set("Oxfordshire");
    address.adminArea.Set("England");
    address.country.Set("United Kingdom");
    address.postCode.Set("OX1 4AA");
    return address;
}

// Parts that are not set leave neither a label nor a separator, as the sparse address shows.
TEST(AddressText, LabelledFormListsTheGivenPartsInMemberOrder) {
    EXPECT_EQ(OxfordAddress().ToString().ToUtf8(),
              "building=12, street=High Street, locality=Oxford, postcode=OX1 4AA");
    EXPECT_EQ(EveryPart().ToString().ToUtf8(),
              "building=12, feature=Covered Market, street=High Street, sub-locality=Headington, locality=Oxford, "
              "island=Great Britain, sub-admin-area=Oxfordshire, admin-area=England, country=United Kingdom, "
              "postcode=OX1 4AA");
}

// The point holds longitude in x and latitude in y. The sign becomes a letter and the number is
// printed without it, to six decimals: -1.2578 gives 1.257800W and -33.8688 gives 33.868800S. Zero
// counts as E and N. A null position adds nothing, so an empty address then yields an empty text.
TEST(AddressText, EmptyAddressGivesEmptyTextsOrThePositionAlone) {
    const Address empty;
    EXPECT_EQ(empty.ToString().ToUtf8(), "");
    EXPECT_EQ(empty.ToStringWithPosition(true, nullptr).ToUtf8(), "");
    const Point2<double> origin{0, 0};
    EXPECT_EQ(empty.ToStringWithPosition(false, &origin).ToUtf8(), "(0.000000E,0.000000N)");
    const Point2<double> oxford{-1.2578, 51.752};
    EXPECT_EQ(empty.ToStringWithPosition(false, &oxford).ToUtf8(), "(1.257800W,51.752000N)");
    const Point2<double> south{151.2093, -33.8688};
    EXPECT_EQ(empty.ToStringWithPosition(false, &south).ToUtf8(), "(151.209300E,33.868800S)");
}

// The position comes before the parts, and a separator appears only when both are present.
TEST(AddressText, PostcodeOnlyAddress) {
    Address address;
    address.postCode.Set("OX1 4AA");
    EXPECT_EQ(address.ToString().ToUtf8(), "postcode=OX1 4AA");
    EXPECT_EQ(address.ToStringWithPosition(false, nullptr).ToUtf8(), "OX1 4AA");
    const Point2<double> oxford{-1.2578, 51.752};
    EXPECT_EQ(address.ToStringWithPosition(false, &oxford).ToUtf8(), "(1.257800W,51.752000N), OX1 4AA");
}

// The building hides the feature and the locality hides the sub-locality. The first argument adds
// the admin area and country before the postcode; island and sub-admin area appear in neither
// form.
TEST(AddressText, OneLineFormPrefersBuildingAndLocalityAndShowsAreasOnlyWhenFull) {
    const Address address = EveryPart();
    EXPECT_EQ(address.ToStringWithPosition(false, nullptr).ToUtf8(), "12, High Street, Oxford, OX1 4AA");
    EXPECT_EQ(address.ToStringWithPosition(true, nullptr).ToUtf8(),
              "12, High Street, Oxford, England, United Kingdom, OX1 4AA");

    // With the preferred parts cleared, the feature and the sub-locality take their places in the
    // line.
    Address withoutBuilding = EveryPart();
    withoutBuilding.building.Clear();
    withoutBuilding.locality.Clear();
    EXPECT_EQ(withoutBuilding.ToStringWithPosition(false, nullptr).ToUtf8(),
              "Covered Market, High Street, Headington, OX1 4AA");
}

// Nothing is quoted or escaped, so the output is meant for reading: splitting it at commas would
// not give the parts back.
TEST(AddressText, PartsHoldingCommasAreWrittenUnchanged) {
    Address address;
    address.building.Set("Flat 2, 12");
    address.street.Set("High Street, East");
    EXPECT_EQ(address.ToString().ToUtf8(), "building=Flat 2, 12, street=High Street, East");
    EXPECT_EQ(address.ToStringWithPosition(false, nullptr).ToUtf8(), "Flat 2, 12, High Street, East");
}

TEST(AddressText, ClearEmptiesEveryPartAndKeepsTheAddressUsable) {
    Address address = EveryPart();
    address.Clear();
    EXPECT_EQ(address.ToString().ToUtf8(), "");
    address.street.Set("Broad Street");
    EXPECT_EQ(address.ToString().ToUtf8(), "street=Broad Street");
}

struct TCountryCase {
    const char* name;
    const char* code;
    const char* expected;
};

// Codes match in either case. A text that is not a known code comes back in lower case instead of
// failing, so "FRA" gives "fra", and an empty text stays empty.
TEST(CountryNameFromCode, CodesAndOtherTexts) {
    const TCountryCase cases[] = {
        {"upper case", "GB", "great britain"},
        {"lower case", "gb", "great britain"},
        {"mixed case", "Gb", "great britain"},
        {"two names, longer first in bytes", "kp", "democratic people's republic of korea"},
        {"no such code", "zz", "zz"},
        {"three letters", "FRA", "fra"},
        {"empty", "", ""},
        {"accented name", "AX", "\xc3\xa5land"},
        {"single name", "de", "germany"},
    };
    for (const TCountryCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CountryNameFromCode(String(row.code)).ToUtf8(), row.expected);
    }
}

// Where a code has two names the choice must not depend on table or hash order, so the name that
// sorts first by its UTF-8 bytes wins. In that order an accented letter such as the one in
// "c\xc3\xb4te", whose first byte is c3, comes after every ASCII letter.
TEST(CountryNameFromCode, EachCodeWithTwoNamesResolvesToTheNameFirstInByteOrder) {
    const TCountryCase cases[] = {
        {"bn", "bn", "brunei"},
        {"ci", "ci", "c\xc3\xb4te d'ivoire"},
        {"fm", "fm", "federated states of micronesia"},
        {"gb", "gb", "great britain"},
        {"kn", "kn", "saint kitts and nevis"},
        {"kp", "kp", "democratic people's republic of korea"},
        {"kr", "kr", "republic of korea"},
        {"lc", "lc", "saint lucia"},
        {"mf", "mf", "saint martin"},
        {"mk", "mk", "former yugoslav republic of macedonia"},
        {"pm", "pm", "saint pierre and miquelon"},
        {"ru", "ru", "russia"},
        {"sh", "sh", "saint helena, ascension and tristan da cunha"},
        {"tl", "tl", "east timor"},
        {"va", "va", "holy see"},
        {"vc", "vc", "saint vincent"},
    };
    for (const TCountryCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CountryNameFromCode(String(row.code)).ToUtf8(), row.expected);
    }
}

} // namespace
