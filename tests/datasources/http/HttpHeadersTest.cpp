/*
 * Checks two ways of turning HTTP header text into a map from lower-case names to values: a whole
 * block in one call, and single lines fed one after another into the same map. The block cases
 * compare the full map, so an extra entry fails as well as a missing one.
 */
#include "datasources/http/HttpHeaders.h"

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Pirun::THeaderMap;

namespace {

TEST(HttpHeaders, RawBlocksParseIntoLowerCaseNames) {
    struct Case {
        const char* name;
        std::string block;
        THeaderMap expected;
    };
    // Parsing a block ends at the first empty line: the 302 row keeps only location and never
    // reaches B, and C after the two NULs is left out.
    const Case cases[] = {
        {"real reply",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nX-Key: a:b\r\n\r\n",
         {{"content-type", "text/plain"}, {"content-length", "5"}, {"x-key", "a:b"}}},
        {"three blanks after the colon",
         "HTTP/1.1 200 OK\r\nContent-Encoding:   gzip\r\n",
         {{"content-encoding", "gzip"}}},
        {"only spaces are trimmed", "HTTP/1.1 200 OK\r\nA:\tb \r\n", {{"a", "\tb "}}},
        {"a later duplicate replaces", "HTTP/1.1 200 OK\r\nSet: 1\r\nSET: 2\r\n", {{"set", "2"}}},
        {"a line without a colon is skipped", "HTTP/1.1 200 OK\r\nno colon here\r\nB: 1\r\n", {{"b", "1"}}},
        {"a new status line clears",
         "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\r\nB: 1\r\n",
         {{"location", "/x"}}},
        {"NUL separated lines", std::string("HTTP/1.1 200 OK\0A: 1\0B:2\0\0C: 3", 30), {{"a", "1"}, {"b", "2"}}},
        {"an empty value", "HTTP/1.1 200 OK\r\nE:\r\n", {{"e", ""}}},
        {"bare LF lines", "HTTP/1.1 200 OK\nA: 1\nB: 2", {{"a", "1"}, {"b", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No expected map holds this entry, so a parse that merely adds to its argument fails.
        THeaderMap headers{{"stale", "value"}};
        Pirun::ParseRawHeaders(c.block, headers);
        EXPECT_EQ(headers, c.expected);
    }
}

TEST(HttpHeaders, LinesOfRedirectsKeepOnlyTheLastReply) {
    THeaderMap headers;
    const char* lines[] = {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "\r\n", "HTTP/1.1 100 Continue\r\n", "\r\n",
                           "HTTP/1.1 200 OK\r\n",    "Content-Type: x\r\n", "\r\n"};
    for (const char* line : lines)
        Pirun::ParseHeaderLine(line, headers);
    // The map is carried across the calls and a later status line empties it, so the location of
    // the 302 is gone here.
    EXPECT_EQ(headers, (THeaderMap{{"content-type", "x"}}));
    EXPECT_EQ(Pirun::ParseHeaderLine("\r\n", headers), Pirun::HeaderLineKind::End);
    EXPECT_EQ(Pirun::ParseHeaderLine("HTTP/2 200\r\n", headers), Pirun::HeaderLineKind::StatusLine);
    EXPECT_EQ(Pirun::ParseHeaderLine("junk\r\n", headers), Pirun::HeaderLineKind::Skipped);
    EXPECT_EQ(Pirun::ParseHeaderLine("A: b\r\n", headers), Pirun::HeaderLineKind::Field);
}

TEST(HttpHeaders, FoldingTouchesOnlyAsciiCapitals) {
    EXPECT_EQ(Pirun::FoldHeaderName("Content-TYPE"), "content-type");
    // The first two bytes are the UTF-8 form of one capital letter beyond ASCII; @ and [ stand
    // just before A and just after Z.
    EXPECT_EQ(Pirun::FoldHeaderName("\xC3\x84[@]Z"), "\xC3\x84[@]z");
}

} // namespace
