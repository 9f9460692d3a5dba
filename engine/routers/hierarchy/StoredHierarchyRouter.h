#pragma once

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "routing/router/Router.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ZandrivelCore::Router {

// The part shared by the routers over a stored hierarchy whose only profiles
// are the stored ones: it joins the maps' table entries of one group, keeps
// the first map's profiles and passes routing on to a router for the
// profile in use (TForProfile), replaced whenever another is chosen.
template <typename TEntry, typename TForProfile>
class TStoredHierarchyRouter : public CRouter {
public:
    ~TStoredHierarchyRouter() override {
        // The router for the profile reads the entries, so it goes first.
        m_forProfile.reset();
    }

    void CreateRoute(const RoutePoint& start, const RoutePoint& end, LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override {
        m_forProfile->SetLocale(Locale());
        m_forProfile->CreateRoute(start, end, attachment, cost, statistics);
    }
    void MakeRoute(Route& route) override {
        m_forProfile->SetLocale(Locale());
        m_forProfile->MakeRoute(route);
    }
    void MatchTrafficRoute(MWritableContour& contour, std::vector<TArcKey>* arcs,
                           const TrafficRouteCheck* check) override {
        m_forProfile->MatchTrafficRoute(contour, arcs, check);
    }
    void ResetSearch() override { m_forProfile->ResetSearch(); }
    bool AcceptsAnyProfile() const override { return false; }
    bool HasArcRegionTest() const override { return false; }
    bool UsesCrossTrafficTurnTime() const override { return m_forProfile->UsesCrossTrafficTurnTime(); }
    // The first map's stored profiles.
    size_t BuiltInProfileCount() const override { return m_entries.empty() ? 0 : m_entries.front().Profiles.size(); }
    const RouteProfile* BuiltInProfile(size_t index) const override {
        if (index >= BuiltInProfileCount())
            return nullptr;
        return &m_entries.front().Profiles[index].Profile;
    }
    // Keeps everything for the current index; Result::NotFound past the last
    // profile, the current one then staying.
    void SetBuiltInProfile(int32_t index) override {
        if (m_forProfile && index >= 0 && size_t(index) == m_profileIndex)
            return;
        if (index < 0 || size_t(index) >= BuiltInProfileCount())
            throw Result(Result::NotFound);
        MakeForProfile(size_t(index));
    }
    int32_t BuiltInProfileIndex() const override { return int32_t(m_profileIndex); }

    // The joined maps' entries, in the order of the data bases.
    const std::vector<TEntry>& Entries() const noexcept { return m_entries; }
    // The group value of a joined set; 0 for a table that joins none.
    uint32_t Group() const noexcept { return m_group; }
    // The router doing the work for the current profile.
    TForProfile& ForProfile() noexcept { return *m_forProfile; }

protected:
    // Reads table from every data base through readEntry, which fills in an
    // entry holding the base, stream and range and returns its group value,
    // and starts with the first profile. Identifiers are widened by a map
    // number when the table is tiledTable.
    // Result::InvalidArgument without any data base, Result::Unimplemented
    // for one without the table or with whole-unit points, Result::NotFound
    // without a stored profile, else what readEntry throws.
    template <typename TReadEntry>
    TStoredHierarchyRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                           RouteTableKind table, RouteTableKind tiledTable, TReadEntry&& readEntry)
        : CRouter(std::move(map), mapData), m_table(table), m_tiledTable(tiledTable) {
        if (!mapData || mapData->empty())
            throw Result(Result::InvalidArgument);
        for (const std::shared_ptr<CMapDataBase>& dataBase : *mapData) {
            InputStream* stream = dataBase->TableStream(table);
            if (!stream || dataBase->LegacyPointFormat())
                throw Result(Result::Unimplemented);
            TEntry entry;
            entry.DataBase = dataBase.get();
            entry.Stream = stream;
            entry.Table = dataBase->TableRange(table);
            const uint32_t group = readEntry(entry);
            bool joins = true;
            if (m_entries.empty())
                m_group = group;
            else
                joins = group == m_group;
            if (joins)
                m_entries.push_back(std::move(entry));
            if (m_group == 0)
                break;
        }
        if (BuiltInProfileCount() == 0)
            throw Result(Result::NotFound);
    }

    // Replaces the router for the profile with one for the index and takes
    // on its profile.
    void MakeForProfile(size_t index) {
        uint32_t bitCount = 0;
        if (m_table == m_tiledTable)
            bitCount = m_entries.front().Stream->PositionWidth() == 5 ? 56 : 48;
        std::unique_ptr<TForProfile> made = NewForProfile(index, bitCount);
        made->SetLocale(Locale());
        m_forProfile = std::move(made);
        m_profileIndex = index;
        Profile() = m_forProfile->Profile();
        CompileProfile();
    }

    // A router for the stored profile of the index over the entries; bitCount
    // is 0 for a table that is not tiled, else 48 or 56.
    virtual std::unique_ptr<TForProfile> NewForProfile(size_t index, uint32_t bitCount) = 0;

    RouteTableKind TableKind() const noexcept { return m_table; }

private:
    std::vector<TEntry> m_entries;
    std::unique_ptr<TForProfile> m_forProfile;
    size_t m_profileIndex = 0;
    RouteTableKind m_table;
    RouteTableKind m_tiledTable;
    uint32_t m_group = 0;
};

} // namespace ZandrivelCore::Router
