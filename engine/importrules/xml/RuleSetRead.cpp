/*
 * Reads a rule set from an XML stream: both rule lists are emptied before the parse, so that even
 * a failed read leaves no rules of an earlier one behind.
 */
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/XmlReader.h"
#include "importrules/rules/RuleSet.h"
#include "importrules/xml/ImportRulesHandler.h"

namespace ZandrivelCore::ImportRules {

uint32_t CRuleSet::Read(InputStream& stream, CImportRuleLog* log) {
    m_fileTypeRules.clear();
    m_fileRules.clear();
    return ResultOf([&] {
        CImportRulesHandler handler(*this, log, stream.FileName());
        Sax::CXmlReader reader;
        reader.SetContentHandler(&handler);
        reader.Parse(stream);
    });
}

} // namespace ZandrivelCore::ImportRules
