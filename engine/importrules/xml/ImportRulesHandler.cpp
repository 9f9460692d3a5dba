/*
 * Builds a rule set from the SAX events of an import-rules document. StartElement reads the
 * attributes into slots and hands them to the start method for the element, and AddRule files the
 * new rule in the innermost open list, the back of m_openLists. EndElement undoes that state: it
 * closes lists, leaves the file and ends the script. The raw pointers kept between events point
 * into rules that the rule set owns. Warnings let reading continue, while errors throw and end it.
 */
#include "importrules/xml/ImportRulesHandler.h"

#include "foundation/core/Result.h"
#include "importrules/dbase/DbfFileName.h"
#include "importrules/dbase/DbfTable.h"
#include "importrules/dbase/LoadDbfTable.h"
#include "importrules/rules/AttributeRules.h"
#include "importrules/rules/CommitRule.h"
#include "importrules/rules/EmbeddingRules.h"
#include "importrules/rules/FeatureInfoRules.h"
#include "importrules/rules/ObjectRules.h"
#include "importrules/rules/RuleSet.h"
#include "importrules/rules/ScriptRule.h"
#include "importrules/xml/ImportRuleLog.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/objects/FeatureTypes.h"

#include <fmt/format.h>

namespace ZandrivelCore::ImportRules {

// The attribute values of one element, by slot; an element reads the ones it uses.
struct TRuleSlots {
    // For the text slots, empty and absent mean the same. AddRule rejects an element that fills
    // both test and else.
    String test;
    String elseCondition;
    String value;
    String name;
    String layer;
    String objectTypeName;
    // Stays 0 when the attribute is absent.
    uint32_t subType = 0;
    // Filled from feature_type, road_type or osm_type; if several are present, the last one read
    // wins.
    String featureTypeName;
    String prefix;
    String key;
    String externalKey;
    int32_t codePage = 0;
};

namespace {

using Field = FeatureInfo::Field;

constexpr char KRootName[] = "ZandrivelImportRules";
// Rules are applied, and freed, by recursion over their nesting: a document
// nested thousands deep would overflow the stack. Real documents stay within
// a handful of levels.
constexpr size_t KMaxNesting = 256;

// An element that sets a field from its 'value' expression, which is compiled while the document
// is read.
struct TValueElement {
    const char* name;
    Field field;
    ValueReading reading;
};

// StartRuleElement searches this table first, so another element of this kind needs only a new
// row.
constexpr TValueElement KValueElements[] = {
    {"set_level", Field::Level, ValueReading::Number},
    {"set_sub_type", Field::SubType, ValueReading::Number},
    {"set_speed_limit", Field::SpeedLimit, ValueReading::Number},
    {"set_public_access", Field::PublicAccess, ValueReading::Access},
    {"set_vehicle_access", Field::VehicleAccess, ValueReading::Access},
    {"set_pedestrian_access", Field::PedestrianAccess, ValueReading::Access},
    {"set_cycle_access", Field::CycleAccess, ValueReading::Access},
    {"set_motor_vehicle_access", Field::MotorVehicleAccess, ValueReading::Access},
    {"set_emergency_vehicle_access", Field::EmergencyVehicleAccess, ValueReading::Access},
    {"set_feature_info_raw_value", Field::RawValue, ValueReading::Number},
};

// An element that sets a field to a fixed number and takes no 'value'.
struct TConstantElement {
    const char* name;
    Field field;
    uint32_t value;
};

// Several elements share a field and differ by number: set_two_way puts 0 where set_one_way puts
// 1, and set_bridge and set_tunnel put 1 and 2 into Route.
constexpr TConstantElement KConstantElements[] = {
    {"set_one_way", Field::OneWay, 1},
    {"set_one_way_forward", Field::OneWay, 1},
    {"set_two_way", Field::OneWay, 0},
    {"set_one_way_backward", Field::OneWayBackward, 1},
    {"set_roundabout", Field::Roundabout, 1},
    {"set_toll", Field::Toll, 1},
    {"set_bridge", Field::Route, 1},
    {"set_tunnel", Field::Route, 2},
    {"set_other_access_restricted", Field::OtherAccess, 1},
};

// Rejects the document without writing to the log; ReportError is the variant that explains itself
// first.
[[noreturn]] void Fail() { throw Result(Result::Corrupt); }

// An absent or unknown name is no error: the commit then keeps the object's type.
int32_t ObjectTypeFromName(const MString& name) noexcept {
    if (name.Equals("point"))
        return 0;
    if (name.Equals("line"))
        return 1;
    if (name.Equals("polygon"))
        return 2;
    return CCommitRule::KKeepObjectType;
}

// A name from the document as a message shows it: control characters escaped,
// so a name cannot forge lines of the report.
std::string Printable(const MString& name) {
    std::string text;
    for (const char byte : name.ToUtf8()) {
        // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
        // signed and would be escaped as control characters.
        const auto unit = static_cast<unsigned char>(byte);
        // A newline becomes \x0A; bytes from 0x80 up pass through, so non-ASCII names stay
        // readable.
        if (unit < 0x20 || unit == 0x7F)
            text += fmt::format("\\x{:02X}", unit);
        else
            text += byte;
    }
    return text;
}

} // namespace

// The log may be null: messages are then dropped, but errors still throw. m_status is the code
// logged with errors, and StartDbf replaces it when a table fails to load.
CImportRulesHandler::CImportRulesHandler(CRuleSet& ruleSet, CImportRuleLog* log, std::string documentFileName)
    : m_ruleSet(ruleSet), m_log(log), m_documentFileName(std::move(documentFileName)), m_status(Result::ErrorMessage) {}

CImportRulesHandler::~CImportRulesHandler() = default;

// Does not return. The log line carries m_status, while the exception is the Corrupt result from
// Fail.
void CImportRulesHandler::ReportError(std::string_view message) {
    if (m_log)
        m_log->Write(int32_t(ImportRuleLevel::Error), m_status, message);
    Fail();
}

void CImportRulesHandler::ReportWarning(std::string_view message) {
    if (m_log)
        m_log->Warning(message);
}

// A parser may deliver one run of text in several calls, so the pieces are appended. Text outside
// a script element is ignored.
void CImportRulesHandler::Characters(const Text& text) {
    if (m_openScript)
        m_openScript->AppendText(text.ToUtf8());
}

// Reads the attributes of any element without checking whether that element uses them; the start
// methods check the ones they require. An unknown attribute only causes a warning.
TRuleSlots CImportRulesHandler::ReadSlots(const Sax::MAttributes& attributes) {
    TRuleSlots slots;
    for (int i = 0; i < attributes.Count(); ++i) {
        // The qualified name can be empty, depending on how the parser handles namespaces; the
        // local name then stands in.
        const Text name = attributes.QName(i).Empty() ? attributes.LocalName(i) : attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name.Equals("test"))
            slots.test.Set(value);
        else if (name.Equals("else"))
            slots.elseCondition.Set(value);
        else if (name.Equals("value"))
            slots.value.Set(value);
        else if (name.Equals("name"))
            slots.name.Set(value);
        else if (name.Equals("layer"))
            slots.layer.Set(value);
        else if (name.Equals("type"))
            slots.objectTypeName.Set(value);
        else if (name.Equals("sub_type"))
            slots.subType = value.ToUint32(nullptr, 10);
        else if (name.Equals("feature_type") || name.Equals("road_type") || name.Equals("osm_type"))
            slots.featureTypeName.Set(value);
        else if (name.Equals("prefix"))
            slots.prefix.Set(value);
        else if (name.Equals("key"))
            slots.key.Set(value);
        else if (name.Equals("external_key"))
            slots.externalKey.Set(value);
        else if (name.Equals("codepage"))
            slots.codePage = value.ToInt32(nullptr, 10);
        else
            ReportWarning(fmt::format("unknown attribute '{}' in import rules", Printable(name)));
    }
    return slots;
}

