// File names as documents and settings give them: the name with its section
// and descriptor forms, and the file-name and extension views of a text.

#include "foundation/core/Result.h"
#include "foundation/io/FileSection.h"
#include "fuzz/FuzzSupport.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace ZandrivelCore;

namespace {

// Parses the whole input as a file name under both forms, then splits the same bytes as a String.
// A parse that fails with a Result only ends its own pass, while a broken promise aborts the
// process.
constexpr size_t KMaxInput = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (FileNameForms forms : {FileNameForms::PathsOnly, FileNameForms::WithDescriptors}) {
        ResultOf([&] {
            // The name goes in as a C string and ends at the first zero byte: the input "ab\0cd"
            // is parsed here as "ab", while the String below is given all five bytes.
            const FileNameSpec spec(text.c_str(), forms);
            Fuzz::Require(spec.descriptor < 0 || forms == FileNameForms::WithDescriptors,
                          "descriptors only where asked for");
            Fuzz::Require(spec.descriptor >= 0 || !spec.name.empty(), "a name or a descriptor");
            Fuzz::Require(spec.offset >= INT_MIN && spec.offset <= INT_MAX, "offsets are 32-bit");
            // ToTheEnd is let through before the range test, and negative values pass both this
            // check and the offset's.
            Fuzz::Require(spec.length == FileNameSpec::ToTheEnd || (spec.length >= INT_MIN && spec.length <= INT_MAX),
                          "lengths are 32-bit");
            Fuzz::Keep(NamesStandardInput(spec.name, forms));
        });
    }
    const String name(text);
    const Text fileName = name.FileName();
    const Text extension = name.Extension();
    Fuzz::Require(fileName.Length() <= name.Length(), "the file name lies inside the text");
    Fuzz::Require(extension.Length() <= fileName.Length(), "the extension lies inside the file name");
    // Empty is tested first so that no unit is read from an empty extension.
    Fuzz::Require(extension.Empty() || extension[0] == u'.', "an extension starts with its dot");
    Fuzz::Keep(fileName.Length() + extension.Length());
    return 0;
}
