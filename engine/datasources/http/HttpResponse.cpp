/*
 * Takes in body bytes up to a cap and gives callers read access to the reply. Only the done flag
 * is read atomically, which is why the other fields have to wait for it.
 */
#include "datasources/http/HttpResponse.h"

#include "datasources/http/HttpHeaders.h"
#include "datasources/http/internal/HttpState.h"

namespace ZandrivelCore::Pirun {

size_t ResponseInternal::Sink(const uint8_t* source, size_t length) {
    // Subtracting instead of adding keeps the sum from overflowing. With a cap of 100 and 90 bytes
    // held, 10 more fit, while 11 return 0 and append nothing.
    if (length > maxBodyBytes || body.size() > maxBodyBytes - length)
        return 0;
    body.append(reinterpret_cast<const char*>(source), length);
    return length;
}

Response::Response(std::shared_ptr<TResponseOwner> owner) noexcept : m_owner(std::move(owner)) {}

bool Response::IsDone() const noexcept { return m_owner->state->done.load(std::memory_order_acquire); }

int32_t Response::StatusCode() const noexcept { return m_owner->state->status; }

const std::string& Response::Body() const noexcept { return m_owner->state->body; }

std::string Response::Header(const char* name) const {
    const THeaderMap& headers = m_owner->state->headers;
    const auto found = headers.find(FoldHeaderName(name));
    return found == headers.end() ? std::string() : found->second;
}

} // namespace ZandrivelCore::Pirun
