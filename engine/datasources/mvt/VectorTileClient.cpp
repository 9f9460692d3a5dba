/*
 * Fetches one tile and hands back its decoded layers. The constructor settles the address and
 * checks the key against it once; after that RequestVectorTile builds the URL, sends the request,
 * waits for its end, and passes the body through inflation to the decoder. A client keeps nothing
 * from one request to the next, and each failure leaves as an exception.
 */
#include "datasources/mvt/VectorTileClient.h"

#include "datasources/http/HttpInitialization.h"
#include "datasources/http/HttpRequest.h"
#include "datasources/mvt/ServiceAddress.h"
#include "datasources/mvt/TileBody.h"
#include "datasources/mvt/VectorTileDecoder.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>

namespace ZandrivelCore::Mvt {

namespace {

// How often the wait looks at the response.
constexpr std::chrono::milliseconds KPollInterval{100};

// Lower-cases ASCII letters only, so "GZIP" matches; the whole value must match, so a list such as
// "gzip, br" does not.
bool DeclaresGzip(const Pirun::Response& response) {
    std::string encoding = response.Header("content-encoding");
    for (char& c : encoding)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return encoding == "gzip" || encoding == "x-gzip";
}

} // namespace

Pirun::RequestOptions TileRequestOptions() {
    Pirun::RequestOptions options;
    options.connectLimit = KTileConnectLimit;
    options.stallLimit = KTileStallLimit;
    options.totalLimit = KTileTotalLimit;
    options.maxBodyBytes = KMaxTileBytes;
    options.redirects = Pirun::RedirectPolicy::Report;
    return options;
}

Client::Client(std::string mapName, std::string accessKey, const Pirun::RequestOptions& options)
    : m_address(std::move(mapName)), m_accessKey(std::move(accessKey)), m_options(options) {
    if (m_address.empty())
        throw Result(Result::InvalidArgument);
    // The request adds its own "/" after the address, so "maps/city/" is kept as "maps/city". Only
    // one slash goes.
    if (m_address.back() == '/')
        m_address.pop_back();
    // The address and key do not change after this, which is why RequestVectorTile can put the key
    // into the URL without asking again.
    CheckKeyMayTravelTo(m_address, m_accessKey);
    Pirun::MarkInitialized();
}

std::vector<DecodedLayer> Client::RequestVectorTile(int32_t zoom, int32_t x, int32_t y) const {
    const std::string url = fmt::format("{}/{}/{}/{}.mvt?access_token={}", m_address, uint32_t(zoom), uint32_t(x),
                                        uint32_t(y), PercentEncode(String(m_accessKey)));
    Pirun::Request request(url.c_str());
    request.SetOptions(m_options);
    request.SetHeader("Accept", "application/vnd.mapbox-vector-tile");
    request.SetMethod("GET");
    Pirun::Response response = request.Send();
    auto next = std::chrono::steady_clock::now();
    while (!response.IsDone()) {
        // Counted from the previous wake-up time rather than from now, so time spent in the loop
        // does not lengthen the 100 ms rhythm.
        next += KPollInterval;
        std::this_thread::sleep_until(next);
    }
    const int32_t status = response.StatusCode();
    if (status < 200 || status > 299)
        throw Result(Result::InternetIoError);
    // The client inflated a declared encoding already; one that left nothing
    // was an empty or broken stream, not an empty tile.
    if (response.Body().empty() && DeclaresGzip(response))
        throw Result(Result::General);
    return DecodeVectorTile(TileBytesOfBody(response.Body()));
}

} // namespace ZandrivelCore::Mvt
