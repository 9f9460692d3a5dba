/*
 * Picks the rule array for a file name and applies it to one source object. An application takes
 * the array's lock if there is one, lends its tables to the input, runs the rules in a fresh
 * context and moves the committed objects to the caller.
 */
#include "importrules/rules/RuleSet.h"

#include "foundation/core/Mutex.h"
#include "foundation/text/StringMatchFlags.h"
#include "importrules/dbase/DbfTable.h"
#include "importrules/rules/ObjectInput.h"
#include "importrules/rules/RuleContext.h"

#include <optional>

namespace ZandrivelCore::ImportRules {

namespace {

bool FileTypeMatches(const CFileTypeRule& rule, const MString& fileName, const Text& extension, const Text& lastPart) {
    const String& pattern = rule.Pattern();
    if (fileName.WildMatch(pattern))
        return true;
    // The extension arrives without its dot, so the pattern "SHP" matches roads.shp.
    if (extension.Compare(pattern, StringMatchFlags::FoldCase) == 0)
        return true;
    return !lastPart.Empty() && lastPart[0] != u'*' && lastPart.WildMatch(pattern);
}

void ApplyUnlocked(CObjectInput& input, CRuleArrayForFile& rules, CRuleSet::Outputs& outputs,
                   int32_t sourceObjectType) {
    TRuleContext context(input, sourceObjectType, rules.ScriptEngine());
    CObjectInput::TDbfTables* tables = rules.DbfTables().empty() ? nullptr : &rules.DbfTables();
    input.SetDbfTables(tables);
    // The destructor takes the tables back even when a rule throws, and does so before Apply
    // releases the lock.
    struct TDetach {
        CObjectInput& input;
        ~TDetach() { input.SetDbfTables(nullptr); }
    } detach{input};
    context.ApplyRules(rules.Rules());
    // Reached only when no rule threw; after a break or exit the objects committed so far still
    // count.
    outputs = std::move(context.Outputs());
}

} // namespace

CRuleArrayForFile* CRuleSet::FindFileTypeRule(const MString& fileName) {
    Text extension = fileName.Extension();
    if (!extension.Empty() && extension[0] == u'.')
        extension = extension.Mid(1, extension.Length() - 1);
    const Text lastPart = fileName.FileName();
    for (const auto& rule : m_fileTypeRules)
        if (FileTypeMatches(*rule, fileName, extension, lastPart))
            return rule.get();
    return nullptr;
}

void CRuleSet::Apply(CObjectInput& input, CRuleArrayForFile& rules, Outputs& outputs, int32_t sourceObjectType) {
    outputs.clear();
    TMutex* lock = rules.ApplicationLock();
    if (!lock) {
        ApplyUnlocked(input, rules, outputs, sourceObjectType);
        return;
    }
    TMutexLock hold(*lock);
    ApplyUnlocked(input, rules, outputs, sourceObjectType);
}

} // namespace ZandrivelCore::ImportRules
