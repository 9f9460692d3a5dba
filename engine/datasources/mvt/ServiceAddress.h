#pragma once

#include <string_view>

namespace ZandrivelCore::Mvt {

// True when an access key may travel to the address: over https, or in the
// clear only to the loopback hosts 127.0.0.1 and [::1] (tests), with an
// optional port and nothing else in the host part (no user part, which
// could hide the real host).
bool KeyMayTravelTo(std::string_view address) noexcept;

// Throws Result::InvalidArgument when the key is not empty and may not
// travel to the address; the address is not put into anything thrown.
void CheckKeyMayTravelTo(std::string_view address, std::string_view key);

} // namespace ZandrivelCore::Mvt
