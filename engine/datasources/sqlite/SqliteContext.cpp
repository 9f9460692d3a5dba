/*
 * Finds the objects of one layer whose stored boxes touch a requested region and hands them out
 * one at a time. Query turns the request into a prepared R-tree join kept in m_statement; Next
 * steps it, has the store build each object and skips those the condition refuses. A Query that
 * returns false leaves no statement, so Next then returns null.
 */
#include "datasources/sqlite/SqliteContext.h"

#include "datasources/sqlite/SqliteDataBase.h"
#include "mapdata/db/ObjectCondition.h"
#include "mapdata/objects/MapObject.h"

namespace ZandrivelCore {

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -33 gives -((33 + 31) /
// 32) = -2, not -1.
int64_t FloorDiv32(int64_t value) noexcept { return value >= 0 ? value / 32 : -((-value + 31) / 32); }

int64_t CeilDiv32(int64_t value) noexcept { return -FloorDiv32(-value); }

// Inclusive of the edges, unlike Rect::Intersects.
bool Touches(const Rect& a, const Rect& b) noexcept {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

} // namespace

CSqliteContext::CSqliteContext(CSqliteDataBase& dataBase) : CMapDataContext(dataBase), m_store(dataBase) {}

CSqliteContext::~CSqliteContext() = default;

bool CSqliteContext::Query() {
    m_statement.reset();
    m_condition.reset();
    const TLayerRequest& request = Request();
    if (request.layerName.Empty())
        return false;
    const Rect extent = m_store.Extent();
    Rect rect = request.region.Bounds();
    if (rect.IsEmpty()) {
        if (!m_store.HasObjects())
            return false;
        rect = extent;
    } else if (!Touches(rect, extent)) {
        return false;
    }
    const int64_t layer = m_store.LayerIndex(request.layerName);
    if (layer < 0)
        return false;

    int64_t minX = rect.minX, minY = rect.minY, maxX = rect.maxX, maxY = rect.maxY;
    if (m_store.WholeUnitCoordinates()) {
        // Low edges round down and high edges up, so the box can only grow: 33 to 63 becomes 1 to
        // 2, which covers 32 to 64. Rounding the other way could miss objects at the border.
        minX = FloorDiv32(rect.minX);
        minY = FloorDiv32(rect.minY);
        maxX = CeilDiv32(rect.maxX);
        maxY = CeilDiv32(rect.maxY);
    }
    m_statement = m_store.Connection().Prepare(
        "SELECT o.id, o.layer_id, o.object_type, o.int_attrib, o.geometry FROM zandrivel_bounds AS b "
        "JOIN zandrivel_object AS o ON o.id = b.id WHERE o.layer_id = ?1 AND b.min_x <= ?2 AND b.max_x >= ?3 "
        "AND b.min_y <= ?4 AND b.max_y >= ?5");
    m_statement->Bind(1, layer);
    m_statement->Bind(2, maxX);
    m_statement->Bind(3, minX);
    m_statement->Bind(4, maxY);
    m_statement->Bind(5, minY);
    m_condition = ConditionOfList(request.condition);
    return true;
}

MapObjectPointer CSqliteContext::Next() {
    if (!m_statement)
        return nullptr;
    while (m_statement->Step()) {
        MapObjectPointer object = m_store.ObjectFromRow(*m_statement);
        if (!m_condition) {
            object->SetConditionIndex(0);
            return object;
        }
        if (const std::optional<int32_t> index = m_condition->Match(*object)) {
            object->SetConditionIndex(*index);
            return object;
        }
    }
    // Finalizing the statement ends the read and makes later calls return null.
    m_statement.reset();
    return nullptr;
}

} // namespace ZandrivelCore
