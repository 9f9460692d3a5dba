#pragma once

#include "datasources/http/HttpHeaders.h"
#include "datasources/http/HttpOptions.h"
#include "datasources/http/HttpRequest.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace ZandrivelCore::Pirun {

// What a request sends; shared by its handles and by the responses sent from it.
struct RequestInternal {
    bool opened = false;
    std::string url;
    std::string method = "GET";
    int32_t timeout = 500;
    // Empty: the body below is the source.
    Request::TBodySource bodySource;
    THeaderMap headers{{"user-agent", "Pirun"}};
    std::string body;
    RequestOptions options;
};

// What one transfer receives. The transfer writes it until it sets done; after
// that only readers touch it.
struct ResponseInternal {
    explicit ResponseInternal(std::shared_ptr<const RequestInternal> request) : request(std::move(request)) {}

    // Appends received bytes to the body; accepts none past the cap.
    size_t Sink(const uint8_t* source, size_t length);
    // Stores the outcome and publishes everything written before it.
    void Finish(int32_t finalStatus) noexcept {
        status = finalStatus;
        done.store(true, std::memory_order_release);
    }

    std::shared_ptr<const RequestInternal> request;
    int32_t status = 0;
    std::atomic<bool> done{false};
    // Set when every handle of the response is gone: nobody can read it any
    // more, so the transfer ends at its next progress report.
    std::atomic<bool> abandoned{false};
    THeaderMap headers;
    std::string body;
    uint64_t maxBodyBytes = KDefaultMaxBodyBytes;
};

// The one owner of a transfer's thread, shared by the handles of one response:
// the last handle to go ends the transfer early and joins its thread.
struct TResponseOwner {
    TResponseOwner() = default;
    TResponseOwner(const TResponseOwner&) = delete;
    TResponseOwner& operator=(const TResponseOwner&) = delete;
    ~TResponseOwner() {
        if (state)
            state->abandoned.store(true, std::memory_order_relaxed);
        if (thread.joinable())
            thread.join();
    }

    std::shared_ptr<ResponseInternal> state;
    std::thread thread;
};

} // namespace ZandrivelCore::Pirun
