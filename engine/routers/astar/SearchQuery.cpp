/*
 * Gives one search its own view over a shared road graph that stays unchanged. A graph node reads
 * the graph's arc list until a temporary arc touches it; from then on a private copy of the list
 * takes its place. Temporary nodes are numbered on from the graph's, so a single index leads to a
 * node, its list and its state.
 */
#include "routers/astar/SearchQuery.h"

#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"

#include <algorithm>

namespace ZandrivelCore::AStar {

CSearchQuery::CSearchQuery(std::shared_ptr<const CGraph> graph, std::shared_ptr<const CMapDataBaseArray> mapData)
    : m_graph(std::move(graph)), m_mapData(std::move(mapData)) {
    if (!m_graph)
        throw Result(Result::InvalidArgument);
    if (!m_mapData)
        m_mapData = m_graph->MapData;
    if (m_mapData)
        for (const auto& dataBase : *m_mapData)
            m_dataBases.push_back(dataBase.get());
    // Arcs name their data base by the graph's pointer, which only the same
    // place in the list can translate.
    if (m_dataBases.size() != m_graph->DataBases.size())
        throw Result(Result::InvalidArgument);
    m_graphNodes = uint32_t(m_graph->Nodes.size());
    m_states.resize(m_graphNodes);
}

CSearchQuery::~CSearchQuery() = default;

CMapDataBase* CSearchQuery::DataBaseOf(const CMapDataBase* graphDataBase) const noexcept {
    const std::vector<CMapDataBase*>& graphs = m_graph->DataBases;
    for (size_t i = 0; i < graphs.size(); ++i)
        if (graphs[i] == graphDataBase)
            return m_dataBases[i];
    return nullptr;
}

TArcSpan CSearchQuery::ChangedList(uint32_t index) const noexcept {
    for (const auto& [node, list] : m_changedLists)
        if (node == index)
            return TArcSpan(list);
    return m_graph->ArcsOf(m_graph->Nodes[index]);
}

// The reference holds only until another graph node gets its first copy, since m_changedLists may
// then move its elements. Attach and Detach finish with one list before they ask for the next.
std::vector<TAdjacent>& CSearchQuery::EditableList(const CNode& node) {
    if (node.Index >= m_graphNodes)
        return m_ownLists[node.Index - m_graphNodes];
    TNodeState& state = m_states[node.Index];
    if (state.Flags & KListChanged) {
        for (auto& [index, list] : m_changedLists)
            if (index == node.Index)
                return list;
    }
    const std::span<const TAdjacent> entries = m_graph->ArcsOf(node).Entries();
    m_changedLists.emplace_back(node.Index, std::vector<TAdjacent>(entries.begin(), entries.end()));
    state.Flags |= KListChanged;
    return m_changedLists.back().second;
}

void CSearchQuery::Attach(const CArc& arc) {
    EditableList(*arc.Start).push_back(m_graph->EntryOf(arc, true));
    if (arc.End != arc.Start)
        EditableList(*arc.End).push_back(m_graph->EntryOf(arc, false));
}

// Entries are matched by the arc's address. For a loop both passes visit the same list, so the
// second may find nothing.
void CSearchQuery::Detach(const CArc& arc) {
    for (const CNode* node : {arc.Start, arc.End}) {
        std::vector<TAdjacent>& list = EditableList(*node);
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const TAdjacent& entry) { return entry.Arc == &arc; });
        if (found != list.end())
            list.erase(found);
    }
}

// The caller owns the node. m_ownNodes keeps a bare pointer to it, so the node has to live until
// RemoveSplits empties that list.
std::unique_ptr<CNode> CSearchQuery::NewNode(const Point& position) {
    auto node = std::make_unique<CNode>();
    node->Position = position;
    const Point2<double> degrees = m_dataBases.front()->MapUnitsToDegrees({double(position.x), double(position.y)});
    node->Longitude = float(degrees.x);
    node->Latitude = float(degrees.y);
    // With 100 graph nodes the first own node gets index 100 and the second 101. m_ownNodes,
    // m_ownLists and m_states have to grow together, or the index would reach another node's list
    // or state.
    node->Index = m_graphNodes + uint32_t(m_ownNodes.size());
    m_ownNodes.push_back(node.get());
    m_ownLists.emplace_back();
    m_states.emplace_back();
    return node;
}

} // namespace ZandrivelCore::AStar