// Supplies the array for rules written outside any file or file_type element: a file-type rule for
// "*.osm" with an empty layer. It is created at the first such rule and reused afterwards, so its
// place among the file types follows document order.
CRuleArrayForFile& CImportRulesHandler::ImplicitArray() {
    if (!m_implicitArray) {
        auto rule = std::make_unique<CFileTypeRule>(String(u"*.osm"), String());
        // Taken before the move. The pointer stays good because moving the unique_ptr does not
        // move the rule itself.
        m_implicitArray = rule.get();
        m_ruleSet.FileTypeRules().push_back(std::move(rule));
    }
    return *m_implicitArray;
}

// Sets the rule's condition, files the rule and, when children is given, opens that list for the
// elements that follow. children must belong to the rule passed in. Returns the top-level array
// the rule ends up under, at whatever depth, which StartScript needs.
CRuleArrayForFile& CImportRulesHandler::AddRule(std::unique_ptr<CRule> rule, const TRuleSlots& slots,
                                                RuleList* children) {
    // The flag is down while a rule without children is open, so an 'if' inside a 'set' is
    // rejected. Opening a child list or closing an element raises it again.
    if (!m_ruleMayStart)
        Fail();
    m_ruleMayStart = false;
    if (!slots.test.Empty() && !slots.elseCondition.Empty())
        Fail();
    // With neither attribute the kind is Test and no condition is compiled.
    const bool isElse = slots.test.Empty() && !slots.elseCondition.Empty();
    rule->SetConditionKind(isElse ? ConditionKind::Else : ConditionKind::Test);
    const String& condition = isElse ? slots.elseCondition : slots.test;
    // Has to happen before the rule is moved into a list, since the local pointer is null after
    // that.
    if (!condition.Empty())
        CExpressionEvaluator(nullptr).Compile(condition, rule->Condition());
    CRuleArrayForFile* array = m_topArray;
    // No open list means the rule stands at the top level, outside file and file_type.
    if (m_openLists.empty()) {
        array = &ImplicitArray();
        array->Rules().push_back(std::move(rule));
    } else {
        // Inside a top-level 'if' or 'group' a list is open but m_topArray is null. The outermost
        // rule went into the implicit array, so that is the array to return.
        m_openLists.back()->push_back(std::move(rule));
        if (!array)
            array = &ImplicitArray();
    }
    if (children) {
        // Checked before the push, so the stack can reach 257 lists: for example one for a file
        // and 256 nested inside it.
        if (m_openLists.size() > KMaxNesting)
            Fail();
        m_ruleMayStart = true;
        m_openLists.push_back(children);
    }
    return *array;
}

