/*
 * Turns identifiers into the node and arc records of one stored profile. A look-up asks the cache
 * first; on a miss it locates the identifier in one of the entries, seeks that entry's stream,
 * decodes the record and keeps it. Nodes lead on to their road objects and, where stored, to
 * search spaces, which are read from the table again at each call. Node, arc and search space
 * reads share the entries' streams, so each of them seeks before it decodes.
 */
#include "routers/tech/TechRouterForProfile.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "routers/hierarchy/HierarchyTables.h"
#include "routers/internal/StoredTableReader.h"

namespace ZandrivelCore::Router {

namespace {

// Joined identifiers of this many bits keep the offset in the low 32.
constexpr uint32_t KTechNarrowBits = 48;
// Versions before this store road types by name or as old road flags.
constexpr uint32_t KTechLegacyNamesBefore = 3;
constexpr uint32_t KTechCurrentWordsFrom = 4;

// A record that runs on past the end of the file runs past its table too.
template <typename TRead>
auto TechReadInsideTable(TRead&& read) {
    try {
        return read();
    } catch (const Result& result) {
        // Only the end-of-data code is translated; other results go on to the caller unchanged.
        if (result.Code() == Result::EndOfData)
            throw Result(Result::Corrupt);
        throw;
    }
}

// A reader over the table of the record's entry, at the record; Result::Corrupt
// for a position outside the table.
TStoredTableReader SeekTechRecord(const CTECHRouterForProfile::TLocation& location) {
    const TechDataBaseEntry& entry = *location.Entry;
    InputStream& stream = *entry.Stream;
    TStoredTableReader table(stream, entry.Table);
    // Position plus remaining bytes gives the table's end. The check comes before the seek, so the
    // reader handed back does not stand outside its table.
    if (location.Position < entry.Table.start || location.Position >= stream.Position() + int64_t(table.Remaining()))
        throw Result(Result::Corrupt);
    stream.Seek(location.Position);
    return table;
}

} // namespace

CTECHRouterForProfile::CTECHRouterForProfile(std::shared_ptr<CMap> map,
                                             std::shared_ptr<const CMapDataBaseArray> mapData,
                                             const std::vector<TechDataBaseEntry>& entries, size_t profileIndex,
                                             uint32_t bitCount, const TechCacheOptions& cache)
    : CRouter(std::move(map), std::move(mapData)), m_entries(entries), m_arcCache(cache.Arcs), m_nodeCache(cache.Nodes),
      m_profileIndex(profileIndex), m_bitCount(bitCount) {
    // The index is checked against the first entry alone, which also supplies the profile, and the
    // version by which roads of all entries are converted.
    if (m_entries.empty() || profileIndex >= m_entries.front().Profiles.size())
        throw Result(Result::NotFound);
    const TechDataBaseEntry& first = m_entries.front();
    m_first = first.DataBase;
    m_version = first.Version;
    // Index 0 gives _route, index 2 gives _route2.
    m_roadLayer = profileIndex == 0 ? "_route" : "_route" + std::to_string(profileIndex);
    if (m_bitCount != 0) {
        // The top 16 bits of an identifier hold the map number: 48 bits give a shift of 32 and a
        // 32-bit offset, 56 bits a shift of 40 and a 40-bit offset. With 0 bits there is no map
        // number, and Locate does not use these two members.
        m_shift = m_bitCount - 16;
        m_mask = m_bitCount == KTechNarrowBits ? 0xFFFFFFFF : 0xFFFFFFFFFF;
    }
    Profile() = first.Profiles[profileIndex].Profile;
    CompileProfile();
}

CTECHRouterForProfile::~CTECHRouterForProfile() = default;

bool CTECHRouterForProfile::UsesCrossTrafficTurnTime() const { return m_first->RouteDataFlag(); }

void CTECHRouterForProfile::MatchTrafficRoute(MWritableContour&, std::vector<TArcKey>*, const TrafficRouteCheck*) {
    throw Result(Result::Unimplemented);
}

const TechProfileEntry& CTECHRouterForProfile::ProfileEntryOf(const TechDataBaseEntry& entry) const {
    return HierarchyProfileEntry(entry, m_profileIndex);
}

// A stored offset counts from the start of the profile's own record, not from the start of the
// table, so the same offset means different places in different profiles and the base must be
// added.
std::optional<CTECHRouterForProfile::TLocation> CTECHRouterForProfile::Locate(uint64_t identifier) const {
    if (m_bitCount == 0) {
        const TechDataBaseEntry& entry = m_entries.front();
        // No stored offset is wider than 40 bits; the mask keeps a damaged
        // identifier from overflowing the sum, which the reads then find
        // outside the table.
        return TLocation{&entry, int64_t(identifier & 0xFFFFFFFFFF) + ProfileEntryOf(entry).Base};
    }
    // With 48 bits, 0x300000100 splits into map number 3 and offset 0x100; if that entry's profile
    // base is 0x2000, the position is 0x2100. Should two entries share a map number, the first one
    // is taken.
    const auto mapNumber = uint32_t(identifier >> m_shift);
    for (const TechDataBaseEntry& entry : m_entries)
        if (entry.MapNumber == mapNumber)
            return TLocation{&entry, int64_t(identifier & m_mask) + ProfileEntryOf(entry).Base};
    return std::nullopt;
}

uint64_t CTECHRouterForProfile::ReadReference(InputStream& stream) const {
    return ReadHierarchyReference(stream, m_bitCount);
}

std::shared_ptr<CTECHRouterForProfile::TNode> CTECHRouterForProfile::ReadNode(uint64_t identifier,
                                                                              const TLocation& location) {
    const TechDataBaseEntry& entry = *location.Entry;
    TStoredTableReader table = SeekTechRecord(location);
    InputStream& stream = table.Stream();
    auto node = std::make_shared<TNode>();
    node->Id = identifier;
    node->ObjectReference = uint64_t(stream.ReadPosition());
    // The reference gets the same map number tag as node and arc identifiers, so that
    // LoadRoadObject can tell which data base holds the road. With 48 bits, map number 3 and
    // reference 0x500 give 0x300000500. Zero stays zero.
    if (node->ObjectReference != 0 && m_bitCount != 0)
        node->ObjectReference |= uint64_t(entry.MapNumber) << m_shift;
    node->Cost = stream.ReadVarUint32();
    // Bits other than these two are dropped, so callers may rely on Flags holding nothing else.
    node->Flags = stream.ReadRequiredByte() & (KRestrictedFlag | KReversedFlag);
    // A tagged reference takes two bytes more than a plain position, for its map number.
    // CheckCount needs this width to refuse a count the table cannot hold before reserve allocates
    // memory for it.
    const uint64_t width = uint64_t(stream.PositionWidth()) + (m_bitCount == 0 ? 0 : 2);
    // Outgoing arcs are stored before incoming ones, the reverse of the member order in TNode.
    // Changing the order here would exchange the two lists.
    for (std::vector<uint64_t>* arcs : {&node->OutArcs, &node->InArcs}) {
        const uint32_t count = stream.ReadVarUint32();
        table.CheckCount(count, width);
        arcs->reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            arcs->push_back(ReadReference(stream));
    }
    // This last field is read only under these two conditions; otherwise the offset stays 0.
    // ReadSearchSpaces returns early for an impassable node and so does not take that 0 for a
    // position.
    if (entry.HasSearchSpaces && node->Cost != KNoPassage)
        node->SearchSpaceOffset = stream.ReadPosition();
    return node;
}

std::shared_ptr<CTECHRouterForProfile::TArc> CTECHRouterForProfile::ReadArc(uint64_t identifier,
                                                                            const TLocation& location) {
    // The stream belongs to the entry, so the reference outlives the temporary reader it comes
    // from.
    InputStream& stream = SeekTechRecord(location).Stream();
    auto arc = std::make_shared<TArc>();
    arc->Id = identifier;
    arc->Source = ReadReference(stream);
    arc->Target = ReadReference(stream);
    arc->Cost = stream.ReadVarUint32();
    // A non-zero byte announces two child arcs. Without it both stay 0, which is what IsShortcut
    // tests.
    if (stream.ReadRequiredByte() != 0) {
        arc->FirstChild = ReadReference(stream);
        arc->SecondChild = ReadReference(stream);
        // A shortcut must name both halves.
        if (arc->FirstChild == 0 || arc->SecondChild == 0)
            throw Result(Result::Corrupt);
    }
    return arc;
}

// Nodes and arcs share this path and differ only in the decoding callback. Identifier 0 is never
// located. With untagged identifiers every other value is, so one that points outside the table
// ends in Result::Corrupt even when the look-up is optional.
template <typename TRecord, typename TReadRecord>
std::shared_ptr<const TRecord> CTECHRouterForProfile::LookUp(AdaptiveReplacementCache<uint64_t, const TRecord>& cache,
                                                             uint64_t identifier, TechLookup lookup, uint32_t& requests,
                                                             uint32_t& reads, TReadRecord read) {
    ++requests;
    if (const auto& cached = cache.Find(identifier))
        return cached;
    // Counts cache misses, including those whose identifier then locates nowhere.
    ++reads;
    const std::optional<TLocation> location = identifier != 0 ? Locate(identifier) : std::nullopt;
    if (!location) {
        if (lookup == TechLookup::Optional)
            return nullptr;
        throw Result(Result::NotConnected);
    }
    // The record enters the cache only once it is decoded in full, so a failed read leaves nothing
    // behind and the next request tries again.
    std::shared_ptr<const TRecord> record = TechReadInsideTable([&] { return read(identifier, *location); });
    cache.Insert(identifier, record);
    return record;
}

std::shared_ptr<const CTECHRouterForProfile::TNode> CTECHRouterForProfile::GetNode(uint64_t identifier,
                                                                                   TechLookup lookup) {
    return LookUp(m_nodeCache, identifier, lookup, m_nodeRequests, m_nodeReads,
                  [this](uint64_t id, const TLocation& location) { return ReadNode(id, location); });
}

std::shared_ptr<const CTECHRouterForProfile::TArc> CTECHRouterForProfile::GetArc(uint64_t identifier,
                                                                                 TechLookup lookup) {
    return LookUp(m_arcCache, identifier, lookup, m_arcRequests, m_arcReads,
                  [this](uint64_t id, const TLocation& location) { return ReadArc(id, location); });
}

const CTECHRouterForProfile::TArc* CTECHRouterForProfile::ArcFor(uint64_t identifier, TechLookup lookup) {
    // A hit is counted here because it bypasses LookUp, while a miss is counted there; either way
    // a call adds one request.
    if (const auto& cached = m_arcCache.Find(identifier)) {
        ++m_arcRequests;
        return cached.get();
    }
    // Holding the record keeps the returned pointer valid even if the cache drops it at once. The
    // next miss replaces it, which may end the life of the pointer returned before.
    m_heldArc = GetArc(identifier, lookup);
    return m_heldArc.get();
}

std::pair<std::vector<TechSearchSpaceEntry>, std::vector<TechSearchSpaceEntry>>
CTECHRouterForProfile::ReadSearchSpaces(uint64_t identifier) {
    std::pair<std::vector<TechSearchSpaceEntry>, std::vector<TechSearchSpaceEntry>> spaces;
    if (identifier == 0)
        return spaces;
    // The node record holds the offset of its spaces, so it is fetched first. The optional look-up
    // turns an unknown map number into two empty lists instead of an error.
    const std::shared_ptr<const TNode> node = GetNode(identifier, TechLookup::Optional);
    if (!node || node->Cost == KNoPassage || !m_entries.front().HasSearchSpaces)
        return spaces;
    // The node could only be read because its identifier was located, so the same entries give a
    // location again and it needs no test.
    const std::optional<TLocation> location = Locate(identifier);
    const TechDataBaseEntry& entry = *location->Entry;
    InputStream& stream = *entry.Stream;
    TechReadInsideTable([&] {
        TStoredTableReader table(stream, entry.Table);
        // Like identifiers, this offset counts from the profile's base: base 0x2000 and offset
        // 0x900 put the lists at 0x2900.
        const int64_t position = ProfileEntryOf(entry).Base + node->SearchSpaceOffset;
        if (node->SearchSpaceOffset <= 0 || position >= stream.Position() + int64_t(table.Remaining()))
            throw Result(Result::Corrupt);
        stream.Seek(position);
        // The backward list follows the forward one directly, so its count is reached only by
        // reading the first list to its end.
        for (std::vector<TechSearchSpaceEntry>* space : {&spaces.first, &spaces.second}) {
            const uint64_t count = stream.ReadVarUint64();
            // Every entry takes at least four bytes.
            table.CheckCount(count, 4);
            space->reserve(size_t(count));
            for (uint64_t i = 0; i < count; ++i) {
                TechSearchSpaceEntry entryRead;
                entryRead.Node = stream.ReadVarUint32();
                entryRead.Cost = stream.ReadVarUint32();
                entryRead.MeasureA = stream.ReadVarUint32();
                entryRead.MeasureB = stream.ReadVarUint32();
                space->push_back(entryRead);
            }
        }
        return 0;
    });
    return spaces;
}

// Rewrites the road's feature word in place. Versions below 3 derive it from the layer name, the
// attributes and the stored word, version 3 from the stored word alone, and from 4 on it is left
// as it is.
void CTECHRouterForProfile::NormaliseFeatureInfo(MapObject& road) const {
    if (m_version >= KTechCurrentWordsFrom)
        return;
    const uint32_t stored = road.GetFeatureInfo().Word();
    if (m_version < KTechLegacyNamesBefore)
        road.SetFeatureInfo(FeatureInfo::FromLegacyTypeName(String(m_roadLayer), road.StringAttributes(), stored));
    else
        road.SetFeatureInfo(FeatureInfo::FromLegacyRoadFlags(stored));
}

MapObjectPointer CTECHRouterForProfile::LoadRoadObject(uint64_t objectReference) {
    const std::optional<TLocation> location = Locate(objectReference);
    // A node's road has to exist in its map, so an unknown map number, a missing object and a road
    // without contours all count as a corrupt table. Other load failures pass through unchanged.
    if (!location)
        throw Result(Result::Corrupt);
    MapObjectPointer road;
    try {
        road = location->Entry->DataBase->LoadObjectById(uint64_t(location->Position));
    } catch (const Result& result) {
        if (result.Code() == Result::NotFound)
            throw Result(Result::Corrupt);
        throw;
    }
    if (!road || road->ContourCount() == 0)
        throw Result(Result::Corrupt);
    NormaliseFeatureInfo(*road);
    return road;
}

} // namespace ZandrivelCore::Router
