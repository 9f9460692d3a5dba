#include "mapdata/db/ObjectCondition.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"

namespace ZandrivelCore {

// The expression language is built beside the data bases; until it is linked
// in, a condition that would have to be evaluated is refused rather than
// ignored, so that no query silently returns objects its condition excludes.

std::unique_ptr<MObjectCondition> ConditionOfList(const std::shared_ptr<const MapDataConditionList>& list) {
    if (!list)
        return nullptr;
    throw Result(Result::Unimplemented);
}

std::unique_ptr<MObjectCondition> CompileCondition(const MString& text) {
    if (text.Empty())
        return nullptr;
    throw Result(Result::Unimplemented);
}

std::shared_ptr<const MapDataConditionList> CompileConditionList(const MString&) {
    throw Result(Result::Unimplemented);
}

} // namespace ZandrivelCore
