/*
 * Sends bytes over HTTP and blocks the calling thread until the background transfer is done.
 */
#include "datasources/http/HttpRequestBinary.h"

#include "datasources/http/HttpInitialization.h"
#include "datasources/http/HttpRequest.h"
#include "foundation/core/Result.h"

#include <chrono>
#include <limits>
#include <thread>

namespace ZandrivelCore {

std::string HttpRequestBinary(const char* address, std::string_view body, int32_t& status,
                              const Pirun::RequestOptions& options) {
    // SetBody takes a signed 32-bit length, so a larger body is refused before the cast below
    // could change its size.
    if (body.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw Result(Result::InvalidArgument);
    Pirun::MarkInitialized();
    Pirun::Request request(address);
    request.SetOptions(options);
    request.SetHeader("Accept", "application/octet-stream");
    if (!body.empty()) {
        request.SetMethod("POST");
        request.SetHeader("Content-Type", "application/octet-stream");
        request.SetBody(body.data(), int32_t(body.size()));
    }
    Pirun::Response response = request.Send();
    // Polls in steps of at least 100 ms: a reply complete after 230 ms is noticed at about 300 ms.
    while (!response.IsDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = response.StatusCode();
    return response.Body();
}

} // namespace ZandrivelCore
