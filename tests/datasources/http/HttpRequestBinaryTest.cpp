/*
 * Runs HttpRequestBinary against a local test server and checks the returned bytes and status, and
 * for the successful calls also the request as the server recorded it. A route with its scripted
 * reply has to be set up before the call that asks for it. A call that gets no reply shows as an
 * empty body with a negative status.
 */
#include "datasources/http/HttpRequestBinary.h"

#include "datasources/http/HttpTestSupport.h"
#include "support/HttpTestServer.h"

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;
using namespace std::chrono_literals;

namespace {

// Keeps the lines in the order they were sent, so the comparisons below fix the order of the
// headers too.
std::vector<std::string> OwnLines(const std::string& request) {
    std::vector<std::string> own;
    for (const std::string& line : HeaderLinesOf(request))
        if (!IsTransportLine(line))
            own.push_back(line);
    return own;
}

class HttpRequestBinaryTest : public ::testing::Test {
protected:
    THttpTestServer m_server;
};

TEST_F(HttpRequestBinaryTest, AnEmptyBodyIsAGetWithAcceptAndUserAgent) {
    m_server.Route("/route", R"({"status": 200, "body": "reply"})");
    int32_t status = 0;
    EXPECT_EQ(HttpRequestBinary(m_server.Url("/route").c_str(), "", status), "reply");
    EXPECT_EQ(status, 200);
    const std::string recorded = m_server.Requests().at(0);
    EXPECT_EQ(RequestLineOf(recorded), "GET /route HTTP/1.1");
    EXPECT_EQ(OwnLines(recorded), (std::vector<std::string>{"accept:application/octet-stream", "user-agent:Pirun"}));
    EXPECT_EQ(BodyOf(recorded), "");
}

TEST_F(HttpRequestBinaryTest, APostCarriesItsTypeAndTheBodyByteForByte) {
    m_server.Route("/post", R"({"status": 201, "reason": "Created", "body_hex": "00ff10"})");
    std::string body;
    // This gives 768 bytes, each byte value three times, so NUL, line breaks and bytes above 127
    // must all survive.
    for (int i = 0; i < 256 * 3; ++i)
        body += char(i);
    int32_t status = 0;
    // The length is given because the reply starts with a NUL, where a plain C string would end.
    EXPECT_EQ(HttpRequestBinary(m_server.Url("/post").c_str(), body, status), std::string("\x00\xff\x10", 3));
    EXPECT_EQ(status, 201);
    const std::string recorded = m_server.Requests().at(0);
    EXPECT_EQ(RequestLineOf(recorded), "POST /post HTTP/1.1");
    EXPECT_EQ(OwnLines(recorded),
              (std::vector<std::string>{"accept:application/octet-stream", "content-type:application/octet-stream",
                                        "user-agent:Pirun"}));
    EXPECT_EQ(BodyOf(recorded), body);
}

TEST_F(HttpRequestBinaryTest, ErrorRepliesAndDeadServersGiveTheirStatus) {
    m_server.Route("/missing", R"({"status": 404, "reason": "Not Found", "body": "no route"})");
    m_server.Route("/stalled", R"({"silent": 30})");
    int32_t status = 0;
    EXPECT_EQ(HttpRequestBinary(m_server.Url("/missing").c_str(), "", status), "no route");
    EXPECT_EQ(status, 404);

    // The stalled route sends no reply, so these short limits have to end the call.
    Pirun::RequestOptions shortLimits;
    shortLimits.stallLimit = 1s;
    shortLimits.totalLimit = 5s;
    EXPECT_EQ(HttpRequestBinary(m_server.Url("/stalled").c_str(), "x", status, shortLimits), "");
    EXPECT_LT(status, 0);
    // A file URL must give exactly -1, whereas the stalled call may give any negative status.
    EXPECT_EQ(HttpRequestBinary("file:///etc/hostname", "", status), "");
    EXPECT_EQ(status, -1);
}

} // namespace
