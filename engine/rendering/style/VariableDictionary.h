#pragma once

#include "foundation/core/String.h"
#include "mapdata/expressions/ExpressionValue.h"

#include <map>

namespace ZandrivelCore {

// Orders names by UTF-16 units, a proper prefix first.
struct TNameLess {
    bool operator()(const String& a, const String& b) const noexcept { return a.LessThan(b); }
};

// The style-sheet variables of a map: name to value text. A stored value is
// never empty; setting an empty value removes the variable.
class VariableDictionary final : public MVariableDictionary {
public:
    using Map = std::map<String, String, TNameLess>;

    // Sets the variable, or removes it when the value is empty.
    void Set(const MString& name, const MString& value);
    // Gives the value as a string whose number is its lenient numeric reading; false when absent.
    bool Find(const MString& name, TExpressionValue& value) const;
    // The stored value, or null.
    const String* Value(const MString& name) const;
    const Map& Entries() const noexcept { return m_entries; }

    // Variables are found by name only.
    bool VariableByIndex(int32_t, TExpressionValue&, const TExpressionValue*, size_t) override { return false; }
    bool VariableByName(const MString& name, TExpressionValue& value, const TExpressionValue*, size_t) override {
        return Find(name, value);
    }

private:
    Map m_entries;
};

} // namespace ZandrivelCore
