/*
 * Fills a data base entry from the header of its stored table: the version, the fields of the
 * tiled kind, then a chain of records that each hold one profile as XML. Field lengths, counts and
 * links are checked against the table's end before they are followed. The stream is read strictly
 * forward within a record, while the links lead from one record to the next. A separate parser
 * splits a text into two node numbers.
 */
#include "routers/tech/TechTables.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "routers/internal/StoredTableReader.h"

#include <charconv>
#include <string>

namespace ZandrivelCore::Router {

namespace {

// From this version on the profile count follows a header length.
constexpr uint32_t KTechHeaderLengthVersion = 3;
// A short string's length byte that announces a 4-byte length.
constexpr uint32_t KTechLongString = 255;

// Moves to field start + length, which must lie inside the table.
void SkipTechField(TStoredTableReader& table, int64_t fieldStart, uint32_t length) {
    InputStream& stream = table.Stream();
    const int64_t end = stream.Position() + int64_t(table.Remaining());
    if (int64_t(length) > end - fieldStart)
        throw Result(Result::Corrupt);
    stream.Seek(fieldStart + int64_t(length));
}

RouteProfile ReadTechProfile(TStoredTableReader& table) {
    InputStream& stream = table.Stream();
    uint32_t length = stream.ReadRequiredByte();
    // One byte covers lengths up to 254, and 255 announces four more bytes. A long form holding,
    // say, 200 is refused, because the short form would have held it.
    if (length == KTechLongString) {
        length = stream.ReadUint32BigEndian();
        if (length < KTechLongString)
            throw Result(Result::Corrupt);
    }
    table.CheckCount(length, 1);
    std::string xml(length, '\0');
    if (stream.ReadBytes(xml.data(), length) != length)
        throw Result(Result::EndOfData);
    MemoryInputStream document(xml.data(), xml.size());
    return ReadRouteProfile(document);
}

} // namespace

void ReadTechHeader(InputStream& stream, RouteTableKind kind, TechDataBaseEntry& entry) {
    if (entry.Table.start >= entry.Table.end && entry.Table.end != 0)
        throw Result(Result::Corrupt);
    stream.Seek(entry.Table.start);
    TStoredTableReader table(stream, entry.Table);
    entry.Version = stream.ReadVarUint32();
    if (entry.Version > KTechLastVersion)
        throw Result(Result::UnsupportedVersion);
    uint64_t count = 0;
    if (entry.Version < KTechHeaderLengthVersion) {
        count = stream.ReadVarUint64();
    } else {
        // The length counts from its own first byte, so the position is noted before reading it. A
        // field at 100 with length 12 ends at 112: eight bytes are read here and the other four
        // skipped.
        const int64_t field = stream.Position();
        const uint32_t length = stream.ReadUint32BigEndian();
        count = stream.ReadUint16BigEndian();
        entry.HasSearchSpaces = stream.ReadUint16BigEndian() == 1;
        SkipTechField(table, field, length);
    }
    if (kind == RouteTableKind::TiledTurnExpandedContractionHierarchy) {
        const int64_t field = stream.Position();
        const uint32_t length = stream.ReadUint32BigEndian();
        entry.Group = stream.ReadUint32BigEndian();
        entry.MapNumber = stream.ReadUint16BigEndian();
        entry.HeaderBytes[0] = stream.ReadRequiredByte();
        entry.HeaderBytes[1] = stream.ReadRequiredByte();
        SkipTechField(table, field, length);
    }
    // Every record takes at least its two positions and a length byte.
    const int width = stream.PositionWidth();
    table.CheckCount(count, uint64_t(2 * width + 1));
    entry.Profiles.reserve(size_t(count));
    int64_t base = stream.Position();
    int64_t next = 1;
    for (uint64_t i = 0; i < count; ++i) {
        // Starting next at 1 lets the first pass through. A link of 0 marks the last record, so
        // meeting it while the count promises more is an error. Links count from the record's own
        // start: base 5000 and link 300 lead to 5300.
        if (next == 0)
            throw Result(Result::Corrupt);
        stream.Seek(base);
        // The first of the two positions is read only to step over it.
        stream.ReadPosition();
        next = stream.ReadPosition();
        TechProfileEntry profile;
        profile.Profile = ReadTechProfile(table);
        // Without the route data flag, cross-traffic turns get the same time as other turns.
        if (!entry.DataBase || !entry.DataBase->RouteDataFlag())
            profile.Profile.CrossTrafficTurnTime = profile.Profile.TurnTime;
        // Locate adds this to every stored offset, so it must be the record's start, not the
        // position after the profile.
        profile.Base = base;
        entry.Profiles.push_back(std::move(profile));
        // A link that does not move forward would loop for ever.
        if (next < 0 || (next != 0 && int64_t(next) > stream.Position() - base + int64_t(table.Remaining())))
            throw Result(Result::Corrupt);
        base += next;
    }
}

// Any single character may separate the numbers: 12,34 gives 12 and 34. A missing or unreadable
// second number becomes 0, while an unreadable or overflowing first one makes both 0.
std::pair<uint64_t, uint64_t> ParseTechRoadNodes(std::string_view text) noexcept {
    uint64_t first = 0, second = 0;
    const char* end = text.data() + text.size();
    const auto [afterFirst, error] = std::from_chars(text.data(), end, first);
    if (error != std::errc())
        return {0, 0};
    if (end - afterFirst >= 2) {
        const auto [afterSecond, secondError] = std::from_chars(afterFirst + 1, end, second);
        if (secondError != std::errc())
            second = 0;
    }
    return {first, second};
}

} // namespace ZandrivelCore::Router