// A root inside a root is rejected. EndElement lowers the flag again, and clearing the lists drops
// any left open earlier.
void CImportRulesHandler::StartRoot() {
    if (m_rootSeen)
        Fail();
    m_rootSeen = true;
    m_openLists.clear();
}

// Allowed only with no list open, so it cannot stand inside another file_type or file either. Its
// rule list becomes the bottom of the stack.
void CImportRulesHandler::StartFileType(const TRuleSlots& slots) {
    if (!m_openLists.empty())
        ReportError("the 'file_type' import rule command cannot occur inside another command like 'if' or 'group'");
    auto rule = std::make_unique<CFileTypeRule>(slots.name, slots.layer);
    // Both pointers are taken before the move; they point into the rule, whose address does not
    // change.
    m_topArray = rule.get();
    m_openLists.push_back(&rule->Rules());
    m_ruleSet.FileTypeRules().push_back(std::move(rule));
}

// Works like StartFileType but files the rule under FileRules and raises m_insideFile, which
// StartDbf requires.
void CImportRulesHandler::StartFile(const TRuleSlots& slots) {
    if (!m_openLists.empty())
        ReportError("the 'file' import rule command cannot occur inside another command like 'if' or 'group'");
    auto rule = std::make_unique<CFileRule>(slots.name, slots.layer, slots.codePage);
    m_topArray = rule.get();
    m_openLists.push_back(&rule->Rules());
    m_ruleSet.FileRules().push_back(std::move(rule));
    m_insideFile = true;
}

