#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1ObjectReader.h"
#include "datasources/zrm1objects/Type1TextIndex.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ZandrivelCore {

namespace {

// Every layer of a find, when the request names none.
constexpr char16_t KEveryLayer[] = u"*";
// Reported records are kept sorted up to here, the newest unsorted after them.
constexpr size_t KUnsortedRecords = 1024;

bool Late(const std::optional<FindDeadline>& deadline) {
    return deadline && std::chrono::steady_clock::now() > *deadline;
}

// The records a find has handed out: a sorted prefix searched by bisection and
// a short unsorted tail, sorted into the prefix when it grows long.
class TReportedRecords {
public:
    bool Contains(int64_t position) const {
        return std::binary_search(m_positions.begin(), m_positions.begin() + std::ptrdiff_t(m_sorted), position) ||
               std::find(m_positions.begin() + std::ptrdiff_t(m_sorted), m_positions.end(), position) !=
                   m_positions.end();
    }
    // Remembers a position not yet contained.
    void Add(int64_t position) {
        m_positions.push_back(position);
        if (m_positions.size() - m_sorted > KUnsortedRecords) {
            std::sort(m_positions.begin(), m_positions.end());
            m_sorted = m_positions.size();
        }
    }

private:
    std::vector<int64_t> m_positions;
    size_t m_sorted = 0;
};

} // namespace

const Type1LayerLevel& CType1MapDataBase::LevelHolding(size_t layer, int64_t position) const {
    for (const Type1LayerLevel& level : m_type1Layers.at(layer)->Levels()) {
        const int64_t start = level.tableStart + level.offset;
        if (position >= start && position < start + level.length)
            return level;
    }
    // The index files a record under this layer, whose data does not hold it.
    throw Result(Result::Corrupt);
}

MapObjectPointer CType1MapDataBase::ReadIndexedRecord(size_t layer, int64_t position, const TType1ObjectQuery& query) {
    const Type1LayerLevel& level = LevelHolding(layer, position);
    FileStream().Seek(position);
    return m_reader->ReadObject(query, level.tableStart + level.offset + level.length);
}

void CType1MapDataBase::Find(MapObjectCallback callback, const TFindRequest& request,
                             std::optional<FindDeadline> deadline) {
    if (!m_textIndex) {
        CMapDataBase::Find(std::move(callback), request, deadline);
        return;
    }
    const Rect& rect = request.region.Bounds();
    if (!rect.IsEmpty() && !WidenedExtent().Intersects(rect))
        return;
    // Layers past the index's 16-bit layer numbers cannot be in it.
    const size_t count = std::min<size_t>(m_type1Layers.size(), std::numeric_limits<uint16_t>::max());
    std::vector<bool> searched(count, false);
    const std::vector<String> everyLayer = {String(KEveryLayer)};
    const std::vector<String>& patterns = request.layers.empty() ? everyLayer : request.layers;
    const std::vector<String>* names = request.attributes.empty() ? nullptr : &request.attributes;
    TReportedRecords reported;
    bool ended = false;
    for (const String& pattern : patterns) {
        for (size_t i = 0; i < count && !ended; ++i) {
            if (searched[i] || !m_type1Layers[i]->Name()->LayerMatch(pattern))
                continue;
            searched[i] = true;
            const TType1ObjectQuery query = m_reader->StartQuery(i, &request.region);
            auto handler = [&](int64_t position) {
                if (Late(deadline)) {
                    m_textIndex->Stop();
                    return;
                }
                if (reported.Contains(position))
                    return;
                MapObjectPointer object = ReadIndexedRecord(i, position, query);
                if (!object)
                    return;
                reported.Add(position);
                if (!callback(std::move(object))) {
                    ended = true;
                    m_textIndex->Stop();
                }
            };
            const uint16_t layer = uint16_t(i);
            SearchTextIndex(*m_textIndex, handler, request.text, request.flags, &layer, 1, names);
            if (Late(deadline))
                break;
        }
        if (ended)
            return;
    }
}

} // namespace ZandrivelCore
