#include "datasources/http/internal/CurlTransfer.h"

#include "datasources/http/internal/HttpState.h"
#include "foundation/core/Result.h"

#include <algorithm>
#include <cstring>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string>
#include <utility>

#include <curl/curl.h>

namespace ZandrivelCore::Pirun {

namespace {

// The one transfer buffer's size of the former stack: body pieces going out
// and data coming in pass through it.
constexpr size_t KChunkBytes = 10240;
// Header lines of all replies of one transfer, redirects included; far above
// any real server's, far below what would hurt.
constexpr size_t KMaxHeaderBytes = 1 << 20;

// Frees a libcurl URL handle at the end of its scope.
struct TUrlHandle {
    CURLU* handle = curl_url();
    ~TUrlHandle() { curl_url_cleanup(handle); }
};

// The URL's scheme when it is one libcurl parses as a whole URL; empty otherwise.
std::string SchemeOf(const std::string& url) {
    TUrlHandle parsed;
    if (!parsed.handle || curl_url_set(parsed.handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    if (curl_url_get(parsed.handle, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return {};
    std::string result(scheme);
    curl_free(scheme);
    return result;
}

void Check(CURLcode code) {
    if (code != CURLE_OK)
        throw Result(Result::InternetIoError);
}

void Append(curl_slist*& list, const std::string& line) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer)
        throw Result(Result::NoMemory);
    list = longer;
}

} // namespace

// The C entry points libcurl calls; each runs its work through the barrier
// and stops the transfer in libcurl's way when the work fails.
struct CCurlTransfer::TCallbacks {
    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<CCurlTransfer*>(user);
        const size_t length = size * count;
        const bool ran = transfer.m_barrier.Run([&] {
            transfer.m_headerBytes += length;
            if (transfer.m_headerBytes > KMaxHeaderBytes)
                throw Result(Result::InternetIoError);
            ParseHeaderLine(std::string_view(data, length), transfer.m_response->headers);
        });
        if (ran)
            return length;
        transfer.m_failure = KReceiveFailed;
        return 0;
    }

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<CCurlTransfer*>(user);
        const size_t length = size * count;
        size_t accepted = 0;
        const bool ran = transfer.m_barrier.Run(
            [&] { accepted = transfer.m_response->Sink(reinterpret_cast<const uint8_t*>(data), length); });
        if (ran && accepted == length)
            return length;
        transfer.m_failure = KReceiveFailed;
        return 0;
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<CCurlTransfer*>(user);
        const size_t requested = std::min(size * count, KChunkBytes);
        size_t given = 0;
        if (transfer.m_barrier.Run([&] { given = transfer.ReadBody(reinterpret_cast<uint8_t*>(buffer), requested); }))
            return given;
        transfer.m_failure = KBodyFailed;
        return CURL_READFUNC_ABORT;
    }

    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& transfer = *static_cast<CCurlTransfer*>(user);
        return transfer.m_response->abandoned.load(std::memory_order_relaxed) ? 1 : 0;
    }

    // Adds the extra certificates to the store that already holds the
    // system's, so that they widen the trust and replace nothing.
    static CURLcode SslContext(CURL*, void* context, void* user) {
        auto& transfer = *static_cast<CCurlTransfer*>(user);
        bool loaded = false;
        const bool ran = transfer.m_barrier.Run([&] {
            X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
            loaded = store && X509_STORE_load_file(store, transfer.m_options.extraCaFile.c_str()) == 1;
        });
        return ran && loaded ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
    }
};

std::unique_ptr<CCurlTransfer> CCurlTransfer::Open(const RequestInternal& request,
                                                   std::shared_ptr<ResponseInternal> response, int32_t& failure) {
    failure = KNotSent;
    const std::string scheme = SchemeOf(request.url);
    if (scheme != "http" && scheme != "https")
        return nullptr;
    std::unique_ptr<CCurlTransfer> transfer(new CCurlTransfer(std::move(response), request.options));
    if (!transfer->m_easy)
        return nullptr;
    try {
        transfer->m_bodyLength = request.bodySource ? request.bodySource(nullptr, 0) : request.body.size();
    } catch (...) {
        failure = KBodyFailed;
        return nullptr;
    }
    try {
        transfer->Configure(request, scheme == "https");
    } catch (const Result&) {
        return nullptr;
    }
    return transfer;
}

CCurlTransfer::CCurlTransfer(std::shared_ptr<ResponseInternal> response, const RequestOptions& options)
    : m_response(std::move(response)), m_options(options), m_easy(curl_easy_init()) {}

CCurlTransfer::~CCurlTransfer() {
    curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headerList);
}