// Attaches a table to the enclosing file. This is not a rule and bypasses AddRule, so 'test' and
// 'else' have no effect on it, and neither does an 'if' around it. external_key may be left out;
// name, prefix and key may not.
void CImportRulesHandler::StartDbf(const TRuleSlots& slots) {
    if (!m_insideFile || m_ruleSet.FileRules().empty())
        ReportError("the 'dbf' import rule command is legal only inside a 'file' command");
    if (slots.name.Empty())
        ReportError("'dbf' import rule command has no 'name' attribute");
    if (slots.prefix.Empty())
        ReportError("'dbf' import rule command has no 'prefix' attribute");
    if (slots.key.Empty())
        ReportError("'dbf' import rule command has no 'key' attribute");
    const TDbfTableNames names{slots.prefix, slots.key, slots.externalKey};
    std::unique_ptr<CDbfTable> table;
    // Takes the outcome as a code so that a failure can be reported with the file's name.
    const uint32_t code = ResultOf(
        [&] { table = LoadDbfTable(ResolveDbfFileName(m_documentFileName, slots.name), names, slots.codePage); });
    if (code != Result::Success) {
        // Set before ReportError so that the log line shows why the load failed.
        m_status = code;
        ReportError(fmt::format("could not import the DBF file '{}'", Printable(slots.name)));
    }
    // The last file rule is the open one, because files cannot nest and StartFile appends.
    m_ruleSet.FileRules().back()->AddDbfTable(std::move(table));
}

void CImportRulesHandler::StartScript(const TRuleSlots& slots) {
    if (m_openScript)
        ReportError("'script' import rules cannot be nested");
    auto rule = std::make_unique<CScriptRule>(m_log);
    // Kept because the rule is moved into AddRule, while its text arrives later through
    // Characters.
    CScriptRule* script = rule.get();
    // A script keeps its engine's state between applications, so its array
    // must not be applied on two threads at once.
    AddRule(std::move(rule), slots).RequireExclusiveApplication();
    // Set only after AddRule has accepted the rule, since AddRule can throw.
    m_openScript = script;
}

// A missing feature type keeps the object's own, while a name that is given but unknown is an
// error. An unknown object type name, by contrast, is ignored.
void CImportRulesHandler::StartCommit(const TRuleSlots& slots) {
    uint16_t featureType = CCommitRule::KKeepFeatureType;
    if (!slots.featureTypeName.Empty()) {
        featureType = FeatureTypeFromName(slots.featureTypeName);
        if (featureType == FeatureType::Missing)
            ReportError(fmt::format("invalid feature type name {}", Printable(slots.featureTypeName)));
    }
    AddRule(std::make_unique<CCommitRule>(slots.layer, ObjectTypeFromName(slots.objectTypeName), featureType,
                                          slots.subType),
            slots);
}

