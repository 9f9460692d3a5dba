/*
 * Loads the text of a style sheet, either from a file or descriptor or from memory, and refuses
 * empty input in both cases. The text is complete once a constructor returns, since a short read
 * throws.
 */
#include "rendering/style/StyleSheetData.h"

#include "foundation/core/Result.h"
#include "foundation/io/SimpleFileInputStream.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

constexpr size_t KReadBuffer = 65536;

// Only the first character after the colon is tested: ":3" names a descriptor, ":" and "sheet.xml"
// do not.
bool NamesDescriptor(const std::string& name) noexcept {
    return name.size() > 1 && name[0] == ':' && name[1] >= '0' && name[1] <= '9';
}

} // namespace

StyleSheetData::StyleSheetData(const std::string& fileName, FileNameForms forms) {
    if (fileName.empty())
        throw Result(Result::InvalidArgument);
    SimpleFileInputStream stream(fileName, KReadBuffer, forms);
    int64_t length = stream.Length();
    if (length <= 0)
        throw Result(Result::General);
    m_text.reserve(size_t(length));
    // Reads by chunks so that a file shorter than its stated length allocates no more than it holds.
    while (m_text.size() < size_t(length)) {
        size_t chunk = 0;
        const uint8_t* data = nullptr;
        try {
            data = stream.ReadChunk(chunk);
        } catch (const Result& result) {
            if (result.Code() == Result::EndOfData)
                break;
            throw;
        }
        if (chunk == 0)
            break;
        // Cuts the last chunk so that bytes beyond the length stated at opening are left out.
        chunk = std::min(chunk, size_t(length) - m_text.size());
        m_text.append(reinterpret_cast<const char*>(data), chunk);
    }
    // Both early ends of the loop, end of data and an empty chunk, come to this check.
    if (m_text.size() < size_t(length))
        throw Result(Result::IoError);
    if (!(forms == FileNameForms::WithDescriptors && NamesDescriptor(fileName)))
        m_fileName = fileName;
}

StyleSheetData::StyleSheetData(const char* text, size_t length) {
    if (!text || length == 0)
        throw Result(Result::InvalidArgument);
    m_text.assign(text, length);
}

} // namespace ZandrivelCore
