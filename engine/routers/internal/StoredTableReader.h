#pragma once

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"

#include <cstdint>

namespace ZandrivelCore {

// A stream over one router table that knows where the table ends, so that
// every count read from it is checked against the bytes left before anything
// is allocated for it.
class TStoredTableReader {
public:
    TStoredTableReader(InputStream& stream, const StoredTableRange& range) : m_stream(stream) {
        // A data base that gives no range still bounds reading by its stream.
        m_end = range.end > 0 ? range.end : stream.Length();
    }

    InputStream& Stream() noexcept { return m_stream; }
    uint64_t Remaining() const noexcept {
        const int64_t position = m_stream.Position();
        return position < m_end ? uint64_t(m_end - position) : 0;
    }
    // Result::Corrupt when count items of at least the size cannot fit.
    void CheckCount(uint64_t count, uint64_t minBytes) const {
        if (count > Remaining() / minBytes)
            throw Result(Result::Corrupt);
    }

private:
    InputStream& m_stream;
    int64_t m_end = 0;
};

} // namespace ZandrivelCore
