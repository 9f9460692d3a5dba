#pragma once

#include <string>

namespace ZandrivelCore {

enum class FileNameForms;

// The UTF-8 text of one style sheet and the file it came from.
class StyleSheetData {
public:
    // Reads the whole file. Result::InvalidArgument for an empty name,
    // Result::General for an empty file, Result::IoError for a short read, the
    // stream's errors when it cannot be opened. A name ":N" reads descriptor N
    // only when the forms allow descriptors, and then leaves the file name empty.
    StyleSheetData(const std::string& fileName, FileNameForms forms);
    // A copy of the text; Result::InvalidArgument for null text or length 0.
    StyleSheetData(const char* text, size_t length);

    const std::string& Text() const noexcept { return m_text; }
    // Empty for a sheet given as text or read from a descriptor.
    const std::string& FileName() const noexcept { return m_fileName; }

private:
    std::string m_text;
    std::string m_fileName;
};

} // namespace ZandrivelCore
