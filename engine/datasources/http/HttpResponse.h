#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ZandrivelCore::Pirun {

struct TResponseOwner;

// The reply to one sent request, filled in the background. Copies share it.
// Read the status, headers and body only after IsDone has returned true.
class Response {
public:
    // True once the reply is complete or has failed.
    bool IsDone() const noexcept;
    // The HTTP status from 1 upwards, or a negative client error:
    // -1 not sent (bad or refused URL, name, connection, TLS, sending),
    // -3 receiving failed (also a time limit, a bad encoding, the body cap),
    // -4 the body could not be read, -5 any other failure.
    int32_t StatusCode() const noexcept;
    // The body as received and decoded; valid while the response lives.
    const std::string& Body() const noexcept;
    // The value of the header of that name (any case), empty when absent.
    std::string Header(const char* name) const;

private:
    friend class Request;
    explicit Response(std::shared_ptr<TResponseOwner> owner) noexcept;

    std::shared_ptr<TResponseOwner> m_owner;
};

} // namespace ZandrivelCore::Pirun
