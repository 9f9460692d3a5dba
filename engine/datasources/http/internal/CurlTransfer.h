#pragma once

#include "datasources/http/HttpOptions.h"
#include "foundation/core/CallbackBarrier.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct curl_slist;

namespace ZandrivelCore::Pirun {

struct RequestInternal;
struct ResponseInternal;

// The client errors of the status table; -2 has no counterpart here.
inline constexpr int32_t KNotSent = -1;
inline constexpr int32_t KReceiveFailed = -3;
inline constexpr int32_t KBodyFailed = -4;
// Also a transfer that could not start.
inline constexpr int32_t KOtherFailure = -5;

// One request's transfer over its own libcurl handle: made on the caller's
// thread, run once on the transfer's thread, which it fills the response from.
class CCurlTransfer {
public:
    // The transfer of the request into the response, or null with the status
    // the response ends with: -1 for a URL that is not http or https or has
    // no usable handle, -4 when the body source cannot give its length.
    static std::unique_ptr<CCurlTransfer> Open(const RequestInternal& request,
                                               std::shared_ptr<ResponseInternal> response, int32_t& failure);
    ~CCurlTransfer();
    CCurlTransfer(const CCurlTransfer&) = delete;
    CCurlTransfer& operator=(const CCurlTransfer&) = delete;

    // Runs the transfer to its end and sets the response's status and done.
    void Run() noexcept;

private:
    struct TCallbacks;

    CCurlTransfer(std::shared_ptr<ResponseInternal> response, const RequestOptions& options);
    void Configure(const RequestInternal& request, bool https);
    size_t ReadBody(uint8_t* destination, size_t requested);
    int32_t StatusOf(int code) const noexcept;
    int32_t TimedOutStatus() const noexcept;

    std::shared_ptr<ResponseInternal> m_response;
    RequestOptions m_options;
    void* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    bool m_https = false;
    TCallbackBarrier m_barrier;
    // The status our own callbacks chose when they stopped the transfer.
    int32_t m_failure = 0;
    uint64_t m_bodyLength = 0;
    uint64_t m_bodyPosition = 0;
    size_t m_headerBytes = 0;
};

} // namespace ZandrivelCore::Pirun
