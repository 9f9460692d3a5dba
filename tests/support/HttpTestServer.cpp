/*
 * Runs a Python HTTP server as a child process and controls it over two pipes, one to its standard
 * input and one from its standard output. The constructor starts the child and waits for the line
 * that gives its port. After that each command is one line out and one line back, so replies are
 * matched to commands purely by order. Closing the input pipe in the destructor is the signal to
 * stop.
 */
#include "support/HttpTestServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace ZandrivelCore::Test {

namespace {

// Debian's own interpreter, not whichever python3 comes first on the PATH.
constexpr const char* KPython = "/usr/bin/python3";
constexpr const char* KScript = ZC_SOURCE_DIR "/tests/support/http_test_server.py";
// The longest a command may wait for the server's answer.
constexpr int KAnswerMilliseconds = 30'000;

// Two digits make one byte, so "4142" gives "AB"; a leftover single digit is ignored, and
// std::stoi throws when a pair does not start with a hex digit.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A pipe may accept just part of the text, so the loop carries on from what was written and
// retries after a signal.
void WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the test server's input is closed");
        written += size_t(n);
    }
}

// Returns the exit status, or -1 when the program could not start or was ended by a signal. The
// first argument must be a full path, as posix_spawn does not search the PATH.
int RunAndWait(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers borrow the strings' own storage, which the caller's vector keeps alive until
    // the child has started.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // openssl reports its progress on standard error; the test log needs none of it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

THttpTestServer::THttpTestServer(const THttpTlsFiles* tls, std::string host)
    : m_tls(tls != nullptr), m_host(std::move(host)) {
    int input[2];
    int output[2];
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // stop it from ever seeing the end of that input. The copies made by dup2 below lose the flag
    // and stay open as descriptors 0 and 1.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the test server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> arguments{KPython, KScript};
    if (tls)
        arguments.insert(arguments.end(), {"--tls", tls->certificate, tls->key});
    arguments.insert(arguments.end(), {"--host", m_host});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, KPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends, so that once the server exits a read reports the end
    // instead of waiting.
    close(input[0]);
    close(output[1]);
    m_toServer = input[1];
    m_fromServer = output[0];
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("the test server did not start");
    }
    // A test that writes after the server died must fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Blocks until the server reports its port, so a constructed object can give out URLs at once;
    // "port 8080" leaves "8080" after the first five characters.
    const std::string first = ReadLine();
    if (!first.starts_with("port "))
        throw std::runtime_error("the test server gave no port");
    m_port = uint16_t(std::stoi(first.substr(5)));
}

THttpTestServer::~THttpTestServer() {
    close(m_toServer);
    if (m_pid > 0) {
        // The end of its input stops the server; one that hangs is ended.
        int status = 0;
        // Polls 100 times with 50 ms between, about five seconds in all, before resorting to
        // SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            usleep(50'000);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    close(m_fromServer);
}

// The path is appended as it is, so it must bring its own leading slash.
std::string THttpTestServer::Url(const std::string& path) const {
    return (m_tls ? "https://" : "http://") + m_host + ":" + std::to_string(m_port) + path;
}

// The reply goes into the command verbatim, so it must be valid JSON without a raw newline, which
// would end the command early.
void THttpTestServer::Route(const std::string& path, const std::string& replyJson) {
    const std::string answer =
        Command("{\"op\": \"route\", \"path\": " + JsonString(path) + ", \"reply\": " + replyJson + "}\n");
    if (answer != "ok")
        throw std::runtime_error("the test server refused a reply");
}

std::vector<std::string> THttpTestServer::Requests() {
    std::string answer = Command("{\"op\": \"requests\"}\n");
    if (!answer.starts_with("requests"))
        throw std::runtime_error("the test server listed no requests");
    std::vector<std::string> requests;
    size_t position = answer.find(' ');
    while (position != std::string::npos) {
        // For "requests 4142 43" this yields "AB" and then "C". At the last item next is npos, and
        // substr clips the huge length to the end of the answer. A bare "requests" has no space
        // and gives an empty list.
        const size_t next = answer.find(' ', position + 1);
        requests.push_back(FromHex(answer.substr(position + 1, next - position - 1)));
        position = next;
    }
    return requests;
}

int THttpTestServer::Connections() {
    const std::string answer = Command("{\"op\": \"connections\"}\n");
    if (!answer.starts_with("connections "))
        throw std::runtime_error("the test server counted no connections");
    return std::stoi(answer.substr(12));
}

// The line must already end in a newline. Calls must not overlap, or one could read the other's
// answer.
std::string THttpTestServer::Command(const std::string& line) {
    WriteAll(m_toServer, line);
    return ReadLine();
}

// Reads one byte at a time so that nothing past the newline is consumed and no buffer has to be
// kept between calls.
std::string THttpTestServer::ReadLine() {
    std::string line;
    for (;;) {
        pollfd ready{m_fromServer, POLLIN, 0};
        // The time limit starts anew for each byte, not once for the whole line.
        if (poll(&ready, 1, KAnswerMilliseconds) <= 0)
            throw std::runtime_error("the test server did not answer");
        char c = 0;
        const ssize_t n = read(m_fromServer, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the test server ended");
        if (c == '\n')
            return line;
        line += c;
    }
}

std::string HexString(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char signedByte : bytes) {
        // Plain char may be signed; without this conversion a byte such as 0xE9 would give a
        // negative index into the digits.
        const auto byte = uint8_t(signedByte);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (const char signedCharacter : text) {
        const auto c = uint8_t(signedCharacter);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
        } else {
            json += char(c);
        }
    }
    return json + "\"";
}

THttpTlsFiles MakeSelfSignedCertificate(const std::string& folder) {
    THttpTlsFiles files{folder + "/certificate.pem", folder + "/key.pem"};
    // The key is left unencrypted by -nodes, so no passphrase is asked for. The alternative names
    // matter because clients check the host they connect to against them.
    const int status = RunAndWait({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                   files.key, "-out", files.certificate, "-days", "2", "-subj", "/CN=127.0.0.1",
                                   "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    if (status != 0)
        throw std::runtime_error("openssl made no certificate");
    return files;
}

} // namespace ZandrivelCore::Test
