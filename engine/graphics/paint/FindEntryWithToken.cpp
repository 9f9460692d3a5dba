/*
 * Cuts a layer list at spaces and commas and stops at the first non-empty token that the name
 * matches.
 */
#include "graphics/paint/FindEntryWithToken.h"

#include "foundation/text/Tokenizer.h"

namespace ZandrivelCore {

bool HasLayerToken(const MString& text, const MString& name) {
    Tokenizer tokens(text, u" ,");
    while (tokens.More()) {
        const Text token = tokens.Next();
        if (!token.Empty() && name.LayerMatch(token))
            return true;
    }
    return false;
}

} // namespace ZandrivelCore
