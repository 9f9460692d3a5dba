#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ZandrivelCore::ImportRules {

// The grades of import-rule messages; Result::EmergencyMessage to
// Result::DebugMessage carry the same order.
enum class ImportRuleLevel : int32_t {
    Emergency = 0,
    Alert = 1,
    Critical = 2,
    Error = 3,
    Warning = 4,
    Notice = 5,
    Info = 6,
    Debug = 7,
};

// How a message's level is shown.
enum class LevelDisplay : uint32_t {
    None = 0,
    Number = 1,
    Name = 2,
    NumberAndName = 3,
};

// How a message's status is shown.
enum class StatusDisplay : uint32_t {
    None = 0,
    Numbers = 1,
    MessageText = 2,
    Both = 3,
};

// Whether a message shows the local time.
enum class TimeDisplay {
    Hidden,
    Shown
};

// What a reporter shows of each message and which levels it writes.
struct TImportRuleLogSettings {
    LevelDisplay levelDisplay = LevelDisplay::Name;
    StatusDisplay statusDisplay = StatusDisplay::None;
    TimeDisplay timeDisplay = TimeDisplay::Hidden;
    // strftime's format for the time.
    std::string timeFormat = "%Y-%m-%d %H:%M:%S";
    // Messages of a higher level are not written.
    int32_t maximumLevel = int32_t(ImportRuleLevel::Debug);
};

// Reports the messages of import rules, one line each, to a stream (the
// standard error stream unless told otherwise). Writing never ends the
// program: the caller decides what an error stops.
class CImportRuleLog {
public:
    // The stream is not owned and must outlive the reporter.
    explicit CImportRuleLog(TImportRuleLogSettings settings = {}, std::FILE* output = stderr)
        : m_settings(std::move(settings)), m_output(output) {}
    virtual ~CImportRuleLog() = default;
    CImportRuleLog(const CImportRuleLog&) = delete;
    CImportRuleLog& operator=(const CImportRuleLog&) = delete;

    // Writes the message's line unless its level is above the maximum, and returns.
    virtual void Write(int32_t level, uint32_t status, std::string_view message);
    // Write at level 3 with Result::ErrorMessage.
    void Error(std::string_view message);
    // Write at level 4 with Result::WarningMessage.
    void Warning(std::string_view message);

    // The line Write writes, newline included; empty above the maximum level.
    std::string FormatLine(int32_t level, uint32_t status, std::string_view message) const;

    const TImportRuleLogSettings& Settings() const noexcept { return m_settings; }

private:
    TImportRuleLogSettings m_settings;
    std::FILE* m_output;
};

} // namespace ZandrivelCore::ImportRules
