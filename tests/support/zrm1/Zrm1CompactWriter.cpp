#include "support/zrm1/Zrm1CompactWriter.h"

#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TurnExpandedWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace ZandrivelCore::Testing {

namespace {

constexpr uint16_t KCompactTableId = 18;
// The header's length word counts the version word, the layer offset and the
// "_route" objects, which follow the offset among the skipped bytes.
constexpr size_t KCompactLayerStart = 12;

// The record of a piece: the points of its forward node's stretch of road.
Zrm1ObjectSpec PieceObject(const TurnExpanded::CRoadNode& node) {
    const MapObjectPointer road = node.DataBase ? node.DataBase->LoadObjectById(node.ObjectId) : nullptr;
    if (!road || road->ContourCount() == 0)
        throw std::invalid_argument("a node without its road");
    const ContourView contour = road->Contour(0);
    const auto first = size_t(node.FirstPoint);
    const auto last = size_t(node.LastPoint);
    if (float(first) != node.FirstPoint || float(last) != node.LastPoint || last >= contour.PointCount())
        throw std::invalid_argument("a node between points of its road");
    std::vector<Zrm1Point> points;
    for (size_t i = first; i <= last; ++i)
        points.push_back({contour.At(i).x, contour.At(i).y});
    Zrm1ObjectSpec object = Zrm1ObjectSpec::Shape(1, points);
    object.featureInfo = road->GetFeatureInfo().Word();
    object.attributes = String(road->StringAttributes()).ToUtf8();
    return object;
}

} // namespace

Bytes EncodeZrm1CompactTable(const TurnExpanded::CTurnExpandedRouter& router, const Zrm1Spec& spec) {
    const std::vector<TurnExpanded::CRoadNode>& nodes = router.Nodes();
    const std::vector<TurnExpanded::TTurnArc>& turns = router.Turns();
    if (nodes.size() % 2 != 0)
        throw std::invalid_argument("a graph with route-point nodes");
    const size_t pieceCount = nodes.size() / 2;
    std::vector<Zrm1TreeObject> objects;
    objects.reserve(pieceCount);
    for (size_t k = 0; k < pieceCount; ++k) {
        const Zrm1ObjectSpec object = PieceObject(nodes[2 * k]);
        objects.push_back({Zrm1ReadBox(object), EncodeZrm1Object(object)});
    }
    const Zrm1Node root = BuildZrm1Tree(objects, spec.extent, {true, 12, 1});
    const Zrm1EncodedTree tree = EncodeZrm1Tree(root, KCompactLayerStart, spec.positionWidth);

    // The pieces in the order of their objects' positions, which are their ids.
    std::vector<size_t> offsetOf(pieceCount);
    for (size_t i = 0; i < tree.records.size(); ++i)
        offsetOf.at(tree.tags[i]) = KCompactLayerStart + tree.records[i];
    std::vector<uint32_t> order(pieceCount);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return offsetOf[a] < offsetOf[b]; });
    std::vector<uint32_t> placeOf(pieceCount);
    for (uint32_t place = 0; place < pieceCount; ++place)
        placeOf[order[place]] = place;
    const auto newNode = [&](uint32_t node) { return 2 * placeOf[node / 2] + node % 2; };

    Bytes bytes;
    AppendBigEndian(bytes, 8 + tree.bytes.size(), 4);
    AppendBigEndian(bytes, 0, 4);
    AppendBigEndian(bytes, KCompactLayerStart, 4);
    bytes.insert(bytes.end(), tree.bytes.begin(), tree.bytes.end());
    AppendVarint(bytes, nodes.size());
    for (uint32_t place = 0; place < pieceCount; ++place) {
        const uint32_t k = order[place];
        for (uint32_t side = 0; side < 2; ++side) {
            // A node ends where its opposite direction starts.
            const TurnExpanded::CRoadNode& node = nodes[2 * k + side];
            const Point end = nodes[2 * k + (1 - side)].Start;
            AppendZigzag(bytes, end.x);
            AppendZigzag(bytes, end.y);
            if (side == 0) {
                AppendVarint(bytes, node.Length);
                AppendVarint(bytes, node.RoadType);
                AppendVarint(bytes, offsetOf[k]);
            }
            AppendVarint(bytes, node.Turns.Size());
            for (size_t i = 0; i < node.Turns.Size(); ++i) {
                const TurnExpanded::TTurnArc& turn = turns.at(node.Turns[i]);
                AppendVarint(bytes, turn.Flags);
                AppendVarint(bytes, newNode(turn.To));
                bytes.push_back(turn.TurnClass);
            }
        }
    }
    const std::vector<Router::TExtendedRoadType>& types = *router.RoadTypes();
    AppendVarint(bytes, types.size());
    for (const Router::TExtendedRoadType& type : types)
        AppendZrm1RoadType(bytes, type, spec.major, spec.minor, true);
    return bytes;
}

Zrm1File WriteZrm1WithCompactTable(Zrm1Spec spec) {
    // The table comes last, so its contents move no record: the roads of a
    // first file with only its header have the final positions as ids. The
    // header's layer offset lies past the table, so that it has no layer.
    Bytes header;
    AppendBigEndian(header, 8, 4);
    AppendBigEndian(header, 0, 4);
    AppendBigEndian(header, 0xFFFFFFFF, 4);
    spec.extraTables.emplace_back(KCompactTableId, header);
    const Zrm1File first = WriteZrm1(spec);
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(OpenZrm1(first.bytes));
    const TurnExpanded::CTurnExpandedRouter router(Testing::MapOverDataBases(mapData), mapData, nullptr,
                                                   TurnExpanded::StoredTable::Ignore, {});
    spec.extraTables.back().second = EncodeZrm1CompactTable(router, spec);
    return WriteZrm1(spec);
}

} // namespace ZandrivelCore::Testing
