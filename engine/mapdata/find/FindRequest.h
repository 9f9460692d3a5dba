#pragma once

#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/ops/ClipRegion.h"

#include <vector>

namespace ZandrivelCore {

class MapObject;

// The query of a text find in one data base.
struct TFindRequest {
    // The text looked for.
    String text;
    // Layer patterns as MString::LayerMatch takes them; none means every layer.
    std::vector<String> layers;
    // The attributes whose values are tested; the empty name is the label and
    // a name ending in "*" every attribute whose name begins with the rest.
    // None means every attribute, the label included.
    std::vector<String> attributes;
    // The area searched; copied into every layer request. A region whose
    // rectangle is empty is the whole layer.
    ClipRegion region;
    StringMatchFlags flags;

    // No text, every layer and attribute, the empty region, no flags.
    TFindRequest();
};

// True when the object's attributes (those the request names, or all of
// them) hold a value that matches the request's text: with the prefix flag a
// value that begins with the text under the request's flags, else one that
// contains it.
bool FindTextMatches(const MapObject& object, const TFindRequest& request);

} // namespace ZandrivelCore
