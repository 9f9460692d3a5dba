#pragma once

#include <compare>
#include <cstdint>

namespace ZandrivelCore {

class InputStream;

// A file version; versions compare as (major, minor) pairs.
struct Zrm1Version {
    uint16_t major = 0;
    uint16_t minor = 0;

    friend auto operator<=>(const Zrm1Version&, const Zrm1Version&) noexcept = default;
};

// The header of a ZRM1 file, up to its table directory.
struct Zrm1Header {
    Zrm1Version version;
    // Bytes per stored position: 4 or 5.
    int32_t positionWidth = 4;
    // The flags word (versions 7 and later; clear before).
    bool flagA = false;
    bool routeDataHasGradients = false;
    bool flagC = false;
};

// Reads the header from position 0 and leaves the stream at the table
// directory. Result::UnknownDataFormat when the file does not begin with
// "ZRm1", Result::UnsupportedVersion for a major version outside 4 to 8,
// Result::Corrupt for a position width other than 4 or 5.
Zrm1Header ReadZrm1Header(InputStream& stream);

} // namespace ZandrivelCore
