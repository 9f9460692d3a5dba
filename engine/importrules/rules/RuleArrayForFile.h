#pragma once

#include "foundation/core/Mutex.h"
#include "foundation/core/String.h"
#include "importrules/dbase/DbfTable.h"
#include "importrules/rules/Rule.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore::ImportRules {

// The rules of one file or file type, with the dBase tables they look up.
class CRuleScriptEngine;

class CRuleArrayForFile {
public:
    CRuleArrayForFile(const MString& pattern, const MString& layer);
    virtual ~CRuleArrayForFile();
    CRuleArrayForFile(const CRuleArrayForFile&) = delete;
    CRuleArrayForFile& operator=(const CRuleArrayForFile&) = delete;

    const RuleList& Rules() const noexcept { return m_rules; }
    RuleList& Rules() noexcept { return m_rules; }
    const String& Pattern() const noexcept { return m_pattern; }
    const String& Layer() const noexcept { return m_layer; }
    std::vector<std::unique_ptr<CDbfTable>>& DbfTables() noexcept { return m_dbfTables; }
    // Adds a table; its look-ups keep state, so applications must not overlap.
    void AddDbfTable(std::unique_ptr<CDbfTable> table);
    // Notes that a rule of the array keeps state between applications (a
    // script), so applications must not overlap.
    void RequireExclusiveApplication();
    // The lock that keeps applications from overlapping, or null when they may.
    TMutex* ApplicationLock() noexcept { return m_applicationLock.get(); }
    // The engine of the array's script rules: made by the first script that
    // runs, kept (with the globals of its scripts) until the array goes.
    std::unique_ptr<CRuleScriptEngine>& ScriptEngine() noexcept { return m_scriptEngine; }

private:
    RuleList m_rules;
    String m_pattern;
    String m_layer;
    std::vector<std::unique_ptr<CDbfTable>> m_dbfTables;
    // Only arrays with state of their own pay for a lock.
    std::unique_ptr<TMutex> m_applicationLock;
    std::unique_ptr<CRuleScriptEngine> m_scriptEngine;
};

// The rules for the files whose names match a pattern.
class CFileTypeRule final : public CRuleArrayForFile {
public:
    using CRuleArrayForFile::CRuleArrayForFile;
};

// The rules of the files matching a pattern, with their code page; kept as
// read, looked up by nothing yet.
class CFileRule final : public CRuleArrayForFile {
public:
    CFileRule(const MString& pattern, const MString& layer, int32_t codePage)
        : CRuleArrayForFile(pattern, layer), m_codePage(codePage) {}

    int32_t CodePage() const noexcept { return m_codePage; }

private:
    int32_t m_codePage;
};

} // namespace ZandrivelCore::ImportRules
