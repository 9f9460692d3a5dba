/*
 * Converts between QString and the engine's string types, passing an explicit length each time
 * rather than relying on a terminating null.
 */
#pragma once

#include "foundation/core/String.h"

#include <string>

#include <QString>

// Texts cross between Qt's UTF-16 and the engine's UTF-8 and UTF-16 strings here.

inline QString FromUtf8Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8Text(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The length counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts
// as two.
inline ZandrivelCore::String ToEngineText(const QString& text) {
    return ZandrivelCore::String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

inline QString FromEngineText(const ZandrivelCore::MString& text) {
    return QString::fromUtf16(text.Data(), static_cast<qsizetype>(text.Length()));
}
