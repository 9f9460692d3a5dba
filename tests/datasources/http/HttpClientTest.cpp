/*
 * Drives the HTTP client against small loopback servers and checks both ends of an exchange: the
 * status, headers and body the caller sees, and the request text the server recorded. A test gives
 * the server a route, whose JSON describes the reply, then sends a request and waits for the
 * response to be done before reading it. Failed transfers show as negative status codes: -1 when
 * no connection or permitted target was had, -3 when a time or size limit cut the reply, -4 when
 * the body source failed. The fixtures own the servers, so routes and recorded requests last for
 * one test.
 */
#include "datasources/http/HttpOptions.h"
#include "datasources/http/HttpRequest.h"
#include "datasources/http/HttpResponse.h"
#include "datasources/http/HttpTestSupport.h"
#include "support/HttpTestServer.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;
using namespace std::chrono_literals;

namespace {

// Short limits for the tests of dead servers; the defaults would only make
// them slow, not different.
Pirun::RequestOptions ShortLimits() {
    Pirun::RequestOptions options;
    options.connectLimit = 5s;
    // The stall limit lies below the total limit so that the two can be told apart: a silent
    // server is cut after about 1 s, while one that keeps trickling runs on to 3 s.
    options.stallLimit = 1s;
    options.totalLimit = 3s;
    return options;
}

// Waits for the transfer, so callers may read the status and body at once. The check is an EXPECT:
// a wait that runs out marks the test as failed but still returns the response.
Pirun::Response SendAndWait(Pirun::Request& request) {
    Pirun::Response response = request.Send();
    EXPECT_TRUE(WaitDone(response));
    return response;
}

Pirun::Response Get(const std::string& url, const Pirun::RequestOptions& options = {}) {
    Pirun::Request request(url.c_str());
    request.SetOptions(options);
    return SendAndWait(request);
}

// A loopback port where nothing listens: bound once, then closed.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from the initialiser, so the kernel picks a free one, and getsockname
    // reads back which it was.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A folder of its own for each test process: tests run in parallel, and one
// process's certificate must not replace another's.
class TTemporaryFolder {
public:
    TTemporaryFolder() {
        const std::filesystem::path parent = std::filesystem::path(ZC_BINARY_DIR) / "http";
        // mkdtemp creates only the last folder of its path, so the parent must exist first.
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "tls-XXXXXX").string();
        // Replaces the six X characters in place, so after success the pattern holds the real
        // path.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        m_path = pattern;
    }
    ~TTemporaryFolder() {
        // The overload with an error code does not throw for a failed removal, which would end the
        // process if it left a destructor. A folder that cannot be removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would name the same folder, and the first of the two to be destroyed would delete it
    // under the other.
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;
    const std::string& Path() const noexcept { return m_path; }

private:
    std::string m_path;
};

// GoogleTest builds a new fixture for each test, so request lists and connection counts start
// afresh.
class HttpClient : public ::testing::Test {
protected:
    THttpTestServer m_server;
};

TEST_F(HttpClient, AnEmptyBodySendsNoLengthAndNoBody) {
    m_server.Route("/a", R"({"body": "fine"})");
    const Pirun::Response response = Get(m_server.Url("/a"));
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Body(), "fine");
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(RequestLineOf(requests[0]), "GET /a HTTP/1.1");
    EXPECT_EQ(BodyOf(requests[0]), "");
    // Not even a length of zero may be sent when there is no body.
    for (const std::string& line : HeaderLinesOf(requests[0]))
        EXPECT_FALSE(line.starts_with("Content-Length")) << line;
}

TEST_F(HttpClient, HeaderNamesFoldAndTheLaterValueWins) {
    Pirun::Request request("http://127.0.0.1/");
    request.SetHeader("Accept", "text/plain");
    request.SetHeader("accept", "application/octet-stream");
    // Names are kept in lower case, so the second Accept replaces the first instead of adding a
    // line. Lines are joined by CRLF with none after the last, and the user agent is present
    // without being set.
    EXPECT_EQ(request.HeaderText(), "accept:application/octet-stream\r\nuser-agent:Pirun");
    request.SetHeader("Content-Type", "application/octet-stream");
    // The type was set last yet stands between the other two: the lines come in name order, not in
    // the order of the calls.
    EXPECT_EQ(request.HeaderText(),
              "accept:application/octet-stream\r\ncontent-type:application/octet-stream\r\nuser-agent:Pirun");
}