// Tries the two tables, then the elements with code of their own. Returns false only for an
// unknown name, which StartElement turns into a warning; a known element with bad attributes
// throws instead.
bool CImportRulesHandler::StartRuleElement(const Text& name, const TRuleSlots& slots) {
    for (const auto& element : KValueElements) {
        if (!name.Equals(element.name))
            continue;
        if (slots.value.Empty())
            Fail();
        auto rule = std::make_unique<CFeatureInfoRule>(element.field, element.reading);
        // Compiled into the rule before AddRule takes ownership of it.
        CExpressionEvaluator(nullptr).Compile(slots.value, rule->Value());
        AddRule(std::move(rule), slots);
        return true;
    }
    for (const auto& element : KConstantElements) {
        if (name.Equals(element.name)) {
            AddRule(std::make_unique<CFeatureInfoConstantRule>(element.field, element.value), slots);
            return true;
        }
    }
    // Unlike 'group', which may stand without a condition, 'if' needs a 'test' or an 'else'.
    if (name.Equals("if")) {
        if (slots.test.Empty() && slots.elseCondition.Empty())
            Fail();
        auto rule = std::make_unique<CIfRule>();
        // Taken before the move; AddRule pushes this list so that the following elements become
        // children of the rule.
        RuleList* children = &rule->Children();
        AddRule(std::move(rule), slots, children);
    } else if (name.Equals("group")) {
        auto rule = std::make_unique<CGroupRule>();
        RuleList* children = &rule->Children();
        AddRule(std::move(rule), slots, children);
    } else if (name.Equals("commit")) {
        StartCommit(slots);
    } else if (name.Equals("break")) {
        AddRule(std::make_unique<CBreakRule>(), slots);
    } else if (name.Equals("exit")) {
        AddRule(std::make_unique<CExitRule>(), slots);
    } else if (name.Equals("set")) {
        if (slots.value.Empty())
            Fail();
        // "$", "name" and a missing name all reach the rule as an empty attribute name.
        const bool label = slots.name.Equals("$") || slots.name.Equals("name");
        auto rule = std::make_unique<CStringAttribRule>(label ? String() : slots.name);
        CExpressionEvaluator(nullptr).Compile(slots.value, rule->Value());
        AddRule(std::move(rule), slots);
    } else if (name.Equals("copy")) {
        // The name is required here, while the prefix may be empty.
        if (slots.name.Empty())
            Fail();
        AddRule(std::make_unique<CCopyRule>(slots.name, slots.prefix), slots);
    } else if (name.Equals("set_layer")) {
        AddRule(std::make_unique<CLayerRule>(slots.name), slots);
    } else if (name.Equals("set_point")) {
        AddRule(std::make_unique<CPointRule>(), slots);
    } else if (name.Equals("set_line")) {
        AddRule(std::make_unique<CLineRule>(), slots);
    } else if (name.Equals("set_polygon")) {
        AddRule(std::make_unique<CPolygonRule>(), slots);
    } else if (name.Equals("set_feature_type")) {
        const uint16_t type = FeatureTypeFromName(slots.name);
        // An empty and an unknown name both reject the document, unlike in 'commit', where an
        // empty name keeps the type.
        if (slots.name.Empty() || type == FeatureType::Missing)
            Fail();
        AddRule(std::make_unique<CFeatureInfoConstantRule>(Field::FeatureType, type), slots);
    } else if (name.Equals("set_osm_speed_limit")) {
        AddRule(std::make_unique<COsmSpeedLimitRule>(slots.name), slots);
    } else if (name.Equals("script")) {
        StartScript(slots);
    } else {
        // Only the element itself is skipped: its children are still read and join the list that
        // is open around it.
        return false;
    }
    return true;
}

void CImportRulesHandler::StartElement(const Text&, const Text& localName, const Text& qName,
                                       const Sax::MAttributes& attributes) {
    const Text name = qName.Empty() ? localName : qName;
    // Handled before the attributes are read, so attributes on the root cause no warnings.
    if (name.Equals(KRootName)) {
        StartRoot();
        return;
    }
    const TRuleSlots slots = ReadSlots(attributes);
    if (name.Equals("file_type"))
        StartFileType(slots);
    else if (name.Equals("file"))
        StartFile(slots);
    else if (name.Equals("dbf"))
        StartDbf(slots);
    else if (!StartRuleElement(name, slots))
        ReportWarning(fmt::format("unknown element <{}> in import rules", Printable(name)));
}

void CImportRulesHandler::EndElement(const Text&, const Text& localName, const Text& qName) {
    const Text name = qName.Empty() ? localName : qName;
    // Raised at the end of any element, so the next sibling of a rule without children may start.
    m_ruleMayStart = true;
    if (name.Equals(KRootName)) {
        // The children of 'if' and 'group' end here, and following rules go to the list outside.
        m_rootSeen = false;
    } else if (name.Equals("if") || name.Equals("group")) {
        if (!m_openLists.empty())
            m_openLists.pop_back();
    } else if (name.Equals("file") || name.Equals("file_type")) {
        if (!m_openLists.empty())
            m_openLists.pop_back();
        // Later rules outside a file or file_type then go to the implicit array.
        m_topArray = nullptr;
        if (name.Equals("file"))
            m_insideFile = false;
    } else if (name.Equals("script")) {
        // The closing brace is appended after all the character data, so it has to come before the
        // pointer is dropped.
        if (m_openScript)
            m_openScript->AppendText("}");
        // From here text is ignored again and another script may start.
        m_openScript = nullptr;
    }
}

} // namespace ZandrivelCore::ImportRules
