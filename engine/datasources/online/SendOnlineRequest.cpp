/*
 * Performs one blocking HTTP exchange and unpacks its reply, and supplies the time limits such
 * exchanges use.
 */
#include "datasources/online/SendOnlineRequest.h"

#include "datasources/http/HttpRequestBinary.h"
#include "datasources/online/OnlineReplies.h"
#include "foundation/core/Result.h"

namespace ZandrivelCore {

Pirun::RequestOptions OnlineRequestOptions() {
    Pirun::RequestOptions options;
    options.connectLimit = KOnlineConnectLimit;
    options.stallLimit = KOnlineStallLimit;
    return options;
}

std::string SendOnlineRequest(const std::string& address, std::string_view query, std::string_view body,
                              const Pirun::RequestOptions& options) {
    const std::string url = address + std::string(query);
    int32_t status = 0;
    const std::string reply = HttpRequestBinary(url.c_str(), body, status, options);
    // The status is tested before unpacking, so an error page is not taken for compressed data. A
    // status left at its initial 0 also counts as failure.
    if (status < 200 || status > 299)
        throw Result(Result::InternetIoError);
    return UncompressOnlineReply(reply);
}

} // namespace ZandrivelCore
