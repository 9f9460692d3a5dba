#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ZandrivelCore::Pirun {

// A dead or hostile server must end in an error within a bounded time: the
// callers wait for done and have no way to cancel. The connect limit and the
// stall limit follow the defaults the desktop's former HTTP stack applied.
inline constexpr std::chrono::milliseconds KDefaultConnectLimit{60'000};
// A transfer whose speed stays below one byte a second this long ends.
inline constexpr std::chrono::seconds KDefaultStallLimit{30};
// Any transfer ends after this long, however it trickles.
inline constexpr std::chrono::milliseconds KDefaultTotalLimit{120'000};
// Past this many decoded body bytes the response refuses more: a small gzip
// stream can decode to gigabytes.
inline constexpr uint64_t KDefaultMaxBodyBytes = 64ull << 20;
// Redirects followed at most, as the former HTTP stack did.
inline constexpr long KMaxRedirects = 10;

// Whether a 3xx reply is followed or reported as it is.
enum class RedirectPolicy : uint8_t {
    Follow,
    Report,
};

// The limits and trust of one request; the defaults suit every caller that does
// not wait under a lock.
struct RequestOptions {
    std::chrono::milliseconds connectLimit = KDefaultConnectLimit;
    // Whole seconds: the transport measures the speed once a second.
    std::chrono::seconds stallLimit = KDefaultStallLimit;
    std::chrono::milliseconds totalLimit = KDefaultTotalLimit;
    uint64_t maxBodyBytes = KDefaultMaxBodyBytes;
    RedirectPolicy redirects = RedirectPolicy::Follow;
    // A PEM file of certificates trusted besides the system's; empty for none.
    // It only adds trust anchors: verification itself is never switched off.
    std::string extraCaFile;
};

} // namespace ZandrivelCore::Pirun