// Only Host and Accept-Encoding, and Content-Length with a body, may join the
// request's own lines; libcurl's Accept, Expect and form type must not.
TEST_F(HttpClient, TheWireCarriesExactlyTheHeaderLines) {
    m_server.Route("*", R"({"body": ""})");
    struct Case {
        const char* name;
        // An empty string makes the case a GET, null stands for a generated body of 200,000 bytes,
        // and other text is posted as it is.
        const char* body;
        bool setAccept;
        std::vector<std::string> ownLines;
        const char* requestLine;
    };
    const Case cases[] = {
        {"GET without headers", "", false, {"user-agent:Pirun"}, "GET /plain HTTP/1.1"},
        {"POST with accept and type",
         "xyz",
         true,
         {"accept:application/octet-stream", "content-type:application/octet-stream", "user-agent:Pirun"},
         "POST /typed HTTP/1.1"},
        {"POST of a large body without a type", nullptr, false, {"user-agent:Pirun"}, "POST /large HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cuts off the method, 4 characters for "GET " or 5 for "POST ". The path then ends at the
        // next blank, so "POST /typed HTTP/1.1" gives "/typed".
        const std::string path = std::string(c.requestLine).substr(c.requestLine[0] == 'G' ? 4 : 5);
        Pirun::Request request(m_server.Url(path.substr(0, path.find(' '))).c_str());
        const std::string body = c.body ? c.body : std::string(200'000, 'b');
        if (!body.empty()) {
            request.SetMethod("POST");
            request.SetBody(body.data(), int32_t(body.size()));
        }
        if (c.setAccept) {
            request.SetHeader("Accept", "application/octet-stream");
            request.SetHeader("Content-Type", "application/octet-stream");
        }
        EXPECT_EQ(SendAndWait(request).StatusCode(), 200);
        // The cases share one server, so the request just sent is the last one recorded.
        const std::string recorded = m_server.Requests().back();
        EXPECT_EQ(RequestLineOf(recorded), c.requestLine);
        std::vector<std::string> own;
        bool sawLength = false;
        for (const std::string& line : HeaderLinesOf(recorded)) {
            sawLength |= line.starts_with("Content-Length: ");
            // Whatever is not a transport line must equal the expected lines in number, text and
            // order, so a header that libcurl adds by itself fails the case.
            if (!IsTransportLine(line))
                own.push_back(line);
        }
        EXPECT_EQ(own, c.ownLines);
        EXPECT_EQ(sawLength, !body.empty());
        EXPECT_EQ(BodyOf(recorded), body);
    }
}

TEST_F(HttpClient, UnusableUrlsAreDoneAtOnceWithMinusOne) {
    const char* urls[] = {"",
                          "not a url",
                          "127.0.0.1/a",
                          "http://",
                          "file:///etc/hostname",
                          "ftp://127.0.0.1/a",
                          "gopher://127.0.0.1/",
                          "dict://127.0.0.1/d",
                          "http://exa mple.org/"};
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        Pirun::Request request(url);
        // The response is read without a wait, so it must already be done when Send returns.
        const Pirun::Response response = request.Send();
        EXPECT_TRUE(response.IsDone());
        EXPECT_EQ(response.StatusCode(), -1);
        EXPECT_EQ(response.Body(), "");
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(HttpClient, RepliesCompleteWhateverTheirStatus) {
    m_server.Route("/gone", R"({"status": 404, "reason": "Not Found", "body": "no such tile"})");
    m_server.Route("/empty", R"({"status": 200, "body": ""})");
    m_server.Route("/error", R"({"status": 500, "reason": "Oops", "body": "trace"})");
    struct Case {
        const char* path;
        int32_t status;
        const char* body;
    };
    // An error status is still a completed transfer: 404 and 500 come through unchanged with their
    // bodies, and an empty body is no failure either.
    for (const Case& c : {Case{"/gone", 404, "no such tile"}, Case{"/empty", 200, ""}, Case{"/error", 500, "trace"}}) {
        SCOPED_TRACE(c.path);
        const Pirun::Response response = Get(m_server.Url(c.path));
        EXPECT_EQ(response.StatusCode(), c.status);
        EXPECT_EQ(response.Body(), c.body);
    }
}

TEST_F(HttpClient, HeadersAreFoundByAnyCaseWithoutLeadingBlanks) {
    const std::string body = Compressed("hello", 31);
    // The reply is written out byte by byte so that its odd spacing reaches the client unchanged.
    // Content-Length counts the compressed bytes, not the five of "hello".
    const std::string raw = "HTTP/1.1 200 OK\r\nContent-Encoding:   gzip\r\nX-Odd:\tkept\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // Compressed bytes cannot stand in JSON text as they are, so the whole reply travels to the
    // server as hex.
    m_server.Route("/h", "{\"raw_hex\": \"" + HexString(raw) + "\"}");
    const Pirun::Response response = Get(m_server.Url("/h"));
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Header("content-encoding"), "gzip");
    EXPECT_EQ(response.Header("Content-Encoding"), "gzip");
    // Only spaces are stripped from the front of a value: the three before gzip are gone, but the
    // tab before "kept" stays.
    EXPECT_EQ(response.Header("x-odd"), "\tkept");
    // A header that did not arrive reads as an empty string, the same as one with an empty value.
    EXPECT_EQ(response.Header("x-missing"), "");
    EXPECT_EQ(response.Body(), "hello");
}

// A source that counts the pieces it gives and the largest piece asked for.
struct TCountingSource {
    std::string bytes;
    size_t position = 0;
    int pieces = 0;
    size_t largestRequest = 0;
    // Follows the contract of a body source: a null destination asks for the total size and moves
    // nothing, any other call copies up to the requested number of bytes and returns how many it
    // gave, zero once the end is reached.
    size_t operator()(uint8_t* destination, size_t requested) {
        if (!destination)
            return bytes.size();
        largestRequest = std::max(largestRequest, requested);
        const size_t n = std::min(requested, bytes.size() - position);
        std::copy_n(bytes.data() + position, n, destination);
        position += n;
        // A call that finds nothing left is not counted as a piece.
        pieces += n > 0;
        return n;
    }
};

TEST_F(HttpClient, BodiesArriveWholeInPiecesOfAtMost10240Bytes) {
    m_server.Route("/echo", R"({"echo": true})");
    struct Case {
        size_t size;
        int pieces;
    };
    // The sizes lie around the piece limit: 10240 bytes fit in one piece, 10241 need a second for
    // the last byte, and 30721 are three full pieces and one byte, so four.
    for (const Case& c : {Case{10240, 1}, Case{10241, 2}, Case{1, 1}, Case{30721, 4}}) {
        SCOPED_TRACE(c.size);
        std::string bytes(c.size, '\0');
        // The first term alone repeats every 256 bytes, and 10240 is 40 times 256, so full pieces
        // would look alike. Adding i / 251 sets them apart: byte 0 is 0 but byte 10240 is 40, and
        // a swapped or repeated piece shows.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 251);
        // Shared between the test and the callback, so the counts can be read here after the
        // transfer and the source lives as long as either holds it.
        auto source = std::make_shared<TCountingSource>();
        source->bytes = bytes;
        Pirun::Request request(m_server.Url("/echo").c_str());
        request.SetMethod("POST");
        request.SetBodySource(
            [source](uint8_t* destination, size_t requested) { return (*source)(destination, requested); });
        const Pirun::Response response = SendAndWait(request);
        EXPECT_EQ(response.StatusCode(), 200);
        EXPECT_EQ(response.Body(), bytes);
        EXPECT_EQ(BodyOf(m_server.Requests().back()), bytes);
        EXPECT_EQ(source->pieces, c.pieces);
        EXPECT_LE(source->largestRequest, 10240u);

        // The same bytes given through SetBody must come back just as they did from the source.
        Pirun::Request copied(m_server.Url("/echo").c_str());
        copied.SetMethod("POST");
        copied.SetBody(bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(SendAndWait(copied).Body(), bytes);
    }
}

TEST_F(HttpClient, AFailingBodySourceEndsWithMinusFour) {
    m_server.Route("/echo", R"({"echo": true})");
    Pirun::Request request(m_server.Url("/echo").c_str());
    request.SetMethod("POST");
    // Promises 100 bytes and then throws when asked for them. The exception must turn into a
    // status on the response instead of escaping from the transfer.
    request.SetBodySource([](uint8_t* destination, size_t) -> size_t {
        if (!destination)
            return 100;
        throw Result(Result::IoError);
    });
    EXPECT_EQ(SendAndWait(request).StatusCode(), -4);

    Pirun::Request shortSource(m_server.Url("/echo").c_str());
    // Promises 100 bytes but gives none. A source that ends early counts as a failure, not as a
    // shorter body.
    shortSource.SetBodySource([](uint8_t* destination, size_t) -> size_t { return destination ? 0 : 100; });
    EXPECT_EQ(SendAndWait(shortSource).StatusCode(), -4);
}

// Fault mended: a negative length reached the copy as a huge size.
TEST_F(HttpClient, ANegativeBodyLengthIsRefusedAndKeepsTheBody) {
    m_server.Route("/echo", R"({"echo": true})");
    Pirun::Request request(m_server.Url("/echo").c_str());
    request.SetMethod("POST");
    request.SetBody("kept", 4);
    try {
        // The refusal has to come before the stored body is touched, because the request is still
        // sent below and must carry "kept".
        request.SetBody("other", -1);
        FAIL() << "a negative length was taken";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
    EXPECT_EQ(SendAndWait(request).Body(), "kept");
}

// Decoded once: a body that is itself gzip bytes arrives as those bytes.
TEST_F(HttpClient, CompressedBodiesArriveDecodedOnce) {
    const std::string inner = Compressed("the payload, compressed by its sender", 31);
    for (const char* encoding : {"gzip", "deflate"}) {
        SCOPED_TRACE(encoding);
        // The route's encoding is a layer around bytes that are already compressed. Only that
        // outer layer may come off; decoding until plain text appeared would fail the body check.
        m_server.Route("/c",
                       std::string("{\"body_hex\": \"") + HexString(inner) + "\", \"encoding\": \"" + encoding + "\"}");
        const Pirun::Response response = Get(m_server.Url("/c"));
        EXPECT_EQ(response.StatusCode(), 200);
        // The header stays after decoding, so its presence does not mean that the body still needs
        // to be decoded.
        EXPECT_EQ(response.Header("content-encoding"), encoding);
        EXPECT_EQ(response.Body(), inner);
    }
    bool askedForBoth = false;
    for (const std::string& line : HeaderLinesOf(m_server.Requests().back()))
        askedForBoth |= line == "Accept-Encoding: gzip, deflate";
    EXPECT_TRUE(askedForBoth);
}

// Fault mended: a small gzip stream decoded without bound.
TEST_F(HttpClient, AGzipBombStopsAtTheBodyCap) {
    EXPECT_EQ(Pirun::KDefaultMaxBodyBytes, 64u << 20);
    // The zeros unpack to 1 GiB, 16 times the default cap of 64 MiB.
    m_server.Route("/bomb", R"({"gzip_zeros": 1073741824})");
    const Pirun::Response response = Get(m_server.Url("/bomb"));
    EXPECT_EQ(response.StatusCode(), -3);
    EXPECT_LE(response.Body().size(), Pirun::KDefaultMaxBodyBytes);
    // What was decoded before the stop is kept, and the transfer stops close to the cap: the body
    // must hold more than 67,043,328 and at most 67,108,864 bytes.
    EXPECT_GT(response.Body().size(), Pirun::KDefaultMaxBodyBytes - 65536);

    Pirun::RequestOptions small;
    small.maxBodyBytes = 1000;
    // The cap is inclusive: 1001 bytes are one too many for a cap of 1000, while exactly 1000
    // arrive whole.
    m_server.Route("/big", R"({"body_repeat": [65, 1001]})");
    EXPECT_EQ(Get(m_server.Url("/big"), small).StatusCode(), -3);
    m_server.Route("/fits", R"({"body_repeat": [65, 1000]})");
    EXPECT_EQ(Get(m_server.Url("/fits"), small).Body(), std::string(1000, 'A'));
}

TEST_F(HttpClient, RedirectsAreFollowedAndReportTheLastReply) {
    m_server.Route("/start",
                   R"({"status": 302, "reason": "Found", "headers": [["Location", "/end"], ["X-First", "1"]]})");
    m_server.Route("/end", R"({"status": 200, "headers": [["X-Final", "yes"]], "body": "arrived"})");
    const Pirun::Response followed = Get(m_server.Url("/start"));
    EXPECT_EQ(followed.StatusCode(), 200);
    EXPECT_EQ(followed.Body(), "arrived");
    EXPECT_EQ(followed.Header("x-final"), "yes");
    // Headers of the redirecting reply must not mix with those of the last one, so neither its own
    // header nor its Location is left.
    EXPECT_EQ(followed.Header("x-first"), "");
    EXPECT_EQ(followed.Header("location"), "");

    // With this policy the redirect itself is the result, and the caller reads the target from
    // Location.
    Pirun::RequestOptions report;
    report.redirects = Pirun::RedirectPolicy::Report;
    const Pirun::Response reported = Get(m_server.Url("/start"), report);
    EXPECT_EQ(reported.StatusCode(), 302);
    EXPECT_EQ(reported.Header("location"), "/end");
}

// Fault mended: any number of redirects, and to any scheme libcurl knows.
TEST_F(HttpClient, TenRedirectsAreFollowedAndElevenFail) {
    // Builds a chain in which each path points to the next, from /r0 up to /r11. Starting at /r1
    // takes ten redirects to the end, starting at /r0 takes eleven.
    for (int i = 0; i < 11; ++i)
        m_server.Route("/r" + std::to_string(i), R"({"status": 302, "reason": "Found", "headers": [["Location", "/r)" +
                                                     std::to_string(i + 1) + R"("]]})");
    m_server.Route("/r11", R"({"body": "end"})");
    const Pirun::Response ten = Get(m_server.Url("/r1"));
    EXPECT_EQ(ten.StatusCode(), 200);
    EXPECT_EQ(ten.Body(), "end");
    const Pirun::Response eleven = Get(m_server.Url("/r0"));
    EXPECT_LT(eleven.StatusCode(), 0);
    EXPECT_EQ(eleven.Body(), "");
}

