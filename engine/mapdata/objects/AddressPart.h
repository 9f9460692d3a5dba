#pragma once

#include "foundation/core/String.h"

#include <cstdint>

namespace ZandrivelCore {

// What one map object contributes to an address: its address level, the text
// for the member that level selects, and its postcode when it has one.
struct TAddressPart {
    int32_t level = 0;
    String name;
    String postcode;
};

// The texts a map object carries for its own address, each a view into the
// object's attributes (empty when absent).
struct TAddressAttributes {
    Text name;
    Text houseNumber;
    Text street;
    Text city;
    Text postcode;
};

// Whether MapObject::AddressAttributes replaces texts already read.
enum class AddressOverwrite {
    // Only empty texts are filled.
    FillEmpty,
    // Every text read replaces what is there.
    Replace,
};

} // namespace ZandrivelCore
