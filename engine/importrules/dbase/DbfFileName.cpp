#include "importrules/dbase/DbfFileName.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/FileSection.h"

#include <string_view>

namespace ZandrivelCore::ImportRules {

namespace {

[[noreturn]] void Refuse() { throw Result(Result::InvalidArgument); }

bool HasParentPart(std::string_view path) noexcept {
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (part == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        start = slash + 1;
    }
}

} // namespace

std::string ResolveDbfFileName(const std::string& documentFileName, const MString& name) {
    if (documentFileName.empty() || name.Empty())
        Refuse();
    // The checks look at the bytes that are opened, never at a decoded text:
    // names are decoded from UTF-8 without validation, and a stray byte would
    // swallow the unit after it, a "/" say, out of sight of a check on text.
    const std::string relative = name.ToUtf8();
    if (relative.find('\0') != std::string::npos || relative.front() == '/' || HasParentPart(relative))
        Refuse();
    const std::string document = FileNameSpec(documentFileName.c_str()).name;
    const size_t slash = document.rfind('/');
    const std::string path = (slash == std::string::npos ? std::string() : document.substr(0, slash + 1)) + relative;
    const FileNameSpec spec(path.c_str());
    if (spec.descriptor >= 0 || spec.name != path || spec.offset != 0 || spec.length != FileNameSpec::ToTheEnd)
        Refuse();
    return path;
}

} // namespace ZandrivelCore::ImportRules
