#pragma once

#include <string>

namespace ZandrivelCore {

class MString;

namespace ImportRules {

// The file that a dbf name from a document stands for: the name taken in the
// folder of the document's file. The name comes from outside, so it must stay
// inside that folder: absolute names, ".." parts, names with a section, and
// documents without a file of their own are refused with Result::InvalidArgument.
std::string ResolveDbfFileName(const std::string& documentFileName, const MString& name);

} // namespace ImportRules
} // namespace ZandrivelCore
