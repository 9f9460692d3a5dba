/*
 * Supplies an element's attributes without parsing XML: the constructor copies literal name and
 * value pairs, and the accessors return them by index in the order given.
 */
#pragma once

#include "foundation/core/String.h"
#include "foundation/xml/Sax.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

// The attributes of one element, as the XML reader reports them without namespaces.
class TAttributeList final : public Sax::MAttributes {
public:
    TAttributeList(std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
        for (const auto& [name, value] : attributes)
            m_entries.emplace_back(name, value);
    }

    int Count() const override { return int(m_entries.size()); }
    Text URI(int) const override { return Text(); }
    Text LocalName(int) const override { return Text(); }
    // The index must be from 0 to Count() - 1, since nothing checks it here; -1 would become a
    // huge size_t.
    Text QName(int index) const override { return Text(m_entries[size_t(index)].first); }
    Text Value(int index) const override { return Text(m_entries[size_t(index)].second); }

private:
    // Qualified name first, then value; a repeated name keeps both entries.
    std::vector<std::pair<std::u16string, std::u16string>> m_entries;
};

} // namespace ZandrivelCore::Testing
