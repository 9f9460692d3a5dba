#include "shell/ErrorBox.h"

#include "foundation/core/Result.h"

#include <QMessageBox>
#include <QString>

namespace {

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Codes from here on name XML, SQLite and system errors, whose messages
// already carry the details the code would add.
constexpr uint32_t KFirstCodeWithDetailedMessage = 76;

} // namespace

std::string CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    // The byte at the cut belongs to the part dropped; while it continues a
    // sequence, that sequence started before the cut and must go too.
    size_t cut = maxBytes;
    while (cut > 0 && IsContinuationByte(text[cut]))
        --cut;
    return std::string(text.substr(0, cut));
}

std::string ErrorBoxMessage(std::string_view textUtf8, uint32_t code) {
    std::string message(textUtf8);
    if (code != ZandrivelCore::Result::Success) {
        message += ": ";
        message += ZandrivelCore::ErrorMessage(code);
        if (code < KFirstCodeWithDetailedMessage)
            message += " (error code " + std::to_string(code) + ")";
    }
    return CutUtf8(message, KMaxErrorMessageBytes);
}

void ShowError(QWidget* parent, std::string_view textUtf8, uint32_t code) {
    std::string message = ErrorBoxMessage(textUtf8, code);
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    if (code == ZandrivelCore::Result::Success)
        QMessageBox::information(parent, QStringLiteral("Information"), text, QMessageBox::Ok);
    else
        QMessageBox::critical(parent, QStringLiteral("Zandrivel error"), text, QMessageBox::Ok, QMessageBox::NoButton);
}
