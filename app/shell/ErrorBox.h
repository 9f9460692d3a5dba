#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class QWidget;

// The longest message the error box shows, in UTF-8 bytes.
inline constexpr size_t KMaxErrorMessageBytes = 1023;

// The text cut to at most maxBytes bytes, never inside a UTF-8 sequence: the cut
// moves back to the start of the sequence it would split.
std::string CutUtf8(std::string_view text, size_t maxBytes);

// The error box's message for an operation's text and a Result code: the text
// alone for code 0, "text: message (error code N)" below 76, "text: message"
// from 76 (XML, SQLite and system errors, whose messages carry their details);
// cut by CutUtf8 to KMaxErrorMessageBytes.
std::string ErrorBoxMessage(std::string_view textUtf8, uint32_t code);

// The application's one error box: code 0 gives an information box titled
// "Information", any other code a critical box titled "Zandrivel error".
// Modal; returns when the user closes it.
void ShowError(QWidget* parent, std::string_view textUtf8, uint32_t code);
