/*
 * Stores variables as name and value text; lookups go through Value, and Set erases on an empty
 * value, so a text that is found has at least one character.
 */
#include "rendering/style/VariableDictionary.h"

#include "mapdata/expressions/NumericText.h"

namespace ZandrivelCore {

void VariableDictionary::Set(const MString& name, const MString& value) {
    if (value.Empty()) {
        m_entries.erase(String(name));
        return;
    }
    m_entries[String(name)] = String(value);
}

bool VariableDictionary::Find(const MString& name, TExpressionValue& value) const {
    const String* stored = Value(name);
    if (!stored)
        return false;
    // Text that does not read as a number is kept, with 0 as its number.
    value.SetText(*stored, ParseNumericText(*stored, NumericFailure::GivesZero, FeatureTypeNames::Ignored, nullptr));
    return true;
}

const String* VariableDictionary::Value(const MString& name) const {
    auto found = m_entries.find(String(name));
    return found == m_entries.end() ? nullptr : &found->second;
}

} // namespace ZandrivelCore
