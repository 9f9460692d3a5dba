/*
 * Keeps fixed tables of words and their short forms for seven languages and finds the set for a
 * language code. A table row gives a full word, its short form and the position in a name it is
 * meant for. The tables are gathered in kBuiltIn, which FindBuiltInAbbreviations searches; the
 * caller gets a pointer into that array and reads the tables through its pointers and counts.
 */
#include "foundation/text/AbbreviationDictionary.h"

#include <cstring>
#include <iterator>

namespace ZandrivelCore {

namespace {

constexpr AbbreviationPosition Any = AbbreviationPosition::AnyWord;
constexpr AbbreviationPosition First = AbbreviationPosition::FirstWord;
constexpr AbbreviationPosition Last = AbbreviationPosition::LastWord;
constexpr AbbreviationPosition Suffix = AbbreviationPosition::Suffix;

// Position tells shared short forms apart: st is saint as a first word and street as a last word.
// Within one position words can still share a form, as green and grove share gr, so a short form
// does not always lead back to one word.
const BuiltInAbbreviation kEnglish[] = {
    {"in", "", Any},
    {"industrial", "ind", Any},
    {"international", "intl", Any},
    {"lake", "l", Any},
    {"of", "", Any},
    {"on", "", Any},
    {"river", "r", Any},
    {"the", "", Any},
    {"back", "bk", First},
    {"east", "e", First},
    {"great", "gt", First},
    {"little", "lt", First},
    {"lower", "lwr", First},
    {"middle", "mid", First},
    {"mount", "mt", First},
    {"north", "n", First},
    {"northeast", "ne", First},
    {"northwest", "nw", First},
    {"saint", "st", First},
    {"south", "s", First},
    {"southeast", "se", First},
    {"southwest", "sw", First},
    {"upper", "upr", First},
    {"west", "w", First},
    {"avenue", "ave", Last},
    {"bridge", "br", Last},
    {"boulevard", "bvd", Last},
    {"buildings", "bldgs", Last},
    {"center", "cen", Last},
    {"centre", "cen", Last},
    {"church", "ch", Last},
    {"close", "cl", Last},
    {"court", "ct", Last},
    {"creek", "ck", Last},
    {"crescent", "cr", Last},
    {"drive", "dr", Last},
    {"expressway", "expy", Last},
    {"freeway", "fwy", Last},
    {"gardens", "gdns", Last},
    {"green", "gr", Last},
    {"grove", "gr", Last},
    {"highway", "hwy", Last},
    {"hospital", "hosp", Last},
    {"house", "ho", Last},
    {"island", "i", Last},
    {"lane", "la", Last},
    {"mews", "mw", Last},
    {"mountain", "mtn", Last},
    {"museum", "mus", Last},
    {"park", "pk", Last},
    {"place", "pl", Last},
    {"plaza", "pl", Last},
    {"point", "pt", Last},
    {"road", "rd", Last},
    {"school", "sch", Last},
    {"square", "sq", Last},
    {"station", "stn", Last},
    {"street", "st", Last},
    {"terrace", "ter", Last},
    {"walk", "wk", Last},
    {"yard", "yd", Last},
};

// Small words for title case. MString::SetCase has such a treatment in LowerUnlessFirst: the word
// stays small inside a name but gets its capital at the start.
const char* const kEnglishTitleCaseLower[] = {
    "a",  "an", "and", "as",  "at",   "but", "by", "down",  "for", "from", "in",   "into",   "next",
    "of", "on", "or",  "out", "over", "the", "to", "under", "up",  "upon", "with", "within",
};

// Words that plain title case would spoil: SetCase writes one capital and then small letters, so
// without an exception III becomes Iii. A lone V comes through title case unchanged and needs no
// entry.
const char* const kEnglishTitleCaseUnchanged[] = {
    "US", "SE", "SW", "NE", "NW", "II", "III", "IV", "VI", "VII", "VIII", "IX", "XI", "XII",
};

const BuiltInAbbreviation kCatalan[] = {
    {"autopista", "auto.", Any}, {"autovia", "autov.", Any}, {"avinguda", "av.", Any},
    {"carrer", "c.", Any},       {"carreró", "cró.", Any},   {"passatge", "ptge.", Any},
    {"passeig", "pg.", Any},     {"plaça", "p", Any},        {"rambla", "rbla", Any},
};

const BuiltInAbbreviation kDanish[] = {
    {"gammel", "g", Any}, {"lille", "l", Any}, {"nordre", "ndr", Any}, {"søndre", "sdr", Any}, {"store", "st", Any},
};

// A word may have a row for each position: berg is listed as a last word and as a suffix, the form
// that suits compounds such as Hauptstraße. Inflected forms and the spellings with ß and ss have
// rows of their own.
const BuiltInAbbreviation kGerman[] = {
    {"bach", "b.", Any},
    {"bad", "b.", Any},
    {"bahnhof", "bhf", Any},
    {"bezirk", "bez.", Any},
    {"brücke", "br.", Any},
    {"chaussee", "ch.", Any},
    {"das", "", Any},
    {"der", "", Any},
    {"die", "", Any},
    {"dorf", "df.", Any},
    {"große", "gr.", Any},
    {"großer", "gr.", Any},
    {"großes", "gr.", Any},
    {"hauptbahnhof", "hbf", Any},
    {"heiligen", "hl.", Any},
    {"kleine", "kl.", Any},
    {"kleiner", "kl.", Any},
    {"kleines", "kl.", Any},
    {"obere", "ob.", Any},
    {"oberer", "ob.", Any},
    {"oberes", "ob.", Any},
    {"sankt", "st.", Any},
    {"straße", "str.", Any},
    {"strasse", "str.", Any},
    {"untere", "u.", Any},
    {"unterer", "u.", Any},
    {"unteres", "u.", Any},
    {"von", "v.", Any},
    {"zum", "z.", Any},
    {"berg", "b.", Last},
    {"gasse", "g.", Last},
    {"bach", "b.", Suffix},
    {"berg", "b.", Suffix},
    {"brücke", "br.", Suffix},
    {"burg", "bg", Suffix},
    {"dorf", "df.", Suffix},
    {"gasse", "g.", Suffix},
    {"straße", "str.", Suffix},
    {"strasse", "str.", Suffix},
};

const BuiltInAbbreviation kSpanish[] = {
    {"apartamentos", "aptos.", Any},
    {"autopista", "auto.", Any},
    {"autovía", "autov.", Any},
    {"avenida", "av.", Any},
    {"banda", "b.", Any},
    {"barrio", "bo.", Any},
    {"calle", "c.", Any},
    {"camino", "cno.", Any},
    {"carrera", "cra.", Any},
    {"carrero", "cro.", Any},
    {"colonia", "col.", Any},
    {"de", "", Any},
    {"el", "", Any},
    {"fábrica", "fca.", Any},
    {"glorieta", "gta.", Any},
    {"la", "", Any},
    {"las", "", Any},
    {"los", "", Any},
    {"parque", "pque.", Any},
    {"plaza", "pl.", Any},
    {"puerta", "pta.", Any},
    {"puerto", "pto.", Any},
    {"san", "s.", Any},
    {"santa", "sta.", Any},
    {"urbanización", "urb.", Any},
    {"y", "", Any},
};

// Avenue is a first word here and a last word in English, because French puts the kind of street
// before the name. Plurals have their own rows.
const BuiltInAbbreviation kFrench[] = {
    {"de", "", Any},
    {"des", "", Any},
    {"du", "", Any},
    {"en", "", Any},
    {"le", "", Any},
    {"la", "", Any},
    {"les", "", Any},
    {"lotissement", "lot.", Any},
    {"lotissements", "lot.", Any},
    {"avenue", "av.", First},
    {"boulevard", "bd", First},
    {"chemin", "ch.", First},
    {"enceinte", "en.", First},
    {"esplanade", "esp.", First},
    {"esplanades", "esp.", First},
    {"faubourg", "fg", First},
    {"hameau", "ham", First},
    {"hameaux", "ham", First},
    {"impasse", "imp.", First},
    {"mont", "mt", First},
    {"passage", "pas.", First},
    {"place", "pl.", First},
    {"promenade", "prom.", First},
    {"quai", "qu.", First},
    {"rue", "r.", First},
    {"rues", "r.", First},
    {"résidence", "rés.", First},
    {"résidences", "rés.", First},
    {"saint", "st.", First},
    {"sainte", "ste", First},
    {"square", "sq.", First},
};

// Four Swedish abbreviations end in a space; the space belongs to the entry.
const BuiltInAbbreviation kSwedish[] = {
    {"väg", "v.", Any},        {"vägen", "v.", Any},     {"gata", "g.", Any},        {"gatan", "g.", Any},
    {"gamla", "g:la", Any},    {"södra", "s.", Any},     {"norra", "n. ", Any},      {"östra", "o. ", Any},
    {"västra", "v. ", Any},    {"stig", "st.", Any},     {"stigen", "st.", Any},     {"plats", "pl.", Any},
    {"platsen", "pl.", Any},   {"lilla", "l.", Any},     {"stora", "st. ", Any},     {"väg", "v.", Suffix},
    {"vägen", "v.", Suffix},   {"gata", "g.", Suffix},   {"gatan", "g.", Suffix},    {"stig", "st.", Suffix},
    {"stigen", "st.", Suffix}, {"plats", "pl.", Suffix}, {"platsen", "pl.", Suffix},
};

// Takes the table as a reference to an array, so the compiler supplies N and the count follows
// when rows are added or removed.
template <size_t N>
constexpr BuiltInAbbreviations Record(const char* code, const BuiltInAbbreviation (&entries)[N]) {
    // Without title-case lists the pointers are null and their counts 0, so a loop bounded by the
    // count reads nothing.
    return {code, entries, N, nullptr, 0, nullptr, 0};
}

// A new language needs a table and a record here. Codes must differ, since the search returns the
// first match and would never reach a second one.
const BuiltInAbbreviations kBuiltIn[] = {
    {"en", kEnglish, std::size(kEnglish), kEnglishTitleCaseLower, std::size(kEnglishTitleCaseLower),
     kEnglishTitleCaseUnchanged, std::size(kEnglishTitleCaseUnchanged)},
    Record("ca", kCatalan),
    Record("da", kDanish),
    Record("de", kGerman),
    Record("es", kSpanish),
    Record("fr", kFrench),
    Record("se", kSwedish),
};

} // namespace

// Compares the whole code, case included: en is found, EN and en-US are not. The result points at
// static data, which the caller must not free; it is null for an unknown code.
const BuiltInAbbreviations* FindBuiltInAbbreviations(const char* languageCode) noexcept {
    // The order matters: null is caught before the first character is read, and an empty string
    // before the second. A one-letter code is turned away as well.
    if (!languageCode || !languageCode[0] || !languageCode[1])
        return nullptr;
    for (const BuiltInAbbreviations& record : kBuiltIn)
        if (std::strcmp(record.languageCode, languageCode) == 0)
            return &record;
    return nullptr;
}

} // namespace ZandrivelCore
