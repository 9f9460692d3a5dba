#pragma once

#include "mapdata/expressions/ExpressionValue.h"
#include "mapdata/expressions/RpnExpression.h"
#include "mapdata/expressions/SmallIntArray.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CMapObjectDictionary;
class MString;
class OutputStream;
class Projection;
struct Rect;

// How a condition is tested. The common shapes of style-sheet conditions
// become integer tests on the feature-info word without an evaluator.
enum class ConditionKind : int32_t {
    // The program is run.
    Expression = 0,
    // The selected value equals the value.
    ValueEquals = 1,
    // The selected value is one of the values.
    ValueInSet = 2,
    // The selected value lies in one of the (lower, upper) pairs of the values.
    ValueInRanges = 3,
    Never = 4,
    Always = 5,
};

// The object value that kinds 1 to 3 test.
enum class ConditionSelector : int32_t {
    ObjectType = 0,
    FeatureType = 1,
    SubType = 2,
};

// One compiled selection condition: a record of a condition list with its
// result index and nesting level. Immutable once built; tested from several
// threads at once, each test with its own dictionary and evaluator.
class MapDataCondition {
public:
    // Compiles and optimises the text; the empty text always matches. Throws
    // Result::Corrupt for a text that does not compile and
    // Result::VariableNotAllowed for an "@" name that map objects do not have.
    MapDataCondition(const MString& text, int32_t resultIndex, int32_t level, const UnitConversion& conversion = {});
    // A condition that always (or never) matches, without a program.
    static MapDataCondition Constant(bool matches, int32_t resultIndex, int32_t level);

    // True when the object (with its bounds when the caller knows them)
    // meets the condition; the program's failures pass out.
    bool Matches(const MapObject& object, const Rect* bounds) const;
    // The same for the object or record a dictionary stands for.
    bool Matches(CMapObjectDictionary& dictionary) const;

    int32_t ResultIndex() const noexcept { return m_resultIndex; }
    int32_t Level() const noexcept { return m_level; }
    const RpnExpression& Program() const noexcept { return m_program; }
    // True when the text reads a string attribute (a name not beginning with "@").
    bool NeedsAttributes() const noexcept { return m_needsAttributes; }
    // True when the text reads "@area" or "@length".
    bool NeedsMeasures() const noexcept { return m_needsMeasures; }
    ConditionSelector Selector() const noexcept { return m_selector; }
    ConditionKind Kind() const noexcept { return m_kind; }
    // The constant of ConditionKind::ValueEquals.
    int32_t Value() const noexcept { return m_value; }
    // The members of ConditionKind::ValueInSet, or the bound pairs of ConditionKind::ValueInRanges.
    const SmallIntArray& Values() const noexcept { return m_values; }

private:
    MapDataCondition(int32_t resultIndex, int32_t level) noexcept : m_resultIndex(resultIndex), m_level(level) {}

    void Optimise();
    void NoteVariables(bool& selectorFirst);
    void ClassifyShape();
    bool MatchesSelected(MapObjectType objectType, FeatureInfo featureInfo) const noexcept;

    int32_t m_resultIndex;
    int32_t m_level;
    RpnExpression m_program;
    bool m_needsAttributes = false;
    bool m_needsMeasures = false;
    ConditionSelector m_selector = ConditionSelector::ObjectType;
    ConditionKind m_kind = ConditionKind::Always;
    int32_t m_value = 0;
    SmallIntArray m_values;
};

// Conditions in document order forming a decision tree by their levels: a
// record's children are the records after it with a greater level. Matching
// gives the result index of the deepest match along the first matching path.
class MapDataConditionList {
public:
    // The empty list, which matches nothing.
    MapDataConditionList() noexcept = default;
    // The conditions in order, with the list's flags taken from them.
    explicit MapDataConditionList(std::vector<MapDataCondition> conditions);
    // Empty for the empty text, else the one condition of the text with
    // result index 0 at level 0; throws as MapDataCondition does.
    explicit MapDataConditionList(const MString& text);
    // The list of the text as a shared object.
    static std::shared_ptr<const MapDataConditionList> NewShared(const MString& text);

    // The result index of the deepest matching record for the object, or -1.
    int32_t MatchObject(const MapObject& object, const Rect* bounds, const Projection* projection) const;
    // The same for the fields of a record not yet decoded; "@area" and
    // "@length" throw Result::VariableNotAllowed, "@size" uses the bounds.
    int32_t MatchFields(uint64_t identifier, MapObjectType objectType, const MString& layerName,
                        FeatureInfo featureInfo, const MString& stringAttributes, const Rect* bounds) const;

    const std::vector<MapDataCondition>& Conditions() const noexcept { return m_conditions; }
    bool Empty() const noexcept { return m_conditions.empty(); }
    // True when some condition reads a string attribute.
    bool NeedsAttributes() const noexcept { return m_needsAttributes; }
    // True when some condition reads "@area" or "@length".
    bool NeedsMeasures() const noexcept { return m_needsMeasures; }

private:
    int32_t Match(CMapObjectDictionary& dictionary) const;

    std::vector<MapDataCondition> m_conditions;
    bool m_needsAttributes = false;
    bool m_needsMeasures = false;
};

// The deepest matching record of the range along the first matching path:
// at each level the first record that matches wins and its children are
// tried in turn; null when none matches.
const MapDataCondition* FindMatchingCondition(CMapObjectDictionary& dictionary, const MapDataCondition* first,
                                              const MapDataCondition* end);

// Writes the binary form: the result index (zigzag), the level, then the
// program; constant conditions as a program of the number 0 or 1.
void WriteMapDataCondition(const MapDataCondition& condition, OutputStream& stream);

} // namespace ZandrivelCore
