/*
 * Reads the nodes and arcs of one stored profile from the hierarchy table on demand and gives the
 * road points of plain arcs. An identifier passes through Locate, which yields a data base entry
 * and a file position, then through ReadNode or ReadArc, and the result goes into a cache. Low
 * identifiers stand for virtual nodes and arcs, which come from member arrays without touching
 * cache or file. The constructor has to set the shift, the mask, the file version and the compiled
 * profile before an arc is read. Reads move the entries' streams, so each record starts with a
 * seek.
 */
#include "routers/hierarchy/ContractionHierarchyRouterForProfile.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/objects/FeatureInfo.h"
#include "routing/profiles/DynamicRoutingInfo.h"

namespace ZandrivelCore::Router {

namespace {

// Tiled identifiers of this many bits keep the offset in the low 32.
constexpr uint32_t KChNarrowBits = 48;
// Files of a lower major version store an arc's road flags in the legacy form, which ReadArc
// converts.
constexpr uint32_t KChLayoutVersion = 8;

// A record that runs on past the end of the file runs past its table too.
template <typename TRead>
auto ChReadInsideTable(TRead&& read) {
    try {
        return read();
    } catch (const Result& result) {
        if (result.Code() == Result::EndOfData)
            throw Result(Result::Corrupt);
        throw;
    }
}

// The points of the road of a plain arc; one the map does not hold, or
// holds without a contour, makes the table corrupt.
void ChLoadRoadContour(CMapDataBase& dataBase, uint64_t identifier, Contour& contour) {
    bool hasContour = false;
    try {
        hasContour = dataBase.LoadFirstContourById(identifier, contour);
    } catch (const Result& result) {
        if (result.Code() == Result::NotFound)
            throw Result(Result::Corrupt);
        throw;
    }
    if (!hasContour)
        throw Result(Result::Corrupt);
}

} // namespace

CContractionHierarchyRouterForProfile::CContractionHierarchyRouterForProfile(
    std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
    const std::vector<ChDataBaseEntry>& entries, size_t profileIndex, RouteTableKind table, uint32_t bitCount,
    const ChCacheOptions& cache)
    : CRouter(std::move(map), std::move(mapData)), m_entries(entries), m_arcCache(cache.Capacity),
      m_nodeCache(cache.Capacity), m_table(table), m_profileIndex(profileIndex), m_bitCount(bitCount) {
    // The test for no entries has to come first, as front() needs at least one.
    if (m_entries.empty() || profileIndex >= m_entries.front().Profiles.size())
        throw Result(Result::NotFound);
    const ChDataBaseEntry& first = m_entries.front();
    m_first = first.DataBase;
    // The first profile has no number in its layer name: index 0 gives "_route", index 2 gives
    // "_route2".
    m_roadLayer = profileIndex == 0 ? "_route" : "_route" + std::to_string(profileIndex);
    if (m_bitCount != 0) {
        // The map number takes the top 16 bits of a tiled identifier and the offset the rest. With
        // 48 bits the shift is 32 and the mask covers 32 bits; with 56 bits the shift is 40, which
        // the 40-bit mask matches. An untiled table, with a bit count of 0, needs neither.
        m_shift = m_bitCount - 16;
        m_mask = m_bitCount == KChNarrowBits ? 0xFFFFFFFF : 0xFFFFFFFFFF;
    }
    MapMetaData metaData;
    if (m_first->MetaData(metaData))
        m_majorVersion = metaData.fileVersionMajor;
    // The profile's own record lies at Base, the same position that Locate adds to the offsets of
    // nodes and arcs.
    RouteProfile profile = ReadChRecordProfile(*first.Stream, first.Profiles[profileIndex].Base, first.Table);
    // Without the route data flag both turn times are made equal, so crossing traffic costs
    // nothing extra. UsesCrossTrafficTurnTime reports the same flag.
    if (!m_first->RouteDataFlag())
        profile.CrossTrafficTurnTime = profile.TurnTime;
    Profile() = profile;
    // This has to follow the assignment above, since PlainArcCost takes its costs from the
    // compiled form.
    CompileProfile();
}

CContractionHierarchyRouterForProfile::~CContractionHierarchyRouterForProfile() = default;

bool CContractionHierarchyRouterForProfile::UsesCrossTrafficTurnTime() const { return m_first->RouteDataFlag(); }

void CContractionHierarchyRouterForProfile::MatchTrafficRoute(MWritableContour&, std::vector<TArcKey>*,
                                                              const TrafficRouteCheck*) {
    throw Result(Result::Unimplemented);
}

std::vector<RouteCostCell> CContractionHierarchyRouterForProfile::RouteCostTable(const std::vector<Point>&,
                                                                                 const std::vector<Point>&,
                                                                                 const LocationMatchParam&) {
    throw Result(Result::Unimplemented);
}

bool CContractionHierarchyRouterForProfile::RoutePointsConnected(const std::vector<RoutePoint>&,
                                                                 std::vector<int32_t>*) {
    throw Result(Result::Unimplemented);
}

const ChProfileEntry& CContractionHierarchyRouterForProfile::ProfileEntryOf(const ChDataBaseEntry& entry) const {
    return HierarchyProfileEntry(entry, m_profileIndex);
}

std::optional<CContractionHierarchyRouterForProfile::TLocation>
CContractionHierarchyRouterForProfile::Locate(uint64_t identifier) const {
    if (m_bitCount == 0) {
        const ChDataBaseEntry& entry = m_entries.front();
        // No stored offset is wider than 40 bits; the mask keeps a damaged
        // identifier from overflowing the sum, which the reads then find
        // outside the table.
        return TLocation{&entry, int64_t(identifier & 0x7FFFFFFFFFFF) + ProfileEntryOf(entry).Base};
    }
    // With 48 bits, 0x000500001000 splits into map number 5 and offset 0x1000. An unknown map
    // number gives an empty result, and the caller decides whether that is an error.
    const uint32_t mapNumber = uint32_t(identifier >> m_shift);
    for (const ChDataBaseEntry& entry : m_entries)
        if (entry.MapNumber == mapNumber)
            return TLocation{&entry, int64_t(identifier & m_mask) + ProfileEntryOf(entry).Base};
    return std::nullopt;
}

uint64_t CContractionHierarchyRouterForProfile::ReadReference(InputStream& stream) const {
    return ReadHierarchyReference(stream, m_bitCount);
}

std::shared_ptr<CContractionHierarchyRouterForProfile::TNode>
CContractionHierarchyRouterForProfile::ReadNode(uint64_t identifier, const TLocation& location) {
    const ChDataBaseEntry& entry = *location.Entry;
    if (location.Position >= entry.Table.end)
        throw Result(Result::Corrupt);
    InputStream& stream = *entry.Stream;
    stream.Seek(location.Position);
    auto node = std::make_shared<TNode>();
    node->Id = identifier;
    node->Position.x = stream.ReadVarInt32();
    node->Position.y = stream.ReadVarInt32();
    const uint32_t count = stream.ReadVarUint32();
    // A tiled reference is two bytes wider than a file position, for the map number: with 4-byte
    // positions, 10 arcs need 60 bytes. The room is checked before the reserve, so that a damaged
    // count cannot ask for a huge amount of memory.
    const int width = stream.PositionWidth() + (m_bitCount == 0 ? 0 : 2);
    ExpectChRoom(stream, entry.Table, count, uint64_t(width));
    node->Arcs.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        node->Arcs.push_back(ReadReference(stream));
    // A count of zero asks for no further bytes, so this only tests that the record just read has
    // not run past the end of the table.
    ExpectChRoom(stream, entry.Table, 0, 1);
    return node;
}

uint32_t CContractionHierarchyRouterForProfile::PlainArcCost(uint32_t featureInfo, uint32_t length,
                                                             bool sameEnds) const {
    FeatureInfo word = FeatureInfo::FromWord(featureInfo);
    // The cost below is always taken in the forward direction, so a one-way arc between two
    // different nodes has its flags flipped first. An arc that leads back to its own node keeps
    // them as stored.
    if (!sameEnds && word.HasRouteFlags(FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward))
        word = word.Reversed(Reversal::Flip);
    TExtendedRoadType type;
    type.FeatureInfo = word.Word();
    return Compiled().ArcCost(nullptr, type, length, RestrictedRoads::Reject, TravelDirection::Forward);
}

std::shared_ptr<CContractionHierarchyRouterForProfile::TArc>
CContractionHierarchyRouterForProfile::ReadArc(uint64_t identifier, const TLocation& location) {
    const ChDataBaseEntry& entry = *location.Entry;
    if (location.Position >= entry.Table.end)
        throw Result(Result::Corrupt);
    InputStream& stream = *entry.Stream;
    stream.Seek(location.Position);
    auto arc = std::make_shared<TArc>();
    arc->Id = identifier;
    arc->NodeA = ReadReference(stream);
    arc->NodeB = ReadReference(stream);
    arc->Length = stream.ReadVarUint32();
    // The list number counts from one, with 0 for an arc without restrictions. With three lists, 3
    // picks the last and 4 is corrupt. The arc keeps a bare pointer into the entry's lists, so
    // these must stay in place as long as the arc is in use.
    const uint32_t list = stream.ReadVarUint32();
    const ChProfileEntry& profile = ProfileEntryOf(entry);
    if (list > profile.RestrictionLists.size())
        throw Result(Result::Corrupt);
    if (list != 0)
        arc->Restrictions = &profile.RestrictionLists[list - 1];
    arc->FeatureInfo = stream.ReadVarUint32();
    if (m_majorVersion < KChLayoutVersion)
        arc->FeatureInfo = FeatureInfo::FromLegacyRoadFlags(arc->FeatureInfo).Word();
    if (m_table == RouteTableKind::ContractionHierarchy) {
        arc->ObjectReference = stream.ReadVarUint64();
    } else {
        arc->ObjectReference = uint64_t(stream.ReadPosition());
        // Zero marks a shortcut and has to stay zero. If the map number were added to it, the
        // shortcut would be taken for a plain arc below.
        if (arc->ObjectReference != 0 && m_bitCount != 0)
            arc->ObjectReference |= uint64_t(entry.MapNumber) << m_shift;
    }
    // A plain arc refers to a road and gets its cost from the compiled profile. A shortcut names
    // the two arcs it replaces and brings its cost along in the record.
    if (arc->ObjectReference != 0) {
        if (m_table == RouteTableKind::ContractionHierarchy) {
            arc->FirstPoint = stream.ReadVarUint32();
            arc->PointCount = stream.ReadVarUint32();
        }
        // The value is not kept, but the byte belongs to the record, and reading it lets the
        // closing check cover it.
        stream.ReadRequiredByte();
        arc->Cost = PlainArcCost(arc->FeatureInfo, arc->Length, arc->NodeA == arc->NodeB);
    } else {
        arc->FirstSubArc = ReadReference(stream);
        arc->SecondSubArc = ReadReference(stream);
        arc->Cost = stream.ReadVarUint32();
    }
    ExpectChRoom(stream, entry.Table, 0, 1);
    return arc;
}

std::shared_ptr<const CContractionHierarchyRouterForProfile::TNode>
CContractionHierarchyRouterForProfile::GetNode(uint64_t identifier, ChLookup lookup) {
    // Virtual nodes are returned before the counters, so requests and reads count stored nodes
    // only.
    if (identifier <= KLastVirtualNode)
        return m_virtualNodes[identifier];
    ++m_nodeRequests;
    if (auto cached = m_nodeCache.Find(identifier))
        return cached;
    ++m_nodeReads;
    const std::optional<TLocation> location = Locate(identifier);
    if (!location) {
        // ChLookup::Optional excuses only a map number that no entry has; a damaged record still
        // throws.
        if (lookup == ChLookup::Optional)
            return nullptr;
        throw Result(Result::NotConnected);
    }
    std::shared_ptr<const TNode> node = ChReadInsideTable([&] { return ReadNode(identifier, *location); });
    // The node is inserted only after a complete read, so a failed one leaves nothing behind in
    // the cache.
    m_nodeCache.Insert(identifier, node);
    return node;
}

std::shared_ptr<const CContractionHierarchyRouterForProfile::TArc>
CContractionHierarchyRouterForProfile::GetArc(uint64_t identifier, ChLookup lookup) {
    // Returning by value copies the shared pointer, so the caller's arc survives later lookups.
    // LendArc saves that copy, but its reference may change with the next call.
    return LendArc(identifier, lookup);
}

const std::shared_ptr<const CContractionHierarchyRouterForProfile::TArc>&
CContractionHierarchyRouterForProfile::LendArc(uint64_t identifier, ChLookup lookup) {
    if (identifier <= KLastVirtualArc)
        return m_virtualArcs[identifier];
    ++m_arcRequests;
    if (const auto& cached = m_arcCache.Find(identifier))
        return cached;
    ++m_arcReads;
    const std::optional<TLocation> location = Locate(identifier);
    if (!location) {
        // The return type is a reference, so even "no arc" needs an object that outlives the call.
        static const std::shared_ptr<const TArc> none;
        if (lookup == ChLookup::Optional)
            return none;
        throw Result(Result::NotConnected);
    }
    // The member gives the returned reference something to refer to after the call, whatever the
    // cache does with its own copy. The next arc read from the file replaces it.
    m_lentArc = ChReadInsideTable([&] { return ReadArc(identifier, *location); });
    m_arcCache.Insert(identifier, m_lentArc);
    return m_lentArc;
}

// The returned reference holds until a call for another road overwrites the kept contour.
const Contour& CContractionHierarchyRouterForProfile::RoadContourOf(const TArc& arc) {
    // Consecutive pieces of a route often share their road: a way runs on
    // over many junctions. So the last road's points are kept.
    if (m_lastRoadReference != 0 && m_lastRoadReference == arc.ObjectReference)
        return m_lastRoadContour;
    // The reference is cleared before loading and set again only on success. If the load throws, a
    // half-filled contour cannot pass for the earlier road's points on the next call.
    m_lastRoadReference = 0;
    if (m_table == RouteTableKind::ContractionHierarchy) {
        ChLoadRoadContour(*m_first, arc.ObjectReference, m_lastRoadContour);
    } else {
        const std::optional<TLocation> location = Locate(arc.ObjectReference);
        if (!location)
            throw Result(Result::Corrupt);
        // Here the reference is a tiled offset: Locate picks the data base by map number, and the
        // resulting file position serves as the road's identifier.
        ChLoadRoadContour(*location->Entry->DataBase, uint64_t(location->Position), m_lastRoadContour);
    }
    m_lastRoadReference = arc.ObjectReference;
    return m_lastRoadContour;
}

Contour CContractionHierarchyRouterForProfile::ArcGeometry(const TArc& arc) {
    if (arc.Id <= KLastVirtualArc)
        return m_virtualContours[arc.Id];
    // A shortcut has no road of its own; its geometry has to be put together from its sub-arcs by
    // the caller.
    if (arc.ObjectReference == 0)
        throw Result(Result::InvalidArgument);
    const Contour& road = RoadContourOf(arc);
    // In the other tables an arc covers its whole road, and ReadArc reads no point range for it.
    if (m_table != RouteTableKind::ContractionHierarchy)
        return road;
    const std::vector<OutlinePoint>& points = road.Points();
    // The sum is taken in 64 bits because in 32 bits a first point of 4294967295 and a count of 2
    // would wrap to 1 and pass. A first point of 3 and a count of 4 take points 3 to 6 and need a
    // road of at least 7.
    if (uint64_t(arc.FirstPoint) + arc.PointCount > points.size())
        throw Result(Result::Corrupt);
    Contour geometry;
    geometry.Points().assign(points.begin() + arc.FirstPoint, points.begin() + arc.FirstPoint + arc.PointCount);
    return geometry;
}

} // namespace ZandrivelCore::Router
