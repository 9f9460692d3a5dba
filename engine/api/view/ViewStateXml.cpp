/*
 * Turns a view state into a single XML element and back. Writing formats the perspective element
 * first and nests it inside the root. Reading builds a document tree, checks the root's name, lets
 * the root's attributes overwrite a default state, and hands the first perspective child to a
 * reader of its own. Single numbers that cannot be read become 0, whereas a broken pair or a wrong
 * root throws Result::Corrupt. Nothing is kept between calls.
 */
#include "api/view/ViewStateXml.h"

#include "foundation/core/Result.h"
#include "foundation/xml/XmlDocument.h"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>
#include <rapidxml/rapidxml.hpp>

namespace ZandrivelCore {

namespace {

using XmlNode = rapidxml::xml_node<char>;

constexpr std::string_view KViewStateElement = "ZandrivelViewState";
constexpr std::string_view KPerspectiveElement = "ZandrivelPerspectiveParam";

// The spelling must match what the readers compare with: they take exactly "true" as true and
// other text, "True" and "1" included, as false.
const char* Bool(bool value) { return value ? "true" : "false"; }

// Takes the length from the node, so the name needs no terminating zero. The result points into
// the document's text and must not outlive it.
std::string_view NameOf(const XmlNode& node) { return {node.name(), node.name_size()}; }

// A null node gives false, so an empty document is refused just as a wrong root is. The type test
// keeps text and comment nodes out.
bool IsElementNamed(const XmlNode* node, std::string_view name) {
    return node && node->type() == rapidxml::node_element && NameOf(*node) == name;
}

// Needed because from_chars skips no white space itself; the fixed set keeps the result
// independent of the locale.
const char* SkipSpace(const char* p, const char* end) {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    return p;
}

// from_chars takes a minus sign but no plus sign; the settings reader of old took both.
const char* SkipPlus(const char* p, const char* end) {
    // A plus before a minus is left in place, so that "+-5" fails in from_chars instead of reading
    // as -5. A plus at the very end stays too and fails the same way.
    if (p != end && *p == '+' && p + 1 != end && p[1] != '-')
        return p + 1;
    return p;
}

// The number at the start of the text after white space, with a point as
// decimal separator whatever the locale; null when there is none.
const char* ReadNumber(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    const char* start = SkipPlus(SkipSpace(text.data(), end), end);
    double read = 0;
    const auto [next, error] = std::from_chars(start, end, read);
    // A value beyond the range of double, such as 1e999, is an error as well. The texts "inf" and
    // "nan" do parse, so a number that is not finite can reach the caller.
    if (error != std::errc())
        return nullptr;
    value = read;
    return next;
}

// The leading number, trailing characters ignored; 0 when there is none.
double LeadingNumber(std::string_view text) {
    double value = 0;
    return ReadNumber(text, value) ? value : 0;
}

// The leading decimal integer, trailing characters ignored; 0 when there is
// none or it does not fit 32 bits.
int32_t LeadingInteger(std::string_view text) {
    const char* end = text.data() + text.size();
    const char* start = SkipPlus(SkipSpace(text.data(), end), end);
    int32_t value = 0;
    // " +640px" gives 640 and "12.7" gives 12, while 3000000000 is out of range and gives 0.
    if (std::from_chars(start, end, value).ec != std::errc())
        return 0;
    return value;
}

// Two numbers separated by a comma; Result::Corrupt unless both are there.
void ReadPair(std::string_view text, double& first, double& second) {
    double a = 0, b = 0;
    const char* next = ReadNumber(text, a);
    const char* end = text.data() + text.size();
    // The comma must follow the first number directly, but white space may precede the second:
    // "8.5, 47" reads as 8.5 and 47, "8.5 ,47" is refused. Whatever follows the second number is
    // ignored.
    if (!next || next == end || *next != ',' || !ReadNumber(std::string_view(next + 1, size_t(end - next - 1)), b))
        throw Result(Result::Corrupt);
    // Stored only once both have been read, so a throw leaves the caller's two fields as they
    // were.
    first = a;
    second = b;
}

// Each attribute sets its field in document order, so that a repeated one
// keeps its last value; other names are ignored.
template <typename Handler>
void ForEachAttribute(const XmlNode& element, Handler&& handler) {
    for (const rapidxml::xml_attribute<char>* attribute = element.first_attribute(); attribute;
         attribute = attribute->next_attribute()) {
        handler(std::string_view(attribute->name(), attribute->name_size()),
                std::string_view(attribute->value(), attribute->value_size()));
    }
}

// Reads one perspective element into the settings; missing attributes keep
// what the settings held. Result::Corrupt for another element.
void ReadPerspectiveParamXml(const XmlNode* element, PerspectiveParam& param) {
    if (!IsElementNamed(element, KPerspectiveElement))
        throw Result(Result::Corrupt);
    // An attribute that is present but unreadable does not count as missing:
    // declination_degrees='x' sets 0, not the default 30.
    ForEachAttribute(*element, [&](std::string_view name, std::string_view value) {
        if (name == "position_degrees")
            ReadPair(value, param.longitude, param.latitude);
        else if (name == "auto_position")
            param.autoPosition = value == "true";
        else if (name == "height_in_meters")
            param.height = LeadingNumber(value);
        else if (name == "azimuth_degrees")
            param.azimuth = LeadingNumber(value);
        else if (name == "auto_azimuth")
            param.autoAzimuth = value == "true";
        else if (name == "declination_degrees")
            param.declination = LeadingNumber(value);
        else if (name == "rotation_degrees")
            param.rotation = LeadingNumber(value);
        else if (name == "field_of_view_degrees")
            param.fieldOfView = LeadingNumber(value);
    });
}

// Fills the state in place, so a throw from a bad pair leaves it partly set. ParseViewStateXml
// passes a local state, which is dropped in that case.
void ReadViewStateElement(const XmlNode& root, ViewState& state) {
    ForEachAttribute(root, [&](std::string_view name, std::string_view value) {
        if (name == "width_in_pixels")
            state.widthPixels = LeadingInteger(value);
        else if (name == "height_in_pixels")
            state.heightPixels = LeadingInteger(value);
        else if (name == "view_center_degrees")
            ReadPair(value, state.centreLongitude, state.centreLatitude);
        else if (name == "scale_denominator")
            state.scaleDenominator = LeadingNumber(value);
        else if (name == "rotation_degrees")
            state.rotationDegrees = LeadingNumber(value);
        else if (name == "perspective")
            state.perspective = value == "true";
    });
    // Other children are passed over and only the first perspective element counts. Without one
    // the perspective settings stay as they were.
    for (const XmlNode* child = root.first_node(); child; child = child->next_sibling()) {
        if (IsElementNamed(child, KPerspectiveElement)) {
            ReadPerspectiveParamXml(child, state.perspectiveParam);
            return;
        }
    }
}

} // namespace

std::string WriteViewStateXml(const ViewState& state) {
    const PerspectiveParam& param = state.perspectiveParam;
    // The attribute names here and below must match those the readers compare with: a name changed
    // on one side only is ignored when read, without an error.
    const std::string perspective =
        fmt::format("<ZandrivelPerspectiveParam position_degrees='{:.17g},{:.17g}' auto_position='{}'"
                    " height_in_meters='{:.17g}' azimuth_degrees='{:.17g}' auto_azimuth='{}'"
                    " declination_degrees='{:.17g}' rotation_degrees='{:.17g}' field_of_view_degrees='{:.17g}'/>",
                    param.longitude, param.latitude, Bool(param.autoPosition), param.height, param.azimuth,
                    Bool(param.autoAzimuth), param.declination, param.rotation, param.fieldOfView);
    return fmt::format("<ZandrivelViewState width_in_pixels='{}' height_in_pixels='{}'"
                       " view_center_degrees='{:.17g},{:.17g}' scale_denominator='{:.17g}' rotation_degrees='{:.17g}'"
                       " perspective='{}'>{}</ZandrivelViewState>",
                       state.widthPixels, state.heightPixels, state.centreLongitude, state.centreLatitude,
                       state.scaleDenominator, state.rotationDegrees, Bool(state.perspective), perspective);
}

ViewState ParseViewStateXml(std::string_view text) {
    // Must live until the state is filled, since names and values are read as views into its text.
    // The state holds only numbers and flags and can outlive it.
    const CXmlDocument document(text);
    const XmlNode* root = document.Tree().first_node();
    if (!IsElementNamed(root, KViewStateElement))
        throw Result(Result::Corrupt);
    ViewState state;
    ReadViewStateElement(*root, state);
    return state;
}

} // namespace ZandrivelCore
