/*
 * Finds the best grade that the usable names of an object reach against a search text. Each value
 * is compared as it stands, then abbreviated through the dictionary, and last with the
 * dictionary's words removed, the later steps being taken only while the earlier ones leave room
 * for a better grade. Grades are compared as numbers, and the walk over the attributes ends as
 * soon as one reaches MatchWhole.
 */
#include "mapdata/addresses/MatchAddressText.h"

#include "foundation/core/String.h"
#include "foundation/text/AbbreviationDictionary.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// Postcode areas; the only level at which "pco" is a name.
constexpr int32_t KPostcodeLevel = 25;

bool StartsWith(const MString& text, const char16_t* prefix) {
    const Text start(prefix);
    return text.Length() >= start.Length() && text.First(start.Length()).Equals(start);
}

// True when the attribute names the object at its address level.
bool TakesPart(const MString& name, int32_t level) {
    if (name.Empty() || StartsWith(name, u"name:") || name.Equals("int_name") || name.Equals("alt_name"))
        return true;
    // The same attribute counts at one level and not at another: a house number at level 3 but not
    // at 10, a ref at 10 but not at 3 or 23.
    if (level < 5)
        return name.Equals("addr:housename") || name.Equals("addr:housenumber");
    if (level <= 22)
        return name.Equals("ref");
    return level == KPostcodeLevel && name.Equals("pco");
}

String Shortened(const MString& text, const AbbreviationDictionary& dictionary, AbbreviationMode mode) {
    String result(text);
    result.Abbreviate(dictionary, mode);
    return result;
}

// The search text in the two forms a dictionary gives it.
struct TDictionaryForms {
    String abbreviated;
    String reduced;
};

// The grade of one value below MatchWhole, raised through the dictionary's forms.
int GradeWithDictionary(const MString& value, const MString& text, const TDictionaryForms& forms,
                        const AbbreviationDictionary& dictionary, int grade) {
    const String abbreviated = Shortened(value, dictionary, AbbreviationMode::Abbreviate);
    // When neither side became shorter, this comparison would only repeat the plain one already
    // made.
    if (abbreviated.Length() < value.Length() || forms.abbreviated.Length() < text.Length())
        grade = std::max<int>(grade, GetMatchType(abbreviated, forms.abbreviated));
    if (grade != NoMatch)
        return grade;
    const String reduced = Shortened(value, dictionary, AbbreviationMode::Delete);
    // Dropped words make even equal remains a weak match, so the result is MatchInside and never
    // higher.
    if ((reduced.Length() < abbreviated.Length() || forms.reduced.Length() < forms.abbreviated.Length()) &&
        GetMatchType(reduced, forms.reduced) != NoMatch)
        return MatchInside;
    return grade;
}

} // namespace

MatchType MatchAddressText(const MapObject& object, const MString& text, const AbbreviationDictionary* dictionary) {
    if (text.Empty())
        return NoMatch;
    TDictionaryForms forms;
    if (dictionary) {
        // Made once ahead of the walk, as every attribute is compared with the same two forms.
        forms.abbreviated = Shortened(text, *dictionary, AbbreviationMode::Abbreviate);
        forms.reduced = Shortened(text, *dictionary, AbbreviationMode::Delete);
    }
    const int32_t level = object.AddressLevel();
    int grade = NoMatch;
    size_t position = 0;
    Text name;
    Text value;
    while (grade < MatchWhole && object.NextStringAttribute(position, name, value)) {
        if (!TakesPart(name, level))
            continue;
        grade = std::max<int>(grade, GetMatchType(value, text));
        if (dictionary && grade < MatchWhole)
            grade = GradeWithDictionary(value, text, forms, *dictionary, grade);
    }
    return MatchType(grade);
}

} // namespace ZandrivelCore
