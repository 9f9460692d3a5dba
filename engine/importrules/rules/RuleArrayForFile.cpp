/*
 * Builds a rule array and makes its lock on demand, once something that keeps state joins it.
 */
#include "importrules/rules/RuleArrayForFile.h"

#include "importrules/dbase/DbfTable.h"
#include "importrules/script/RuleScriptEngine.h"

namespace ZandrivelCore::ImportRules {

CRuleArrayForFile::CRuleArrayForFile(const MString& pattern, const MString& layer)
    : m_pattern(pattern), m_layer(layer) {}

// Defined here, where CRuleScriptEngine is complete, because the unique_ptr member must be able to
// delete it.
CRuleArrayForFile::~CRuleArrayForFile() = default;

void CRuleArrayForFile::AddDbfTable(std::unique_ptr<CDbfTable> table) {
    RequireExclusiveApplication();
    m_dbfTables.push_back(std::move(table));
}

void CRuleArrayForFile::RequireExclusiveApplication() {
    if (!m_applicationLock)
        m_applicationLock = std::make_unique<TMutex>();
}

} // namespace ZandrivelCore::ImportRules