// libcurl's own redirect rules already refuse file:, not ftp:: the server
// counts the connection an ftp: redirect would open.
TEST_F(HttpClient, RedirectsToOtherSchemesAreRefused) {
    const std::string targets[] = {"file:///etc/passwd", "ftp://127.0.0.1:" + std::to_string(m_server.Port()) + "/a"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // Taken before the request, so exactly one more connection, the one for /other itself, is
        // allowed afterwards.
        const int connections = m_server.Connections();
        m_server.Route("/other",
                       R"({"status": 302, "reason": "Found", "headers": [["Location", ")" + target + R"("]]})");
        const Pirun::Response response = Get(m_server.Url("/other"), ShortLimits());
        EXPECT_EQ(response.StatusCode(), -1);
        // The contents of /etc/passwd would show a root entry here if the file had been read.
        EXPECT_EQ(response.Body().find("root"), std::string::npos);
        EXPECT_EQ(m_server.Connections(), connections + 1);
    }
}

class HttpsClient : public ::testing::Test {
protected:
    // The order of these members matters. The folder must exist before the certificate is written
    // into it, and the certificate before the TLS server takes its address; destruction in reverse
    // stops the servers before the folder is removed.
    TTemporaryFolder m_folder;
    THttpTlsFiles m_tls = MakeSelfSignedCertificate(m_folder.Path());
    THttpTestServer m_https{&m_tls};
    THttpTestServer m_http;
};