void CCurlTransfer::Configure(const RequestInternal& request, bool https) {
    m_https = https;
    CURL* easy = m_easy;
    Check(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
    // Transfers run on threads of their own: no signals for time limits.
    Check(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    // libcurl takes file:, ftp: and more unless told; an https start may only
    // be redirected to https.
    Check(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    Check(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https"));
    Check(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_options.redirects == RedirectPolicy::Follow ? 1L : 0L));
    Check(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, KMaxRedirects));
    // No proxy: an empty name also keeps http_proxy and its kin unread.
    Check(curl_easy_setopt(easy, CURLOPT_PROXY, ""));
    Check(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    Check(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    if (https && !m_options.extraCaFile.empty()) {
        Check(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TCallbacks::SslContext));
        Check(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this));
    }
    // One inflate per body, here: the body handed on is decoded.
    Check(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"));
    Check(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_options.connectLimit.count())));
    Check(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(m_options.totalLimit.count())));
    Check(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    Check(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max<int64_t>(1, m_options.stallLimit.count()))));
    Check(curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(KChunkBytes)));
    Check(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TCallbacks::Header));
    Check(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this));
    Check(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TCallbacks::Write));
    Check(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));
    Check(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
    Check(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TCallbacks::Progress));
    Check(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this));

    const bool hasBody = m_bodyLength > 0;
    if (hasBody) {
        // A body makes libcurl send Content-Length and read the body source.
        Check(curl_easy_setopt(easy, CURLOPT_POST, 1L));
        Check(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_bodyLength)));
        Check(curl_easy_setopt(easy, CURLOPT_READFUNCTION, &TCallbacks::Read));
        Check(curl_easy_setopt(easy, CURLOPT_READDATA, this));
        if (request.method != "POST")
            Check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    } else if (request.method == "HEAD") {
        Check(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
    } else {
        Check(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
        if (request.method != "GET")
            Check(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    }

    // The request's own header lines, name:value as stored; libcurl's own
    // Accept, Expect and form Content-Type lines are suppressed.
    for (const auto& [name, value] : request.headers)
        Append(m_headerList, value.empty() ? name + ";" : name + ":" + value);
    if (!request.headers.contains("accept"))
        Append(m_headerList, "Accept:");
    if (hasBody && !request.headers.contains("content-type"))
        Append(m_headerList, "Content-Type:");
    Append(m_headerList, "Expect:");
    Check(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList));
}

size_t CCurlTransfer::ReadBody(uint8_t* destination, size_t requested) {
    const RequestInternal& request = *m_response->request;
    const uint64_t left = m_bodyLength - m_bodyPosition;
    size_t given = 0;
    if (request.bodySource) {
        given = request.bodySource(destination, size_t(std::min<uint64_t>(requested, left)));
    } else {
        given = size_t(std::min<uint64_t>({requested, left, request.body.size() - m_bodyPosition}));
        std::memcpy(destination, request.body.data() + m_bodyPosition, given);
    }
    // A source that gives more than asked, or ends before its announced
    // length, would leave the server waiting or read past the buffer.
    if (given > requested || given > left || (given == 0 && left > 0))
        throw Result(Result::InvalidArgument);
    m_bodyPosition += given;
    return given;
}

void CCurlTransfer::Run() noexcept {
    const CURLcode code = curl_easy_perform(m_easy);
    m_response->Finish(StatusOf(code));
}

int32_t CCurlTransfer::StatusOf(int code) const noexcept {
    if (m_failure != 0)
        return m_failure;
    switch (CURLcode(code)) {
        case CURLE_OK: {
            long status = 0;
            if (curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0 || status > 999)
                return KReceiveFailed;
            return int32_t(status);
        }
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SEND_ERROR:
            return KNotSent;
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_WRITE_ERROR:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_WEIRD_SERVER_REPLY:
            return KReceiveFailed;
        case CURLE_READ_ERROR:
            return KBodyFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return TimedOutStatus();
        default:
            return KOtherFailure;
    }
}

// libcurl gives one code for every time limit: a connection or TLS handshake
// that never completed is a failure to send, unless the total limit ended it.
int32_t CCurlTransfer::TimedOutStatus() const noexcept {
    curl_off_t total = 0;
    curl_off_t established = 0;
    (void)curl_easy_getinfo(m_easy, CURLINFO_TOTAL_TIME_T, &total);
    (void)curl_easy_getinfo(m_easy, m_https ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &established);
    const curl_off_t totalLimit = curl_off_t(m_options.totalLimit.count()) * 1000;
    if (established > 0 || total >= totalLimit)
        return KReceiveFailed;
    return KNotSent;
}

} // namespace ZandrivelCore::Pirun
