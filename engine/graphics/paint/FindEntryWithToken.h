#pragma once

#include "foundation/core/String.h"

#include <vector>

namespace ZandrivelCore {

// True when the text, cut into tokens at spaces and commas, holds a token that
// matches the name as a layer pattern (a token ending in "/" matches the
// layers below it).
bool HasLayerToken(const MString& text, const MString& name);

// The first entry whose text (its member `first`, as in layer-name lists of
// style sheets and blend styles) holds a token matching the name as a layer
// pattern; null when none does.
template <typename TEntry>
const TEntry* FindEntryWithToken(const std::vector<TEntry>& entries, const MString& name) {
    for (const TEntry& entry : entries) {
        if (HasLayerToken(entry.first, name))
            return &entry;
    }
    return nullptr;
}

} // namespace ZandrivelCore
