/*
 * Checks which title, icon and text the error box shows for a result code, and that its text is
 * cut to 1023 bytes without splitting a UTF-8 character. The first two tests go through the real
 * modal box by way of ShowAndRead; the last two call CutUtf8 and ErrorBoxMessage directly and need
 * no window.
 */
#include "shell/ErrorBox.h"

#include "ModalScript.h"
#include "foundation/core/Result.h"

#include <gtest/gtest.h>

using namespace ShellTesting;
using ZandrivelCore::ErrorMessage;
using ZandrivelCore::Result;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Shows the box and reads it back.
ModalRecord ShowAndRead(const std::string& text, uint32_t code) {
    // The script has to exist before ShowError, which returns only when the box is closed; its
    // handler fills the record and presses the button. The checks after it make sure that the box
    // did appear and that no other modal came up.
    ModalRecord record;
    ModalScript script({ReadAndPress(record)});
    ShowError(nullptr, text, code);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty());
    return record;
}

} // namespace

TEST(ShowError, BoxesByCode) {
    const uint32_t xmlCode = Result::Xml(4, 12, 7).Code();
    struct Case {
        const char* name;
        uint32_t code;
        QString title;
        QMessageBox::Icon icon;
        QString text;
    };
    // Success shows the text alone. Any other code here adds a colon and the message for the code,
    // but only the i/o error also gets the number at the end.
    const Case cases[] = {
        {"success is a notice", Result::Success, "Information", QMessageBox::Information, "map saved"},
        {"i/o error carries its code", Result::IoError, "Zandrivel error", QMessageBox::Critical,
         Q("map saved: " + ErrorMessage(Result::IoError) + " (error code 9)")},
        {"code 76 has no code suffix", 76, "Zandrivel error", QMessageBox::Critical,
         Q("map saved: " + ErrorMessage(76))},
        {"an XML error shows its message alone", xmlCode, "Zandrivel error", QMessageBox::Critical,
         Q("map saved: " + ErrorMessage(xmlCode))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalRecord record = ShowAndRead("map saved", c.code);
        EXPECT_EQ(record.title, c.title);
        EXPECT_EQ(record.icon, c.icon);
        EXPECT_EQ(record.text, c.text);
        // Stops here on a wrong count, because the next line reads the first button.
        ASSERT_EQ(record.buttons.size(), 1u);
        EXPECT_EQ(record.buttons[0], QMessageBox::Ok);
    }
    EXPECT_NE(ErrorMessage(xmlCode).find("12"), std::string::npos) << "the XML message names its line";
}

TEST(ShowError, LongMultiByteMessageIsCutBetweenCharacters) {
    // 600 two-byte characters: a cut at byte 1023 would split the 512th.
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "\xC3\xA9";
    ModalRecord record = ShowAndRead(text, Result::Success);
    // The text has 1200 bytes. 511 characters take 1022 of the 1023 allowed, and the last byte
    // stays unused.
    EXPECT_EQ(record.text, QString(511, QChar(0xE9)));
}

TEST(CutUtf8, CutsOnlyBetweenSequences) {
    const std::string euro = "\xE2\x82\xAC";      // three bytes
    const std::string smile = "\xF0\x9F\x98\x80"; // four bytes
    struct Case {
        const char* name;
        std::string text;
        size_t maxBytes;
        std::string expected;
    };
    // The result may be shorter than the limit but not longer. With "ab" and the euro sign, the
    // sign covers bytes 2 to 4 and would end at 5, past the limit of 4, so only "ab" stays; after
    // a single "a" it ends at exactly 4 and is kept. Two smiles have 8 bytes, and a limit of 7
    // goes back to 4.
    const Case cases[] = {
        {"short text is kept", "abc", 1023, "abc"},
        {"ASCII is cut at the limit", std::string(1030, 'a'), 1023, std::string(1023, 'a')},
        {"exactly the limit is kept", std::string(1023, 'a'), 1023, std::string(1023, 'a')},
        {"a three-byte sequence across the cut goes", "ab" + euro, 4, "ab"},
        {"a three-byte sequence ending at the cut stays", "a" + euro + "b", 4, "a" + euro},
        {"a four-byte sequence across the cut goes", smile + smile, 7, smile},
        {"a cut inside the first sequence leaves nothing", smile, 2, ""},
        {"limit zero", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutUtf8(c.text, c.maxBytes), c.expected);
    }
}

TEST(ErrorBoxMessage, FormattedMessageIsCutAfterTheSuffix) {
    // The suffix is part of what is cut: a long text loses the code suffix.
    std::string message = ErrorBoxMessage(std::string(2000, 'x'), Result::IoError);
    // The first 1023 bytes all come from the 2000 of the text, so the error message is lost along
    // with the code.
    EXPECT_EQ(message, std::string(1023, 'x'));
}
