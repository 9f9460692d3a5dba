#pragma once

#include "datasources/zrm1/Zrm1TableDirectory.h"
#include "foundation/core/String.h"

#include <cstdint>

namespace ZandrivelCore {

class InputStream;

// Reads inside one table of a ZRM1 file. The tables lie back to back, so a
// count or offset that reaches past its table's end is damage, even where the
// stream would still supply bytes: every one is checked here before it is used
// or anything is allocated for it.
class TZrm1TableReader {
public:
    // Seeks the stream to the table's start.
    TZrm1TableReader(InputStream& stream, const Zrm1TableRange& range);

    // The stream the table is read from.
    InputStream& Stream() const noexcept { return m_stream; }
    // Where the table lies.
    const Zrm1TableRange& Range() const noexcept { return m_range; }
    // Bytes from the stream position to the table's end; Result::Corrupt when
    // the reading has gone past the end.
    int64_t BytesLeft() const;
    // Result::Corrupt when the reading has gone past the table's end.
    void ExpectInside() const { BytesLeft(); }
    // Result::Corrupt unless count items of at least itemBytes bytes each fit
    // in the rest of the table.
    void ExpectRoomFor(uint64_t count, uint64_t itemBytes) const;
    // Result::Corrupt unless an offset from the table's start lies in the table
    // (its end included).
    void ExpectOffsetInside(int64_t offset) const;
    // A short string, whose length is checked against the rest of the table
    // before anything is allocated for it: Result::Corrupt when it does not fit.
    String ReadShortString() const;

private:
    // Reads the length of the short string at the stream's position and checks
    // that its bytes fit in the table.
    uint32_t ShortStringLength() const;

    InputStream& m_stream;
    Zrm1TableRange m_range;
};

} // namespace ZandrivelCore
