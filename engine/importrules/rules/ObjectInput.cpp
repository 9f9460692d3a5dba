/*
 * Counts the dBase records that match a source object, using tables borrowed for one application.
 */
#include "importrules/rules/ObjectInput.h"

#include "importrules/dbase/DbfTable.h"

namespace ZandrivelCore::ImportRules {

uint64_t CObjectInput::DbfRecordCount(const MString& prefix) {
    if (!m_dbfTables)
        return 0;
    for (const auto& table : *m_dbfTables) {
        if (!table->Prefix().Equals(prefix))
            continue;
        if (table->ExternalKey().Equals("*"))
            return table->MatchCount(table->ExternalKey());
        // A table whose key attribute the object lacks gives no answer, so a later table with the
        // same prefix may still match.
        for (const auto& [name, value] : m_attributes)
            if (name.Equals(table->ExternalKey()))
                return table->MatchCount(value);
    }
    return 0;
}

} // namespace ZandrivelCore::ImportRules