// Fault mended: verification and the https-only rule after an https start.
TEST_F(HttpsClient, AnUnknownCertificateFailsUntilItIsAnExtraAnchor) {
    m_https.Route("/secure", R"({"body": "secret tile"})");
    // The certificate is signed by itself and known to no trust store, so the request ends without
    // a reply.
    EXPECT_EQ(Get(m_https.Url("/secure")).StatusCode(), -1);

    Pirun::RequestOptions trusted;
    trusted.extraCaFile = m_tls.certificate;
    const Pirun::Response response = Get(m_https.Url("/secure"), trusted);
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Body(), "secret tile");

    // An anchor file that does not exist gives the same -1 as an unknown certificate, so the
    // status alone does not tell the two apart.
    Pirun::RequestOptions missing;
    missing.extraCaFile = m_folder.Path() + "/no-such-file.pem";
    EXPECT_EQ(Get(m_https.Url("/secure"), missing).StatusCode(), -1);
}

TEST_F(HttpsClient, AnHttpsStartIsNotRedirectedToHttp) {
    Pirun::RequestOptions trusted;
    trusted.extraCaFile = m_tls.certificate;
    m_http.Route("/plain", R"({"body": "downgraded"})");
    m_https.Route("/down", R"({"status": 302, "reason": "Found", "headers": [["Location", ")" + m_http.Url("/plain") +
                               R"("]]})");
    // A relative target keeps the scheme of the page it came from, so this redirect is allowed:
    // the rule is about leaving https, not about redirects as such.
    m_https.Route("/stay", R"({"status": 302, "reason": "Found", "headers": [["Location", "/ok"]]})");
    m_https.Route("/ok", R"({"body": "still secure"})");
    const Pirun::Response down = Get(m_https.Url("/down"), trusted);
    EXPECT_EQ(down.StatusCode(), -1);
    EXPECT_EQ(down.Body(), "");
    // The refusal must come before anything is sent in the clear, so the plain server may not have
    // seen a request.
    EXPECT_TRUE(m_http.Requests().empty());
    const Pirun::Response stay = Get(m_https.Url("/stay"), trusted);
    EXPECT_EQ(stay.StatusCode(), 200);
    EXPECT_EQ(stay.Body(), "still secure");
}

