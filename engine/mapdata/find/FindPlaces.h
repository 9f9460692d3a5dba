#pragma once

#include "mapdata/find/FindInDataBases.h"

namespace ZandrivelCore {

class AbbreviationDictionary;
class ClipRegion;
class MString;
class StringMatchFlags;
struct AddressFindParam;

// The places (layers below "place/") named the text, best graded first
// (MatchAddressText with the dictionary, which may be null, stored as each
// one's ranking key): those graded above MatchWithEdits, or, when there are
// none, the first four. The data bases share a budget of two seconds.
// Result::InvalidArgument for an empty text.
MapObjectList FindPlaces(const DataBaseList& dataBases, StringMatchFlags flags, const MString& text,
                         const ClipRegion& region, const AbbreviationDictionary* dictionary);

// The postcode areas (layers below "postcode/") whose "pco" value holds the
// text exactly as written, in the order found. The data bases share a budget
// of two seconds. Result::InvalidArgument for an empty text.
MapObjectList FindPostcodes(const DataBaseList& dataBases, const MString& text, const ClipRegion& region);

// The address find of every data base in turn, each one's objects after the
// last's, with the data base beside each.
FoundObjectList FindAddressInDataBases(const DataBaseList& dataBases, const AddressFindParam& request,
                                       const AbbreviationDictionary* dictionary);

} // namespace ZandrivelCore
