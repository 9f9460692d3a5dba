/*
 * Collects a request's settings in shared state and runs its transfer on a thread of its own. The
 * setters only write that state; Send opens a transfer from it, moves the transfer into the thread
 * and returns a response through which the result is polled. If opening the transfer or starting
 * the thread fails, the response is finished at once with an error status, so the poller still
 * gets an end.
 */
#include "datasources/http/HttpRequest.h"

#include "datasources/http/HttpInitialization.h"
#include "datasources/http/internal/CurlTransfer.h"
#include "datasources/http/internal/HttpState.h"
#include "foundation/core/Result.h"

#include <system_error>
#include <utility>

namespace ZandrivelCore::Pirun {

Request::Request(const char* url) : m_state(std::make_shared<RequestInternal>()) { m_state->url = url; }

void Request::SetHeader(const char* name, const char* value) {
    m_state->headers.insert_or_assign(FoldHeaderName(name), std::string(value));
}

void Request::SetMethod(const char* method) { m_state->method = method; }

void Request::SetBody(const void* data, int32_t length) {
    if (length < 0 || (length > 0 && !data))
        throw Result(Result::InvalidArgument);
    // Copied before anything is stored, so running out of memory here leaves the old body and
    // source in place.
    std::string body(static_cast<const char*>(data), size_t(length));
    m_state->body = std::move(body);
    // A source takes precedence over copied bytes, so an earlier one has to go.
    m_state->bodySource = nullptr;
}

void Request::SetBodySource(TBodySource source) { m_state->bodySource = std::move(source); }

void Request::SetTimeout(int32_t value) { m_state->timeout = value; }

void Request::SetOptions(const RequestOptions& options) { m_state->options = options; }

std::string Request::HeaderText() const {
    std::string text;
    for (const auto& [name, value] : m_state->headers) {
        if (!text.empty())
            text += "\r\n";
        text += name;
        text += ':';
        text += value;
    }
    return text;
}

Response Request::Send() {
    MarkInitialized();
    auto owner = std::make_shared<TResponseOwner>();
    // The response state also holds the request, because the running transfer reads the body from
    // there.
    owner->state = std::make_shared<ResponseInternal>(m_state);
    owner->state->maxBodyBytes = m_state->options.maxBodyBytes;
    int32_t failure = 0;
    std::unique_ptr<CCurlTransfer> transfer = CCurlTransfer::Open(*m_state, owner->state, failure);
    m_state->opened = transfer != nullptr;
    if (!transfer) {
        owner->state->Finish(failure);
        return Response(std::move(owner));
    }
    try {
        owner->thread = std::thread([transfer = std::move(transfer)] { transfer->Run(); });
    } catch (const std::system_error&) {
        owner->state->Finish(KOtherFailure);
    }
    return Response(std::move(owner));
}

} // namespace ZandrivelCore::Pirun
