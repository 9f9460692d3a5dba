#pragma once

#include "api/framework/ViewState.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ZandrivelCore {

// A real view-state text is under 1 KB. The XML parser recurses once per
// nesting level, so a longer text from a crafted settings file is refused
// before it is parsed: 16 KB of nesting still leaves the stack room.
inline constexpr size_t KMaxViewStateXmlLength = 16384;

// The view state as view-state XML: one element with six attributes holding
// the perspective element, numbers to 17 significant digits so that every
// value reads back the same.
std::string WriteViewStateXml(const ViewState& state);

// The view state read from view-state XML (a UTF-8 byte-order mark is
// skipped); attributes left out keep their defaults, unknown ones are
// ignored. Throws Result::Corrupt for a text longer than
// KMaxViewStateXmlLength, malformed XML, another root element, or a centre or
// position that is not two numbers.
ViewState ParseViewStateXml(std::string_view text);

} // namespace ZandrivelCore
