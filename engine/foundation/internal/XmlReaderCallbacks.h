#pragma once

#include "foundation/xml/Sax.h"

namespace ZandrivelCore::Sax {

class CXmlReader;

// The character between namespace URI and local name in the names the parser
// reports once namespaces are on.
inline constexpr char16_t KNamespaceSeparator = u'!';

// A reported name split into its three parts; absent parts are empty.
struct TSplitName {
    Text uri;
    Text localName;
    Text qName;
};

// Splits an element or attribute name: without namespaces it is the qualified
// name; with them, URI and local name around the separator, or a bare local name.
TSplitName SplitName(const char16_t* name, bool namespaces) noexcept;

// Makes the reader its parser's user data and installs the callbacks that turn
// the parser's events into handler calls behind the reader's barrier.
void InstallReaderCallbacks(CXmlReader& reader);

} // namespace ZandrivelCore::Sax
