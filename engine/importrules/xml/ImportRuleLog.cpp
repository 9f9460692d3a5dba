/*
 * Formats a rule message as one line and writes it to the stream. FormatLine appends level, time,
 * status text, status numbers and message in that order, with the settings choosing which of the
 * parts before the message appear. It returns an empty string for a filtered level, which Write
 * takes as nothing to print.
 */
#include "importrules/xml/ImportRuleLog.h"

#include "foundation/core/Result.h"

#include <array>
#include <ctime>

#include <fmt/format.h>

namespace ZandrivelCore::ImportRules {

namespace {

// Indexed by level, so the order must match the values of ImportRuleLevel.
constexpr std::array<const char*, 8> KLevelNames = {"emergency", "alert",  "critical", "error",
                                                    "warning",   "notice", "info",     "debug"};
// Includes the terminator: strftime returns 0 for a time longer than 63 characters, and no time
// text is added.
constexpr size_t KMaxTimeBytes = 64;

// Guards the index into KLevelNames; a level such as 8 or -1 is shown as its number.
bool IsNamedLevel(int32_t level) noexcept { return level >= 0 && level < int32_t(KLevelNames.size()); }

// These statuses only state a message's grade, so FormatLine adds no error text for them.
bool IsMessageStatus(uint32_t status) noexcept {
    return status >= Result::EmergencyMessage && status <= Result::DebugMessage;
}

// Level 3 appears as "3", "error" or "3(error)".
void AppendLevel(std::string& line, LevelDisplay display, int32_t level) {
    switch (display) {
        case LevelDisplay::None:
            return;
        case LevelDisplay::Number:
            line += fmt::format("{}", level);
            return;
        case LevelDisplay::Name:
            line += IsNamedLevel(level) ? std::string(KLevelNames[size_t(level)]) : fmt::format("{}", level);
            return;
        case LevelDisplay::NumberAndName:
            line += IsNamedLevel(level) ? fmt::format("{}({})", level, KLevelNames[size_t(level)])
                                        : fmt::format("{}", level);
            return;
    }
}

void AppendTime(std::string& line, const std::string& format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own structure, where localtime would share a static one between threads.
    localtime_r(&now, &local);
    std::array<char, KMaxTimeBytes> text{};
    const size_t length = std::strftime(text.data(), text.size(), format.c_str(), &local);
    line += "; ";
    line.append(text.data(), length);
}

bool ShowsNumbers(StatusDisplay display) noexcept {
    return display == StatusDisplay::Numbers || display == StatusDisplay::Both;
}

bool ShowsText(StatusDisplay display) noexcept {
    return display == StatusDisplay::MessageText || display == StatusDisplay::Both;
}

} // namespace

// With the default settings, level 3 and the message "bad" give "error: bad" and a newline.
std::string CImportRuleLog::FormatLine(int32_t level, uint32_t status, std::string_view message) const {
    if (level > m_settings.maximumLevel)
        return {};
    std::string line;
    AppendLevel(line, m_settings.levelDisplay, level);
    const bool showTime = m_settings.timeDisplay == TimeDisplay::Shown;
    if (showTime)
        AppendTime(line, m_settings.timeFormat);
    if (ShowsText(m_settings.statusDisplay) && !IsMessageStatus(status))
        line += "; " + ErrorMessage(status);
    // Shows the status as signed decimal and as hex: 0x80000001 gives [-2147483647,0x80000001].
    if (ShowsNumbers(m_settings.statusDisplay))
        line += fmt::format("; [{},{:#x}]", int32_t(status), status);
    if (m_settings.levelDisplay != LevelDisplay::None || showTime || m_settings.statusDisplay != StatusDisplay::None)
        line += ": ";
    line += message;
    line += '\n';
    return line;
}

void CImportRuleLog::Write(int32_t level, uint32_t status, std::string_view message) {
    const std::string line = FormatLine(level, status, message);
    // A line that passes the filter has at least its newline, so empty can only mean filtered.
    if (!line.empty())
        std::fputs(line.c_str(), m_output);
}

// Goes through the virtual Write, so an override receives these messages too.
void CImportRuleLog::Error(std::string_view message) {
    Write(int32_t(ImportRuleLevel::Error), Result::ErrorMessage, message);
}

void CImportRuleLog::Warning(std::string_view message) {
    Write(int32_t(ImportRuleLevel::Warning), Result::WarningMessage, message);
}

} // namespace ZandrivelCore::ImportRules
