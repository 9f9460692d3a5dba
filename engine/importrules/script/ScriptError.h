#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace ZandrivelCore::ImportRules {

// A script's syntax or evaluation error: the reason and where in the text
// (lines and columns from 1; 0 while the place is not known yet, as when a
// library function fails: the call that reached it then fills it in).
class TScriptError {
public:
    explicit TScriptError(std::string reason, uint32_t line = 0, uint32_t column = 0)
        : m_reason(std::move(reason)), m_line(line), m_column(column) {}

    const std::string& Reason() const noexcept { return m_reason; }
    uint32_t Line() const noexcept { return m_line; }
    uint32_t Column() const noexcept { return m_column; }
    bool HasPlace() const noexcept { return m_line != 0; }
    void SetPlace(uint32_t line, uint32_t column) noexcept {
        m_line = line;
        m_column = column;
    }
    // The text reported for the error:
    // Error: "<reason>" during evaluation at (__EVAL__ <line>, <column>)
    std::string Description() const {
        return "Error: \"" + m_reason + "\" during evaluation at (__EVAL__ " + std::to_string(m_line) + ", " +
               std::to_string(m_column) + ")";
    }

private:
    std::string m_reason;
    uint32_t m_line;
    uint32_t m_column;
};

} // namespace ZandrivelCore::ImportRules
