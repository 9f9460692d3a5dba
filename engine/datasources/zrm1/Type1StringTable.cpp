#include "datasources/zrm1/Type1StringTable.h"

#include "datasources/zrm1/Zrm1TableReader.h"
#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/io/InputStream.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// The count before the positions.
constexpr int64_t KCountBytes = 4;

} // namespace

CType1StringTable::CType1StringTable(InputStream& stream, const Zrm1TableRange& range)
    : m_range(range), m_positionWidth(stream.PositionWidth()) {
    TZrm1TableReader table(stream, range);
    m_count = stream.ReadUint32BigEndian();
    // Each string has its position and at least its length byte.
    table.ExpectRoomFor(m_count, uint64_t(m_positionWidth) + 1);
    stream.Skip(int64_t(m_count) * m_positionWidth);

    uint32_t loaded = std::min(m_count, KLoadedStrings);
    m_starts.reserve(loaded + 1);
    m_starts.push_back(0);
    for (uint32_t i = 0; i < loaded; ++i) {
        String text = table.ReadShortString();
        m_units.append(text.Data(), text.Length());
        m_starts.push_back(m_units.size());
    }
}

std::optional<Text> CType1StringTable::GetString(InputStream& stream, uint32_t index, TOnDemand& onDemand) const {
    if (index >= m_count)
        return std::nullopt;
    if (index < LoadedCount())
        return Text(m_units.data() + m_starts[index], m_starts[index + 1] - m_starts[index]);
    if (onDemand.index != index) {
        // The text is replaced only once it has been read whole, so a failed
        // read leaves the reader's last string as it was.
        onDemand.text = ReadOnDemand(stream, index);
        onDemand.index = index;
    }
    return Text(onDemand.text);
}

String CType1StringTable::ReadOnDemand(InputStream& stream, uint32_t index) const {
    const int64_t resume = stream.Position();
    // The stream has stood at this position, so going back cannot be refused
    // for want of data; should it fail all the same, the failure already
    // leaving is the one the caller hears of.
    TScopeGuard goBack([&stream, resume]() noexcept { ResultOf([&] { stream.Seek(resume); }); });
    TZrm1TableReader table(stream, m_range);
    stream.Skip(KCountBytes + int64_t(index) * m_positionWidth);
    int64_t position = stream.ReadPosition();
    // Strings lie after the position array.
    if (position < KCountBytes + int64_t(m_count) * m_positionWidth)
        throw Result(Result::Corrupt);
    table.ExpectOffsetInside(position);
    stream.Seek(m_range.start + position);
    String text = table.ReadShortString();
    stream.Seek(resume);
    goBack.Dismiss();
    return text;
}

} // namespace ZandrivelCore
