/*
 * Turns a 32-bit engine code into English text. Codes below 76 index a message table; larger ones
 * belong to ranges whose low bits carry data, unpacked here by undoing the packing of Result::Xml,
 * Sqlite and System. A value in no range gets a generic text with its number. A change to the
 * packing in the header must be made here too, since the static_asserts notice only a table of the
 * wrong length.
 */
#include "foundation/core/Result.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// Code 58 has no meaning of its own; it reads as an unknown code.
constexpr std::array<std::string_view, 76> EngineMessages = {
    "no error",
    "general error",
    "out of memory",
    "end of data",
    "unmodifiable text",
    "text truncated",
    "not found",
    "unimplemented",
    "invalid outline",
    "i/o error",
    "corrupt",
    "unknown data format",
    "transform has no inverse",
    "projection overflow",
    "notification to cancel an asynchronous operation",
    "invalid function parameter",
    "unable to handle this data version",
    "fixed-point arithmetic overflow",
    "graphics objects overlap",
    "lines are parallel and do not intersect",
    "text drawn along a path is too long for it",
    "text drawn along a path has a turn that is too tight",
    "no palette provided for a bitmap needing one",
    "attempt to insert a duplicate object into a set",
    "no projection available",
    "palette is full",
    "invalid dash array for drawing strokes",
    "central path for polygon could not be created",
    "no route available",
    "map zoom limit reached",
    "cannot project map object: it is already projected",
    "style sheet conditions too deeply nested",
    "null font used to draw text",
    "internet i/o error",
    "divide by zero",
    "transform failed",
    "reading a PNG bitmap failed",
    "reading a JPEG bitmap failed",
    "object did not intersect specified region",
    "operation interrupted",
    "map projections or resolutions are incompatible",
    "encryption key is too short",
    "no encryption key has been set",
    "emergency message",
    "alert message",
    "critical message",
    "error message",
    "warning message",
    "notice message",
    "information message",
    "debug message",
    "not navigating; function not available",
    "framework object does not exist",
    "framework object already exists",
    "string was not transliterable",
    "writing a bitmap to PNG format failed",
    "attempt to write to a read-only map database",
    "error in the PROJ.4 library other than overflow",
    "",
    "routing failed: no roads found near start of route",
    "routing failed: no roads found near end of route",
    "routing failed: start and end not connected",
    "unsupported XML parser feature requested",
    "map file was not found",
    "font file was not found",
    "style sheet was not found",
    "cannot set route attribute on non-route feature info",
    "cannot set non-route attribute on route feature info",
    "no route data is available",
    "too many fonts in style sheet",
    "too many box styles in style sheet",
    "no road found near one or more route points",
    "route is outside the map",
    "map already loaded",
    "traffic event route could not be matched to the map",
    "expression variable not allowed in current context",
};
// The code is the index, so position matters: the enum skips 58, yet the table needs a slot there
// or the messages from 59 on would shift. This checks only the count, 75 + 1 = 76, not the order.
static_assert(EngineMessages.size() == Result::VariableNotAllowed + 1, "every engine code needs its message");

// Index 0 is the engine's own (a content handler's failure); 1 to 26 follow expat.
constexpr std::array<std::string_view, 27> XmlErrorNames = {
    "semantic error (missing or unexpected element) or invalid expression",
    "no memory",
    "syntax",
    "no elements",
    "invalid token",
    "unclosed token",
    "partial char",
    "tag mismatch",
    "duplicate attribute",
    "junk after doc element",
    "param entity ref",
    "undefined entity",
    "recursive entity ref",
    "async entity",
    "bad char ref",
    "binary entity ref",
    "attribute external entity ref",
    "misplaced xml pi",
    "unknown encoding",
    "incorrect encoding",
    "unclosed cdata section",
    "external entity handling",
    "not standalone",
    "unexpected state",
    "entity declared in pe",
    "feature requires xml dtd",
    "can't change feature once parsing",
};
// Each XML error number takes a step of 0x01000000: 0x2AFFFFFF - 0x10000000 + 1 = 0x1B000000,
// which shifted right by 24 is 27, the table's size. A new name therefore needs a higher
// XmlErrorLast.
static_assert((Result::XmlErrorLast - Result::XmlErrorBase + 1) >> 24 == XmlErrorNames.size());

std::string SystemErrorText(int number) {
    char buffer[256];
    // GNU strerror_r may return a static string rather than fill the buffer.
    const char* text = strerror_r(number, buffer, sizeof buffer);
    // The std::string is built before buffer goes out of scope, since text may point into it.
    return text;
}

std::string UnknownCode(uint32_t code) { return fmt::format("unknown error code {}", code); }

} // namespace

std::string ErrorMessage(uint32_t code) {
    if (code < EngineMessages.size()) {
        if (EngineMessages[code].empty())
            return UnknownCode(code);
        return std::string(EngineMessages[code]);
    }
    if (code >= Result::XmlErrorBase && code <= Result::XmlErrorLast) {
        uint32_t number = (code - Result::XmlErrorBase) >> 24;
        return fmt::format("XML error: {} at line {}, column {}", XmlErrorNames[number], code & 0xFFFF,
                           (code >> 16) & 0xFF);
    }
    // Only the top 16 bits are compared, so the range is 0x30000000 to 0x3000FFFF; code 5 arrives
    // as 0x30000005.
    if ((code >> 16) == (Result::SqliteErrorBase >> 16))
        return fmt::format("SQLite error {}", code & 0xFFFF);
    if ((code >> 16) == (Result::SystemErrorBase >> 16)) {
        int number = int(code & 0xFFFF);
        return fmt::format("System error {}: {}", number, SystemErrorText(number));
    }
    // Reached by codes from 76 to 0x0FFFFFFF and by those between or above the ranges, such as
    // 0x30010000.
    return UnknownCode(code);
}

// Later library calls may overwrite errno, so call this right after the failure, before any
// cleanup.
void ThrowSystemError() { throw Result::System(errno); }

} // namespace ZandrivelCore
