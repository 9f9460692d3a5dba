#include "mapdata/db/ObjectCondition.h"

#include "foundation/core/String.h"
#include "mapdata/expressions/MapDataCondition.h"

namespace ZandrivelCore {

namespace {

// A condition list as the data bases test it: the list is shared and
// immutable, so one test may serve every thread that queries.
class TListCondition final : public MObjectCondition {
public:
    explicit TListCondition(std::shared_ptr<const MapDataConditionList> list) noexcept : m_list(std::move(list)) {}

    std::optional<int32_t> Match(const MapObject& object) const override {
        const int32_t index = m_list->MatchObject(object, nullptr, nullptr);
        if (index < 0)
            return std::nullopt;
        return index;
    }

private:
    std::shared_ptr<const MapDataConditionList> m_list;
};

} // namespace

std::unique_ptr<MObjectCondition> ConditionOfList(const std::shared_ptr<const MapDataConditionList>& list) {
    // A list without records filters nothing.
    if (!list || list->Empty())
        return nullptr;
    return std::make_unique<TListCondition>(list);
}

std::unique_ptr<MObjectCondition> CompileCondition(const MString& text) {
    if (text.Empty())
        return nullptr;
    return ConditionOfList(CompileConditionList(text));
}

std::shared_ptr<const MapDataConditionList> CompileConditionList(const MString& text) {
    return MapDataConditionList::NewShared(text);
}

} // namespace ZandrivelCore
