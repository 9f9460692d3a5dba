#pragma once

#include "foundation/core/String.h"
#include "foundation/xml/Sax.h"
#include "importrules/rules/Rule.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZandrivelCore::ImportRules {

class CImportRuleLog;
class CRuleArrayForFile;
class CRuleSet;
class CScriptRule;
struct TRuleSlots;

// Builds the rules of an import-rules document into a rule set. A misplaced or
// incomplete element throws Result::Corrupt (so the XML reader returns its
// semantic error at the element); the errors that have a message go to the
// reporter first, and unknown names are warnings there.
class CImportRulesHandler final : public Sax::TDefaultHandler {
public:
    // Fills the set (which must outlive the handler); dBase names are taken in
    // the folder of the document's file (empty: the document has none, and
    // loads no tables). The reporter may be null.
    CImportRulesHandler(CRuleSet& ruleSet, CImportRuleLog* log, std::string documentFileName);
    ~CImportRulesHandler() override;

    void Characters(const Text& text) override;
    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override;

private:
    TRuleSlots ReadSlots(const Sax::MAttributes& attributes);
    // Builds the rule of a rule element; false for a name that is not one.
    bool StartRuleElement(const Text& name, const TRuleSlots& slots);
    void StartRoot();
    void StartFileType(const TRuleSlots& slots);
    void StartFile(const TRuleSlots& slots);
    void StartDbf(const TRuleSlots& slots);
    void StartScript(const TRuleSlots& slots);
    void StartCommit(const TRuleSlots& slots);
    // Places a rule with its condition in the open list; a rule with children
    // opens their list. Returns the rule array it went into.
    CRuleArrayForFile& AddRule(std::unique_ptr<CRule> rule, const TRuleSlots& slots, RuleList* children = nullptr);
    CRuleArrayForFile& ImplicitArray();
    // Gives the message to the reporter, then stops the reading.
    [[noreturn]] void ReportError(std::string_view message);
    void ReportWarning(std::string_view message);

    CRuleSet& m_ruleSet;
    CImportRuleLog* m_log;
    std::string m_documentFileName;
    CRuleArrayForFile* m_implicitArray = nullptr;
    // The array of the open file or file_type element, else null.
    CRuleArrayForFile* m_topArray = nullptr;
    std::vector<RuleList*> m_openLists;
    bool m_rootSeen = false;
    bool m_ruleMayStart = true;
    bool m_insideFile = false;
    CScriptRule* m_openScript = nullptr;
    uint32_t m_status;
};

} // namespace ZandrivelCore::ImportRules
