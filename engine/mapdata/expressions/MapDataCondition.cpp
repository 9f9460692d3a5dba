/*
 * Compiles selection conditions and tests map objects against them, singly or as a tree flattened
 * into a list. Construction compiles the text against a shared sample object, then Optimise looks
 * for shapes that need only integer comparisons. Testing a list uses one dictionary for all the
 * conditions it tries, so a size or measure cached there is worked out once per object. The
 * compiled program is kept even when a quicker kind was chosen, because the written form is made
 * from it.
 */
#include "mapdata/expressions/MapDataCondition.h"

#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/MapObjectDictionary.h"
#include "mapdata/objects/BasicMapObject.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace ZandrivelCore {

namespace {

// The object the texts of conditions are compiled against, so that an
// unknown "@" name fails when the condition is built rather than when it is
// first tested. Its size, area and length are settled when it is made, so
// compiling on several threads at once only reads it.
class TSampleDictionary {
public:
    // The object is built from the projection and the dictionary from the object, so the members
    // must stay declared in that order.
    TSampleDictionary()
        : m_projection(MakeMercatorProjection(0)),
          m_object(Point(0, 0), std::make_shared<const String>("test"), m_projection, 0, KIdentifier),
          m_dictionary(m_object, nullptr, nullptr, nullptr) {
        // Area() settles the length too, since the dictionary computes both measures together; no
        // call of Length() is needed.
        m_dictionary.Size();
        m_dictionary.Area();
    }

    CMapObjectDictionary& Dictionary() noexcept { return m_dictionary; }

private:
    static constexpr uint64_t KIdentifier = 123;

