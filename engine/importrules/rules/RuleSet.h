#pragma once

#include "importrules/rules/ImportedObject.h"
#include "importrules/rules/RuleArrayForFile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class InputStream;
class MString;

namespace ImportRules {

class CImportRuleLog;
class CObjectInput;

// The import rules of one document: rules by file type and by file. Read once,
// then applied, on several threads at once where the arrays allow it.
class CRuleSet {
public:
    using Outputs = std::vector<std::unique_ptr<TImportedObject>>;

    // Replaces the rules by those of an import-rules document; returns 0, or the
    // code that stopped the reading (an error in the document is the XML
    // semantic-error code at its position). After a failure the rules read
    // before it stay. Errors and warnings go to the reporter when there is one.
    uint32_t Read(InputStream& stream, CImportRuleLog* log);

    // The rules of the first file type that the name matches (its whole name or
    // its last component by the pattern, or its extension as the pattern
    // ignoring case), or null.
    CRuleArrayForFile* FindFileTypeRule(const MString& fileName);

    // Applies a rule array to a source object of the given type; outputs then
    // holds the committed objects in commit order. Throws what a rule throws,
    // outputs then empty. Applications of an array with dBase tables or scripts
    // take turns; others run side by side.
    static void Apply(CObjectInput& input, CRuleArrayForFile& rules, Outputs& outputs, int32_t sourceObjectType);

    std::vector<std::unique_ptr<CFileTypeRule>>& FileTypeRules() noexcept { return m_fileTypeRules; }
    std::vector<std::unique_ptr<CFileRule>>& FileRules() noexcept { return m_fileRules; }

private:
    std::vector<std::unique_ptr<CFileTypeRule>> m_fileTypeRules;
    std::vector<std::unique_ptr<CFileRule>> m_fileRules;
};

} // namespace ImportRules
} // namespace ZandrivelCore
