#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ZandrivelCore::Test {

// The certificate and key of a loopback HTTPS server.
struct THttpTlsFiles {
    std::string certificate;
    std::string key;
};

// A loopback HTTP or HTTPS server of Python's standard library
// (tests/support/http_test_server.py, run by Debian's own python3), on a port
// the system picks. The test lays out its replies by path and reads back the
// bytes of every request it received. Stopped and reaped by the destructor.
class THttpTestServer {
public:
    // Starts the server on the loopback address; with TLS files it speaks
    // HTTPS. Throws std::runtime_error when it does not come up.
    explicit THttpTestServer(const THttpTlsFiles* tls = nullptr, std::string host = "127.0.0.1");
    ~THttpTestServer();
    THttpTestServer(const THttpTestServer&) = delete;
    THttpTestServer& operator=(const THttpTestServer&) = delete;

    uint16_t Port() const noexcept { return m_port; }
    // "http://HOST:PORT" (https for a TLS server) followed by the path.
    std::string Url(const std::string& path) const;
    // Lays out the reply to a path ("*" for every other), a JSON object in
    // the form the script describes.
    void Route(const std::string& path, const std::string& replyJson);
    // The bytes of every request received so far, in order of arrival.
    std::vector<std::string> Requests();
    // How many connections the server accepted, whether a request came or not.
    int Connections();

private:
    std::string Command(const std::string& line);
    std::string ReadLine();

    pid_t m_pid = -1;
    int m_toServer = -1;
    int m_fromServer = -1;
    uint16_t m_port = 0;
    bool m_tls = false;
    std::string m_host;
};

// The bytes as lower-case hexadecimal digits, as "body_hex" takes them.
std::string HexString(const std::string& bytes);

// A JSON string literal of the text, quotes included.
std::string JsonString(const std::string& text);

// Makes a self-signed certificate for 127.0.0.1 and localhost with openssl
// req -x509 into the folder; throws std::runtime_error when openssl fails.
THttpTlsFiles MakeSelfSignedCertificate(const std::string& folder);

} // namespace ZandrivelCore::Test
