/*
 * Parses the profile records of a stored contraction hierarchy and the identifiers its nodes and
 * arcs are named by, testing stored lengths and counts against the table's range before trusting
 * them. ReadChProfileRecords follows the chain from a first record, such as the one
 * ReadChTiledHeader locates, and collects profiles with their restriction lists;
 * ReadChRecordProfile goes back to one record by its base for the profile alone. Both begin with
 * ReadChRecordStart. The stream's position is the only state shared: the record and header readers
 * seek first, while ExpectChRoom and ReadHierarchyReference work from wherever the stream stands.
 */
#include "routers/hierarchy/HierarchyTables.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/RouteProfileXml.h"

#include <string>

namespace ZandrivelCore::Router {

namespace {

// Tiled identifiers of this many bits; the others have 56.
constexpr uint32_t KHierarchyNarrowBits = 48;

// Records with a header this long carry a version and a profile.
constexpr uint32_t KChHeaderWithProfile = 10;
// From this version on a record links to the next one.
constexpr uint32_t KChLinkedVersion = 2;
constexpr uint32_t KChLastVersion = 3;
// A short string's length byte that announces a 4-byte length.
constexpr uint32_t KChLongString = 255;

// The header length counts from the record's base and includes its own four bytes. After a too
// short header, version and profile keep their defaults.
struct TChRecordStart {
    uint32_t header = 0;
    uint32_t version = 0;
    RouteProfile profile{RouteProfileType::Car};
};

void ExpectChInside(InputStream& stream, const StoredTableRange& table) {
    if (stream.Position() > table.end)
        throw Result(Result::Corrupt);
}

// The header, version and profile of the record at the base; false for a
// record whose header is too short to hold a profile.
bool ReadChRecordStart(InputStream& stream, int64_t base, const StoredTableRange& table, TChRecordStart& out) {
    if (base < table.start || base + 4 > table.end)
        throw Result(Result::Corrupt);
    stream.Seek(base);
    out.header = stream.ReadUint32BigEndian();
    if (out.header < KChHeaderWithProfile)
        return false;
    if (int64_t(out.header) > table.end - base)
        throw Result(Result::Corrupt);
    // Read only to step over it, since the version follows; the value is not used.
    stream.ReadPosition();
    out.version = stream.ReadVarUint32();
    if (out.version > KChLastVersion)
        throw Result(Result::UnknownDataFormat);
    uint32_t length = stream.ReadRequiredByte();
    if (length == KChLongString) {
        // The long form is valid only from 255 up: a length of 200 must be stored in the single
        // byte.
        length = stream.ReadUint32BigEndian();
        if (length < KChLongString)
            throw Result(Result::Corrupt);
    }
    // Tested before the string is allocated, so that a corrupt 4-byte length cannot demand
    // gigabytes.
    ExpectChRoom(stream, table, length, 1);
    std::string xml(length, '\0');
    if (stream.ReadBytes(xml.data(), length) != length)
        throw Result(Result::EndOfData);
    MemoryInputStream document(xml.data(), xml.size());
    out.profile = ReadRouteProfile(document);
    return true;
}

} // namespace

void ExpectChRoom(InputStream& stream, const StoredTableRange& table, uint64_t count, uint64_t itemSize) {
    const int64_t position = stream.Position();
    if (position > table.end)
        throw Result(Result::Corrupt);
    const uint64_t left = uint64_t(table.end - position);
    // Dividing avoids the overflow that count * itemSize could have. With 10 bytes left and items
    // of 4, 10 / 4 gives 2, so a count of 3 throws.
    if (itemSize != 0 && count > left / itemSize)
        throw Result(Result::Corrupt);
}

ChTiledHeader ReadChTiledHeader(InputStream& stream, const StoredTableRange& table) {
    constexpr int64_t KFixedFields = 12;
    if (table.end - table.start < KFixedFields)
        throw Result(Result::Corrupt);
    stream.Seek(table.start);
    ChTiledHeader header;
    const uint32_t length = stream.ReadUint32BigEndian();
    header.Group = stream.ReadUint32BigEndian();
    header.MapNumber = stream.ReadUint16BigEndian();
    header.HeaderBytes[0] = stream.ReadRequiredByte();
    header.HeaderBytes[1] = stream.ReadRequiredByte();
    if (int64_t(length) > table.end - table.start)
        throw Result(Result::Corrupt);
    // The length counts from the table's start: a table at 1000 with length 16 has its first
    // record at 1016.
    header.FirstRecord = table.start + length;
    return header;
}

std::vector<ChProfileEntry> ReadChProfileRecords(InputStream& stream, int64_t first, const StoredTableRange& table) {
    std::vector<ChProfileEntry> entries;
    int64_t base = first;
    for (;;) {
        TChRecordStart start;
        if (!ReadChRecordStart(stream, base, table, start))
            break;
        const int width = stream.PositionWidth();
        int64_t next = 0;
        if (start.version >= KChLinkedVersion) {
            // The link fills the header's last bytes, so the header must hold its length and two
            // positions. With a width of 8 that is 20 bytes; a header of 60 at base 1000 has its
            // link at 1052.
            if (start.header < 4 + 2 * uint32_t(width))
                throw Result(Result::Corrupt);
            stream.Seek(base + int64_t(start.header) - width);
            next = stream.ReadPosition();
        }
        // The lists start right after the header, wherever reading the profile or link left the
        // stream.
        stream.Seek(base + int64_t(start.header));
        ChProfileEntry entry;
        entry.Profile = std::move(start.profile);
        entry.Base = base;
        const uint32_t listCount = stream.ReadVarUint32();
        // Every list takes at least its count byte.
        ExpectChRoom(stream, table, listCount, 1);
        entry.RestrictionLists.resize(listCount);
        for (std::vector<int32_t>& list : entry.RestrictionLists) {
            const uint32_t codes = stream.ReadVarUint32();
            ExpectChRoom(stream, table, codes, 1);
            list.reserve(codes);
            for (uint32_t i = 0; i < codes; ++i)
                list.push_back(int32_t(stream.ReadVarUint32()));
        }
        // The room tests count one byte per number, but a variable-length number can take more, so
        // the end is tested again.
        ExpectChInside(stream, table);
        entries.push_back(std::move(entry));
        if (next == 0)
            break;
        // A link that does not move forward would loop for ever.
        if (next < 0 || next > table.end - base)
            throw Result(Result::Corrupt);
        // Links are relative to the current record: base 1000 and link 300 lead to 1300.
        base += next;
    }
    return entries;
}

RouteProfile ReadChRecordProfile(InputStream& stream, int64_t base, const StoredTableRange& table) {
    TChRecordStart start;
    // A short header merely ends the chain in ReadChProfileRecords, but here the caller asked for
    // this very record.
    if (!ReadChRecordStart(stream, base, table, start))
        throw Result(Result::Corrupt);
    return std::move(start.profile);
}

uint64_t ReadHierarchyReference(InputStream& stream, uint32_t bitCount) {
    if (bitCount == 0)
        return uint64_t(stream.ReadPosition());
    return bitCount == KHierarchyNarrowBits ? stream.ReadUint48BigEndian() : stream.ReadUint56BigEndian();
}

} // namespace ZandrivelCore::Router
