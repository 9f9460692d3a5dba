#pragma once

#include "datasources/http/HttpOptions.h"
#include "datasources/http/HttpResponse.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ZandrivelCore::Pirun {

struct RequestInternal;

// One HTTP or HTTPS request. Set the method, headers, body and options, then
// Send once and poll the response. Copies share the request. Nothing here
// blocks on the network, retries, or writes the URL anywhere: it may carry an
// access key.
class Request {
public:
    // Called with a null destination it returns the body's total length;
    // otherwise it copies at most the requested length (never above 10240)
    // and returns the count, 0 at the end. It runs on the transfer's thread.
    using TBodySource = std::function<size_t(uint8_t* destination, size_t requested)>;

    // A GET of the URL (UTF-8) with the header user-agent:Pirun.
    explicit Request(const char* url);

    // Stores the value under the name folded to lower case, replacing the
    // value an earlier call gave that name.
    void SetHeader(const char* name, const char* value);
    // Replaces the HTTP verb.
    void SetMethod(const char* method);
    // Copies the body. Throws Result::InvalidArgument for a negative length
    // (or a null pointer with a positive one) and then keeps the old body.
    void SetBody(const void* data, int32_t length);
    // Makes the source feed the body instead of the copied bytes.
    void SetBodySource(TBodySource source);
    // Keeps the value; the limits of the options are the ones applied.
    void SetTimeout(int32_t value);
    // Replaces the time limits, body cap, redirect policy and extra trust.
    void SetOptions(const RequestOptions& options);
    // The header lines sent: name:value for each header in byte order of the
    // lower-case names, joined by CR LF.
    std::string HeaderText() const;

    // Starts the transfer and returns at once. Network failures never throw:
    // they end as a negative status with done set. The request must not be
    // changed until the response is done.
    Response Send();

private:
    std::shared_ptr<RequestInternal> m_state;
};

} // namespace ZandrivelCore::Pirun
