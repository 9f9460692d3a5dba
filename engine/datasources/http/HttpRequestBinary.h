#pragma once

#include "datasources/http/HttpOptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ZandrivelCore {

// Exchanges octet-stream bytes with a server and waits for the reply: a GET
// with an empty body, else a POST of the body. Stores the HTTP status, or the
// client's negative error, in status and returns the reply's body; the caller
// judges the status. The options' time limits bound the wait.
std::string HttpRequestBinary(const char* address, std::string_view body, int32_t& status,
                              const Pirun::RequestOptions& options = {});

} // namespace ZandrivelCore
