/*
 * Checks how a reporter of import rules turns a level, a status and a message into one line of
 * text, and which messages it drops. Settings prepares the options of a case. The tests of the
 * layout call FormatLine directly, while the tests of filtering and of errors go through Written,
 * which lets Write put its line into a temporary file and reads it back. The maximum level has to
 * hold on both ways.
 */
#include "importrules/xml/ImportRuleLog.h"

#include "foundation/core/Result.h"

#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

// The maximum of 100 lies above the levels used in the layout cases, so no line is dropped there.
// Tests of the filter lower it afterwards.
TImportRuleLogSettings Settings(LevelDisplay level, StatusDisplay status, TimeDisplay time = TimeDisplay::Hidden) {
    TImportRuleLogSettings settings;
    settings.maximumLevel = 100;
    settings.levelDisplay = level;
    settings.statusDisplay = status;
    settings.timeDisplay = time;
    return settings;
}

TEST(ImportRuleLog, Lines) {
    struct TCase {
        const char* name;
        TImportRuleLogSettings settings;
        int32_t level;
        uint32_t status;
        const char* line;
    };
    // A shown status brings its "; " along even when no level stands before it, so status numbers
    // alone give "; [46,0x2e]: ", the same code in decimal and in hexadecimal. A status text that
    // is left out still leaves the ": " before the message.
    const TCase cases[] = {
        {"nothing shown", Settings(LevelDisplay::None, StatusDisplay::None), 3, 46, "bad rule\n"},
        {"level number", Settings(LevelDisplay::Number, StatusDisplay::None), 3, 46, "3: bad rule\n"},
        {"level name", Settings(LevelDisplay::Name, StatusDisplay::None), 4, 47, "warning: bad rule\n"},
        {"level name outside 0 to 7", Settings(LevelDisplay::Name, StatusDisplay::None), 9, 46, "9: bad rule\n"},
        {"level number and name", Settings(LevelDisplay::NumberAndName, StatusDisplay::None), 0, 43,
         "0(emergency): bad rule\n"},
        {"level number and name outside 0 to 7", Settings(LevelDisplay::NumberAndName, StatusDisplay::None), -1, 46,
         "-1: bad rule\n"},
        {"status numbers", Settings(LevelDisplay::None, StatusDisplay::Numbers), 3, 46, "; [46,0x2e]: bad rule\n"},
        {"status message of a message status is not shown", Settings(LevelDisplay::None, StatusDisplay::MessageText), 3,
         46, ": bad rule\n"},
        {"status message of another code", Settings(LevelDisplay::None, StatusDisplay::MessageText), 3,
         Result::NotFound, "; not found: bad rule\n"},
        {"both", Settings(LevelDisplay::NumberAndName, StatusDisplay::Both), 3, Result::InvalidArgument,
         "3(error); invalid function parameter; [15,0xf]: bad rule\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CImportRuleLog log(c.settings);
        EXPECT_EQ(log.FormatLine(c.level, c.status, "bad rule"), c.line);
    }
}

TEST(ImportRuleLog, TimeComesAfterTheLevel) {
    TImportRuleLogSettings settings = Settings(LevelDisplay::Number, StatusDisplay::Numbers, TimeDisplay::Shown);
    settings.timeFormat = "%Y";
    const CImportRuleLog log(settings);
    // The format "%Y" reduces the time to four digits, so the pattern holds in whatever year the
    // test runs.
    EXPECT_TRUE(std::regex_match(log.FormatLine(6, 49, "note"), std::regex("6; [0-9]{4}; \\[49,0x31\\]: note\n")));
}

// Writes through the stream of the reporter and gives back what arrived.
std::string Written(TImportRuleLogSettings settings, int32_t level) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    CImportRuleLog log(std::move(settings), file);
    log.Write(level, Result::ErrorMessage, "message");
    // A stream that was written to must be repositioned before it is read, and rewind also goes
    // back to the first byte.
    std::rewind(file);
    std::string text(256, '\0');
    // The text shrinks to the bytes really read, so a dropped message gives an empty string.
    // Anything past 256 bytes would be cut off.
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

TEST(ImportRuleLog, LevelsAboveTheMaximumAreWrittenNowhere) {
    TImportRuleLogSettings settings = Settings(LevelDisplay::Name, StatusDisplay::None);
    settings.maximumLevel = 2;
    EXPECT_EQ(Written(settings, 3), "");
    // FormatLine applies the maximum too. With a maximum of 2, level 3 is dropped, while level 2,
    // equal to the maximum, is still written.
    EXPECT_EQ(CImportRuleLog(settings).FormatLine(3, 46, "x"), "");
    EXPECT_EQ(Written(settings, 2), "critical: message\n");
}

// An error once ended the program; now Write returns and the caller decides.
TEST(ImportRuleLog, ErrorsReturn) {
    EXPECT_EQ(Written(Settings(LevelDisplay::Name, StatusDisplay::None), 3), "error: message\n");
    TImportRuleLogSettings low = Settings(LevelDisplay::Name, StatusDisplay::None);
    EXPECT_EQ(TImportRuleLogSettings().maximumLevel, int32_t(ImportRuleLevel::Debug));
    // Level 0 is the lowest that has a name, and a maximum of -1 silences even that one.
    low.maximumLevel = -1;
    EXPECT_EQ(Written(low, 0), "");
}

} // namespace
} // namespace ZandrivelCore::ImportRules
