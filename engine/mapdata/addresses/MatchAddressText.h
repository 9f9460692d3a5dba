#pragma once

#include "foundation/text/StringCompare.h"

namespace ZandrivelCore {

class AbbreviationDictionary;
class MString;
class MapObject;

// How well the object's names match the text (a MatchType grade, NoMatch for
// an empty text): its label, "name:" values, "int_name" and "alt_name", and the
// attributes its address level makes names (house names and numbers below 5,
// "ref" for ways, "pco" for postcodes). With a dictionary, names and text are
// compared abbreviated too, and with the dictionary's words left out they can
// still reach MatchInside.
MatchType MatchAddressText(const MapObject& object, const MString& text, const AbbreviationDictionary* dictionary);

} // namespace ZandrivelCore
