/*
 * Decides from the text of an address alone whether an access key may be sent there: the scheme is
 * tested first, and plain http passes only when its host part is one of two loopback spellings.
 * Nothing is resolved or parsed further.
 */
#include "datasources/mvt/ServiceAddress.h"

#include "foundation/core/Result.h"

#include <algorithm>

namespace ZandrivelCore::Mvt {

namespace {

bool IsPort(std::string_view text) noexcept {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host with an optional ":port", exactly.
bool IsLoopbackAuthority(std::string_view authority) noexcept {
    for (const std::string_view host : {std::string_view("127.0.0.1"), std::string_view("[::1]")}) {
        if (!authority.starts_with(host))
            continue;
        const std::string_view rest = authority.substr(host.size());
        if (rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1))))
            return true;
    }
    return false;
}

} // namespace

bool KeyMayTravelTo(std::string_view address) noexcept {
    if (address.starts_with("https://"))
        return true;
    constexpr std::string_view KHttp = "http://";
    if (!address.starts_with(KHttp))
        return false;
    const std::string_view afterScheme = address.substr(KHttp.size());
    return IsLoopbackAuthority(afterScheme.substr(0, afterScheme.find_first_of("/?#")));
}

void CheckKeyMayTravelTo(std::string_view address, std::string_view key) {
    if (!key.empty() && !KeyMayTravelTo(address))
        throw Result(Result::InvalidArgument);
}

} // namespace ZandrivelCore::Mvt
