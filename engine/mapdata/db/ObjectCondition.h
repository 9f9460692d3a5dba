#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace ZandrivelCore {

class MString;
class MapDataConditionList;
class MapObject;

// A compiled selection condition as the data bases apply it to objects they
// hold whole. The data bases reach the expression language only through this
// face and the three makers below.
class MObjectCondition {
public:
    virtual ~MObjectCondition() = default;
    // The result index of the record that selects the object, or nothing when
    // none does. Failures of evaluation are thrown.
    virtual std::optional<int32_t> Match(const MapObject& object) const = 0;
};

// The test of a request's condition list; null when there is no list or it
// has no records.
std::unique_ptr<MObjectCondition> ConditionOfList(const std::shared_ptr<const MapDataConditionList>& list);
// The test compiled from a condition text, selecting with result index 0;
// null for an empty text. Throws as the expression language does for a text
// that does not compile.
std::unique_ptr<MObjectCondition> CompileCondition(const MString& text);
// A shared list of the one condition compiled from the text (no records for
// an empty text).
std::shared_ptr<const MapDataConditionList> CompileConditionList(const MString& text);

} // namespace ZandrivelCore