    std::shared_ptr<const Projection> m_projection;
    CBasicMapObject m_object;
    CMapObjectDictionary m_dictionary;
};

CMapObjectDictionary& SampleDictionary() {
    // Built on first use; the language makes other threads wait until that is done.
    static TSampleDictionary sample;
    return sample.Dictionary();
}

// Kinds 1 to 3 compare 32-bit integers; only constants that are such
// integers, and not negative, give the same answer as the expression.
bool IsSelectorConstant(double number) noexcept {
    // NaN fails the first comparison. 7 passes; 2.5 fails because it truncates to 2, and
    // 2147483648 fails because it would not fit m_value.
    return number >= 0 && number <= double(std::numeric_limits<int32_t>::max()) && std::trunc(number) == number;
}

// String constants count too, as each carries a number; the caller then checks that number with
// IsSelectorConstant.
bool IsConstant(const RpnInstruction& instruction) noexcept {
    return instruction.Op() == RpnOp::NumberConstant || instruction.Op() == RpnOp::StringConstant;
}

struct TSelectorName {
    std::u16string_view name;
    ConditionSelector selector;
};

// "RoadType" reads the feature type here although a map object asked for it
// by name treats it as an attribute.
const TSelectorName KSelectorNames[] = {
    {u"@type", ConditionSelector::ObjectType},    {u"@feature_type", ConditionSelector::FeatureType},
    {u"OsmType", ConditionSelector::FeatureType}, {u"RoadType", ConditionSelector::FeatureType},
    {u"@sub_type", ConditionSelector::SubType},   {u"Type", ConditionSelector::SubType},
};

const TSelectorName* FindSelector(std::u16string_view name) noexcept {
    for (const TSelectorName& entry : KSelectorNames)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

uint32_t SelectedValue(ConditionSelector selector, MapObjectType objectType, FeatureInfo featureInfo) noexcept {
    switch (selector) {
        case ConditionSelector::ObjectType:
            return uint32_t(objectType);
        case ConditionSelector::FeatureType:
            return featureInfo.GetFeatureType();
        default:
            return featureInfo.SubType();
    }
}

} // namespace

// The conversion serves compiling only and is not stored. An empty text returns before Optimise,
// so m_kind keeps its default, Always, and the program stays empty.
MapDataCondition::MapDataCondition(const MString& text, int32_t resultIndex, int32_t level,
                                   const UnitConversion& conversion)
    : m_resultIndex(resultIndex), m_level(level) {
    if (text.Empty())
        return;
    CExpressionEvaluator evaluator(&SampleDictionary(), conversion);
    evaluator.Compile(text, m_program);
    Optimise();
}

// The private constructor leaves m_kind at Always, so the kind is set in both cases here.
MapDataCondition MapDataCondition::Constant(bool matches, int32_t resultIndex, int32_t level) {
    MapDataCondition condition(resultIndex, level);
    condition.m_kind = matches ? ConditionKind::Always : ConditionKind::Never;
    return condition;
}

void MapDataCondition::Optimise() {
    m_kind = ConditionKind::Expression;
    const RpnExpression& program = m_program;
    // A lone "@" also means the object type, but KSelectorNames does not list it, so its equality
    // test is recognised here. The program "@", 4, Equal becomes ValueEquals with m_value 4.
    // Nothing else is read, so both flags may stay false.
    if (program.Size() == 3 && program[0].Op() == RpnOp::Variable && program[0].TextView().View() == u"@" &&
        program[1].Op() == RpnOp::NumberConstant && program[2].Op() == RpnOp::Equal &&
        IsSelectorConstant(program[1].Number())) {
        m_kind = ConditionKind::ValueEquals;
        m_selector = ConditionSelector::ObjectType;
        m_value = int32_t(program[1].Number());
        return;
    }
    bool selectorFirst = false;
    // Must run before ClassifyShape, which relies on m_selector being set and on instruction 0
    // being that selector.
    NoteVariables(selectorFirst);
    if (selectorFirst)
        ClassifyShape();
}

// Selector variables and "@size" are looked up by index from now on, in
// every kind; the flags record what readers must decode before testing.
void MapDataCondition::NoteVariables(bool& selectorFirst) {
    bool noted = false;
    for (size_t i = 0; i < m_program.Size(); ++i) {
        RpnInstruction& instruction = m_program[i];
        if (instruction.Op() != RpnOp::Variable)
            continue;
        const Text name = instruction.TextView();
        if (name.Empty())
            continue;
        if (const TSelectorName* selector = FindSelector(name.View())) {
            // The selector's number becomes the index that VariableByIndex receives, so
            // ConditionSelector and MapObjectVariable must agree on the numbers of these three
            // variables.
            instruction.SetNumber(double(int32_t(selector->selector)));
            // Only the first selector in the program counts. If it stands later than instruction
            // 0, selectorFirst stays false and the condition remains an expression.
            if (!noted) {
                noted = true;
                m_selector = selector->selector;
                selectorFirst = i == 0;
            }
        } else if (name.View() == u"@size") {
            instruction.SetNumber(double(int32_t(MapObjectVariable::Size)));
        } else if (name.View() == u"@area" || name.View() == u"@length") {
            // These two keep their lookup by name, unlike "@size".
            m_needsMeasures = true;
        } else if (name[0] != u'@') {
            // Selector names without "@", such as "OsmType", were caught above and do not set this
            // flag. A name with "$" in front does, as it reads an attribute.
            m_needsAttributes = true;
        }
    }
}

// A selector variable followed only by constants and one test: equality, a
// set or ranges. Any constant that is not a non-negative integer keeps the
// expression, whose comparisons are not integer ones.
void MapDataCondition::ClassifyShape() {
    const RpnExpression& program = m_program;
    const size_t size = program.Size();
    if (size < 3)
        return;
    // Checks everything between the selector and the final operator, including the count that sets
    // and ranges put last. A second variable or a nested test therefore ends the attempt, with
    // m_kind still Expression.
    for (size_t i = 1; i + 1 < size; ++i)
        if (!IsConstant(program[i]) || !IsSelectorConstant(program[i].Number()))
            return;
    // The operand just before the operator. It is a count only for InSet and InRanges.
    const double count = program[size - 2].Number();
    switch (program[size - 1].Op()) {
        case RpnOp::Equal:
            if (size == 3) {
                m_kind = ConditionKind::ValueEquals;
                m_value = int32_t(program[1].Number());
            }
            return;
        case RpnOp::InSet:
            // A set is the selector, its members, the member count and the operator. With members
            // 1, 2 and 3 the size is 6 and the count 3 equals 6 - 3. Any other count means the
            // operands are not laid out this way.
            if (count != double(size - 3))
                return;
            break;
        case RpnOp::InRange:
            // A single range has no count: selector, lower bound, upper bound, operator.
            if (size != 4)
                return;
            m_kind = ConditionKind::ValueInRanges;
            m_values.Append(uint32_t(program[1].Number()));
            m_values.Append(uint32_t(program[2].Number()));
            return;
        case RpnOp::InRanges:
            // The count is in pairs. Ranges 1 to 5 and 10 to 12 give size 7 and count 2, and 2 * 2
            // equals 7 - 3.
            if (count * 2 != double(size - 3))
                return;
            break;
        default:
            return;
    }
    m_kind = program[size - 1].Op() == RpnOp::InSet ? ConditionKind::ValueInSet : ConditionKind::ValueInRanges;
    // Stops before the count, which must not become a member. For the two ranges above it copies
    // 1, 5, 10 and 12.
    for (size_t i = 1; i + 2 < size; ++i)
        m_values.Append(uint32_t(program[i].Number()));
}

// Valid only for the three integer kinds; callers deal with Never, Always and Expression first, so
// the default branch here stands for ValueInRanges.
bool MapDataCondition::MatchesSelected(MapObjectType objectType, FeatureInfo featureInfo) const noexcept {
    const uint32_t selected = SelectedValue(m_selector, objectType, featureInfo);
    switch (m_kind) {
        case ConditionKind::ValueEquals:
            // Both sides are widened to 64 bits, so a selected value above the 32-bit signed range
            // cannot turn negative and match by accident.
            return int64_t(selected) == m_value;
        case ConditionKind::ValueInSet:
            for (uint32_t member : m_values)
                if (member == selected)
                    return true;
            return false;
        default:
            // Both bounds are inclusive: the pair 10, 12 matches 10, 11 and 12. A pair whose lower
            // bound is the greater matches nothing.
            for (size_t i = 0; i + 1 < m_values.Size(); i += 2)
                if (m_values[i] <= selected && selected <= m_values[i + 1])
                    return true;
            return false;
    }
}

bool MapDataCondition::Matches(const MapObject& object, const Rect* bounds) const {
    switch (m_kind) {
        case ConditionKind::Never:
            return false;
        case ConditionKind::Always:
            return true;
        case ConditionKind::Expression: {
            // Built only when the program has to run; the integer kinds read the object directly.
            // No projection is passed, so "@area" and "@length" fall back on the object's own.
            CMapObjectDictionary dictionary(object, bounds, nullptr, nullptr);
            return Matches(dictionary);
        }
        default:
            return MatchesSelected(object.ObjectType(), object.GetFeatureInfo());
    }
}

bool MapDataCondition::Matches(CMapObjectDictionary& dictionary) const {
    switch (m_kind) {
        case ConditionKind::Never:
            return false;
        case ConditionKind::Always:
            return true;
        case ConditionKind::Expression: {
            CExpressionEvaluator evaluator(&dictionary);
            return evaluator.EvaluateRpnBoolean(m_program);
        }
        default:
            return MatchesSelected(dictionary.ObjectType(), dictionary.GetFeatureInfo());
    }
}

// Walks without recursion: a match narrows the range to the record's
// children, a miss skips them.
const MapDataCondition* FindMatchingCondition(CMapObjectDictionary& dictionary, const MapDataCondition* first,
                                              const MapDataCondition* end) {
    const MapDataCondition* found = nullptr;
    while (first != end) {
        const MapDataCondition* childrenEnd = first + 1;
        // The children are the run of following records with a greater level, grandchildren
        // included.
        while (childrenEnd != end && childrenEnd->Level() > first->Level())
            ++childrenEnd;
        if (first->Matches(dictionary)) {
            // Kept even if no child matches, so the parent's result stands. With levels 0, 1, 1,
            // 0, a match of the first record leaves only records 1 and 2 to try; a miss goes on at
            // record 3.
            found = first;
            end = childrenEnd;
            ++first;
        } else {
            first = childrenEnd;
        }
    }
    return found;
}

MapDataConditionList::MapDataConditionList(std::vector<MapDataCondition> conditions)
    : m_conditions(std::move(conditions)) {
    // The list needs whatever at least one of its conditions needs, even one that a given object
    // never reaches.
    for (const MapDataCondition& condition : m_conditions) {
        m_needsAttributes = m_needsAttributes || condition.NeedsAttributes();
        m_needsMeasures = m_needsMeasures || condition.NeedsMeasures();
    }
}

// An empty text gives a list without conditions, which yields -1, whereas a MapDataCondition made
// from an empty text matches every object.
MapDataConditionList::MapDataConditionList(const MString& text) {
    if (text.Empty())
        return;
    m_conditions.emplace_back(text, 0, 0);
    m_needsAttributes = m_conditions.front().NeedsAttributes();
    m_needsMeasures = m_conditions.front().NeedsMeasures();
}

std::shared_ptr<const MapDataConditionList> MapDataConditionList::NewShared(const MString& text) {
    return std::make_shared<const MapDataConditionList>(text);
}

int32_t MapDataConditionList::Match(CMapObjectDictionary& dictionary) const {
    const MapDataCondition* begin = m_conditions.data();
    const MapDataCondition* found = FindMatchingCondition(dictionary, begin, begin + m_conditions.size());
    // An empty list gives an empty range, hence null and -1.
    return found ? found->ResultIndex() : -1;
}

int32_t MapDataConditionList::MatchObject(const MapObject& object, const Rect* bounds,
                                          const Projection* projection) const {
    // Saves building a dictionary when there is nothing to test.
    if (m_conditions.empty())
        return -1;
    CMapObjectDictionary dictionary(object, bounds, nullptr, projection);
    return Match(dictionary);
}

int32_t MapDataConditionList::MatchFields(uint64_t identifier, MapObjectType objectType, const MString& layerName,
                                          FeatureInfo featureInfo, const MString& stringAttributes,
                                          const Rect* bounds) const {
    if (m_conditions.empty())
        return -1;
    CMapObjectDictionary dictionary(identifier, objectType, layerName, featureInfo, stringAttributes, bounds);
    return Match(dictionary);
}

// Constant conditions hold no program, so one instruction with the number 1 or 0 is written in its
// place. The level is written unsigned and so must not be negative.
void WriteMapDataCondition(const MapDataCondition& condition, OutputStream& stream) {
    stream.WriteVarInt(condition.ResultIndex());
    stream.WriteVarUint(uint32_t(condition.Level()));
    if (condition.Kind() == ConditionKind::Never || condition.Kind() == ConditionKind::Always) {
        RpnExpression constant;
        constant.Append(RpnOp::NumberConstant, condition.Kind() == ConditionKind::Always ? 1 : 0);
        WriteRpnExpression(constant, stream);
        return;
    }
    WriteRpnExpression(condition.Program(), stream);
}

} // namespace ZandrivelCore
