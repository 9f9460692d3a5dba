#pragma once

#include "datasources/http/HttpOptions.h"

#include <chrono>
#include <string>
#include <string_view>

namespace ZandrivelCore {

// Online map data is fetched on the thread that draws or finds: a server that
// accepts and then stays silent must end in an error within seconds, not hold
// the window for the client's minute.
inline constexpr std::chrono::milliseconds KOnlineConnectLimit{10'000};
inline constexpr std::chrono::seconds KOnlineStallLimit{10};

// The options of online map-data requests: the connect and stall limits
// above, the client's other defaults.
Pirun::RequestOptions OnlineRequestOptions();

// One exchange with an online map: a GET of the address followed by the query
// when the body is empty, else a POST of the body as octet-stream. Waits for
// the reply and gives its bytes uncompressed (UncompressOnlineReply).
// Result::InternetIoError for a status outside 200 to 299, the client's own
// failures included; the reply's own failures as UncompressOnlineReply
// throws them.
std::string SendOnlineRequest(const std::string& address, std::string_view query, std::string_view body,
                              const Pirun::RequestOptions& options);

} // namespace ZandrivelCore
