#pragma once

#include "foundation/core/String.h"
#include "mapdata/expressions/ExpressionValue.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ZandrivelCore::ImportRules {

class CDbfTable;

// What kind of OpenStreetMap object a source object is.
enum class OsmKind : uint32_t {
    Node = 0,
    Way = 1,
    Relation = 2,
};

// The source object that import rules look at: its variables for conditions
// and values, and the attributes, file name and kind that rules read directly.
class CObjectInput : public MVariableDictionary {
public:
    using TAttribute = std::pair<String, String>;
    using TDbfTables = std::vector<std::unique_ptr<CDbfTable>>;

    // The size of the source object.
    virtual double Size() const = 0;

    // The source attributes, in order, as copy rules and look-ups see them.
    const std::vector<TAttribute>& Attributes() const noexcept { return m_attributes; }
    std::vector<TAttribute>& Attributes() noexcept { return m_attributes; }
    const String& FileName() const noexcept { return m_fileName; }
    void SetFileName(const MString& name) { m_fileName.Set(name); }
    OsmKind Kind() const noexcept { return m_osmKind; }
    void SetKind(OsmKind kind) noexcept { m_osmKind = kind; }

    // The tables of the rule array being applied (null for none); the rule set
    // sets them for the length of one application.
    void SetDbfTables(TDbfTables* tables) noexcept { m_dbfTables = tables; }
    // The number of records of the table with the prefix that match this object:
    // the first table of that prefix whose external key this object has as an
    // attribute (or whose external key is "*") answers; 0 when none does.
    uint64_t DbfRecordCount(const MString& prefix);

protected:
    CObjectInput() = default;

private:
    std::vector<TAttribute> m_attributes;
    String m_fileName;
    OsmKind m_osmKind = OsmKind::Node;
    TDbfTables* m_dbfTables = nullptr;
};

} // namespace ZandrivelCore::ImportRules
