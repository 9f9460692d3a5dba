#pragma once

#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"
#include "mapdata/find/FindRequest.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

// A find request for the text with the match flags, limited to the layers and
// attributes given (none: every layer, the default attributes).
template <typename TChar>
TFindRequest FindRequestFor(const TChar* text, uint16_t flags = 0, std::vector<String> layers = {},
                            std::vector<String> attributes = {}) {
    TFindRequest request;
    request.text = String(text);
    request.flags = StringMatchFlags(flags);
    request.layers = std::move(layers);
    request.attributes = std::move(attributes);
    return request;
}

} // namespace ZandrivelCore
