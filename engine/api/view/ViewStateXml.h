#pragma once

#include "api/view/ViewState.h"

#include <string>
#include <string_view>

namespace ZandrivelCore {

// The view state as view-state XML: one element with six attributes holding
// the perspective element, numbers to 17 significant digits so that every
// value reads back the same.
std::string WriteViewStateXml(const ViewState& state);

// The view state read from view-state XML (a UTF-8 byte-order mark is
// skipped); attributes left out keep their defaults, unknown ones are
// ignored. Throws Result::Corrupt for malformed XML (elements nested too
// deeply included), another root element, or a centre or position that is
// not two numbers.
ViewState ParseViewStateXml(std::string_view text);

} // namespace ZandrivelCore