// Fault mended: a request with no time limit never ended.
TEST_F(HttpClient, DeadServersEndWithTheirStatus) {
    m_server.Route("/silent", R"({"silent": 30})");
    m_server.Route("/trickle", R"({"trickle": [0.1, 30]})");
    struct Case {
        std::string url;
        int32_t status;
    };
    // The silent server runs into the stall limit and the trickling one into the total limit, yet
    // both report -3. A refused connection never gets that far and gives -1.
    const Case cases[] = {
        {m_server.Url("/silent"), -3},
        {m_server.Url("/trickle"), -3},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/refused", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Pirun::Request request(c.url.c_str());
        request.SetOptions(ShortLimits());
        const Pirun::Response response = request.Send();
        // The wait is far longer than the 3 s total limit, so it runs out only if the limits
        // themselves do not work.
        ASSERT_TRUE(WaitDone(response, 20s));
        EXPECT_EQ(response.StatusCode(), c.status);
    }
    // The trickle outlasted the stall limit: only the total limit ended it.
    EXPECT_GE(Get(m_server.Url("/trickle"), ShortLimits()).Body().size(), 10u);
}

// A listener whose one-place queue is full: the kernel drops further
// connection attempts, so a connect never completes.
class TFullListener {
public:
    TFullListener() : m_listener(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Nothing calls accept on this socket, so a finished connection keeps its place in the
        // queue.
        listen(m_listener, 0);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int& filler : m_fillers) {
            // The sockets do not block, because a connect that finds the queue full would
            // otherwise hang the constructor.
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        // The connects above return before their handshakes are over; the pause lets the queue
        // fill before a test uses the port.
        std::this_thread::sleep_for(200ms);
    }
    ~TFullListener() {
        for (int filler : m_fillers)
            close(filler);
        close(m_listener);
    }
    TFullListener(const TFullListener&) = delete;
    TFullListener& operator=(const TFullListener&) = delete;
    uint16_t Port() const noexcept { return m_port; }

private:
    int m_listener;
    int m_fillers[3] = {};
    uint16_t m_port = 0;
};

