/*
 * Splits dash text into numbers and commas, remembering whether a number came last so that a comma
 * is accepted only after one. Empty text gives no lengths, and a trailing comma is accepted.
 */
#include "graphics/paint/DashArray.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/Tokenizer.h"

namespace ZandrivelCore {

DashArray::DashArray(const MString& text) {
    Tokenizer tokens(text, u" \t\r\n", u",");
    bool afterNumber = false;
    while (tokens.More()) {
        const Text token = tokens.Next();
        if (token.Length() == 1 && token[0] == u',') {
            if (!afterNumber)
                throw Result(Result::Corrupt);
            afterNumber = false;
            continue;
        }
        size_t used = 0;
        const double value = token.ToDouble(&used);
        // The number must fill the whole token, so "3px" is rejected.
        if (token.Empty() || used != token.Length())
            throw Result(Result::Corrupt);
        m_lengths.push_back(value);
        afterNumber = true;
    }
}

} // namespace ZandrivelCore
