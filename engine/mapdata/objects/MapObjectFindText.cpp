/*
 * Searches the string attributes of a map object for a text and reports the first attribute that
 * matches, with the range of the match. MatchFindText walks the attributes in stored order, skips
 * those the caller's name list excludes, and accepts a hit either as a whole value or, with words
 * set, between word boundaries as judged by IsWordBoundary.
 */
#include "foundation/core/CodePoint.h"
#include "foundation/text/StringMatchFlags.h"
#include "mapdata/objects/FindTextMatch.h"
#include "mapdata/objects/MapObject.h"

#include <vector>

namespace ZandrivelCore {

namespace {

bool IsSeparator(char16_t unit) noexcept {
    return CodePoint(unit).IsWhitespace() || unit == u'\'' || unit == u'-' || unit == u'/' || unit == u':';
}

bool IsWordUnit(char16_t unit) noexcept { return CodePoint(unit).IsAlphanumeric(); }

// The names of a list separated by spaces or commas; "$" is the label.
std::vector<String> SplitNames(const MString& list) {
    std::vector<String> names;
    size_t start = 0;
    const std::u16string_view text = list.View();
    while (start <= text.size()) {
        size_t end = text.find_first_of(u" ,", start);
        if (end == std::u16string_view::npos)
            end = text.size();
        if (end > start) {
            const std::u16string_view name = text.substr(start, end - start);
            // "$" is stored as an empty name, which KeyMatches compares with the empty key of the
            // label instead of using it as a pattern.
            names.emplace_back(name == u"$" ? std::u16string_view() : name);
        }
        start = end + 1;
    }
    return names;
}

bool KeyMatches(const MString& key, const std::vector<String>& names) {
    for (const String& name : names) {
        if (name.Empty() ? key.Empty() : key.WildMatch(name))
            return true;
    }
    return false;
}

} // namespace

// Both ends of the text are boundaries; elsewhere a separator must lie on either side of the
// position. In "Inn (Old)", position 5 before the O is a boundary with Ignore, since the bracket
// is skipped and the space found, but not with Count.
bool IsWordBoundary(const MString& text, size_t position, WordSymbols symbols) {
    const size_t length = text.Length();
    if (position == 0 || position >= length)
        return true;
    const bool ignore = symbols == WordSymbols::Ignore;
    // Forward from the position over symbols, when they are ignored.
    for (size_t i = position;; ++i) {
        if (i >= length)
            return true;
        if (IsSeparator(text[i]))
            return true;
        if (!ignore || IsWordUnit(text[i]))
            break;
    }
    // Back from the unit before the position.
    for (size_t i = position; i-- > 0;) {
        if (IsSeparator(text[i]))
            return true;
        if (!ignore || IsWordUnit(text[i]))
            return false;
    }
    return true;
}

const FindTextMatch& MapObject::MatchFindText(FindTextMatch& result, const MString& text, StringMatchFlags flags,
                                              const MString* attributeNames, bool words) const {
    result = FindTextMatch();
    // No list, or one holding only spaces and commas, leaves names empty, and every attribute is
    // searched.
    const std::vector<String> names = attributeNames ? SplitNames(*attributeNames) : std::vector<String>();
    const bool prefix = flags.TestAny(StringMatchFlags::Prefix);
    const WordSymbols symbols =
        flags.TestAny(StringMatchFlags::IgnoreSymbols) ? WordSymbols::Ignore : WordSymbols::Count;
    size_t position = 0;
    Text key;
    Text value;
    while (NextStringAttribute(position, key, value)) {
        if ((!names.empty() && !KeyMatches(key, names)) || value.Empty())
            continue;
        size_t start = NotFound;
        size_t end = NotFound;
        for (size_t from = 0; from < value.Length();) {
            size_t matchEnd = NotFound;
            const size_t found = Text(value.Data() + from, value.Length() - from).Find(text, flags, &matchEnd);
            if (found == NotFound)
                break;
            const size_t f = from + found;
            // Find counts from the start of the remaining text, so both offsets are shifted back.
            // The end comes from Find rather than from the length of the search text.
            const size_t g = from + matchEnd;
            // With Prefix the end of the match is free; only its start is tested.
            const bool stands = words
                                    ? IsWordBoundary(value, f, symbols) && (prefix || IsWordBoundary(value, g, symbols))
                                    : f == 0 && (prefix || g == value.Length());
            if (stands) {
                start = f;
                end = g;
                break;
            }
            if (!words)
                break;
            // Looks for "art" in "cart art": the hit at 1 follows a letter and is refused, the
            // search resumes at 2 and accepts the hit at 5.
            from = f + 1;
        }
        if (start == NotFound)
            continue;
        // Spaces at either end are left out of the reported range; the bounds stop at each other
        // if the match is all spaces.
        while (start < end && value[start] == u' ')
            ++start;
        while (end > start && value[end - 1] == u' ')
            --end;
        result.found = true;
        result.attributeName = key;
        result.attributeValue = value;
        result.start = start;
        result.end = end;
        return result;
    }
    return result;
}

} // namespace ZandrivelCore