// Fault mended: libcurl waits 300 s for a connection unless told.
TEST_F(HttpClient, AConnectionThatNeverCompletesEndsAtTheConnectLimit) {
    const TFullListener listener;
    Pirun::RequestOptions options;
    // The connect limit is far below the total limit, and the status tells which one acted: -1 for
    // a connection that was not made, where the total limit would give -3.
    options.connectLimit = 1s;
    options.totalLimit = 15s;
    Pirun::Request request(("http://127.0.0.1:" + std::to_string(listener.Port()) + "/").c_str());
    request.SetOptions(options);
    const Pirun::Response response = request.Send();
    ASSERT_TRUE(WaitDone(response, 30s));
    EXPECT_EQ(response.StatusCode(), -1);
}

TEST_F(HttpClient, DefaultLimitsEndEveryTransfer) {
    // Pins the default values without running a transfer, so a changed default has to be changed
    // here too.
    const Pirun::RequestOptions defaults;
    EXPECT_EQ(defaults.connectLimit, 60s);
    EXPECT_EQ(defaults.stallLimit, 30s);
    EXPECT_EQ(defaults.totalLimit, Pirun::KDefaultTotalLimit);
    EXPECT_EQ(Pirun::KDefaultTotalLimit, 120s);
}

// A response dropped before it is done, while its transfer waits for the
// server, lets its transfer end and the state go without a fault.
TEST_F(HttpClient, AResponseMayBeDroppedBeforeItIsDone) {
    m_server.Route("/silent", R"({"silent": 60})");
    Pirun::Request request(m_server.Url("/silent").c_str());
    {
        // The inner block ends the life of this response while the request and the server live on.
        const Pirun::Response dropped = request.Send();
        // Polls for up to 10 s until the server has recorded the request, so the response is
        // dropped in the middle of its transfer and not before the connection exists.
        for (int i = 0; i < 1000 && m_server.Requests().empty(); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(dropped.IsDone());
    }
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

// Fault mended: libcurl read http_proxy and sent the request elsewhere.
TEST_F(HttpClient, ProxyVariablesAreIgnored) {
    THttpTestServer proxy;
    proxy.Route("*", R"({"body": "from the proxy"})");
    m_server.Route("/direct", R"({"body": "direct"})");
    const std::string proxyUrl = proxy.Url("");
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        setenv(name, proxyUrl.c_str(), 1);
    // An exemption for the loopback address in these variables would let the test pass even if the
    // proxy settings were read.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    const Pirun::Response response = Get(m_server.Url("/direct"));
    // The environment belongs to the whole process, so the proxy settings are removed as soon as
    // the request is done.
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(name);
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.Body(), "direct");
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

// The URL may carry an access key: no failure shows it anywhere.
TEST_F(HttpClient, FailuresShowTheUrlNowhere) {
    const std::string key = "key=K3Y-0f-the-user";
    m_server.Route("/file?" + key, R"({"status": 302, "reason": "Found", "headers": [["Location", "file:///x"]]})");
    // Four ways to fail, each with the key in the URL: a refused connection, a refused redirect, a
    // scheme that is not supported, and a host name under .invalid, which is reserved and never
    // resolves.
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/?" + key,
        m_server.Url("/file?" + key),
        "ftp://127.0.0.1/?" + key,
        "http://no-such-host.invalid/?" + key,
    };
    ::testing::internal::CaptureStderr();
    std::vector<Pirun::Response> responses;
    for (const std::string& url : urls)
        responses.push_back(Get(url, ShortLimits()));
    // Get waits for each response, so whatever the transfers wrote to stderr has been captured by
    // now.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("K3Y"), std::string::npos) << printed;
    for (const Pirun::Response& response : responses) {
        EXPECT_LT(response.StatusCode(), 0);
        EXPECT_EQ(response.Body().find("K3Y"), std::string::npos);
        EXPECT_EQ(response.Header("location").find("K3Y"), std::string::npos);
    }
}

TEST_F(HttpClient, ThirtyTwoRequestsFromEightThreadsEachGetTheirBody) {
    m_server.Route("*", R"({"echo": true})");
    constexpr int KThreads = 8;
    constexpr int KPerThread = 4;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < KThreads; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. The rest is captured by reference, which holds because the threads are joined
        // before those variables go.
        threads.emplace_back([&, t] {
            std::vector<std::pair<std::string, Pirun::Response>> sent;
            for (int i = 0; i < KPerThread; ++i) {
                // Length and letter differ between threads, so a mixed-up reply cannot match:
                // thread 2 with request 3 sends "body 2/3" followed by 3003 times the letter c.
                const std::string body = "body " + std::to_string(t) + "/" + std::to_string(i) +
                                         std::string(size_t(1000 * (t + 1) + i), char('a' + t));
                Pirun::Request request(m_server.Url("/n" + std::to_string(t * KPerThread + i)).c_str());
                request.SetMethod("POST");
                request.SetBody(body.data(), int32_t(body.size()));
                // The request and the local body end with this pass of the loop while the transfer
                // may still run, so the response must depend on neither. Waiting starts only after
                // all four are sent, which lets up to 32 transfers overlap.
                sent.emplace_back(body, request.Send());
            }
            // The threads only count their matches; the expectations are checked on the main
            // thread.
            for (auto& [body, response] : sent)
                if (WaitDone(response) && response.StatusCode() == 200 && response.Body() == body)
                    ++good;
        });
    }
    // The total is final only once every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), KThreads * KPerThread);
    EXPECT_EQ(m_server.Requests().size(), size_t(KThreads * KPerThread));
}

} // namespace
