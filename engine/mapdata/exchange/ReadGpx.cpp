#include "mapdata/exchange/ReadGpx.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/Sax.h"
#include "foundation/xml/XmlDocument.h"
#include "geometry/projection/Projection.h"
#include "mapdata/exchange/GpxData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <rapidxml/rapidxml.hpp>

namespace ZandrivelCore {

namespace {

using XmlNode = rapidxml::xml_node<char>;

std::string_view NameOf(const XmlNode& node) noexcept { return {node.name(), node.name_size()}; }

bool IsElementNamed(const XmlNode& node, std::string_view name) noexcept {
    return node.type() == rapidxml::node_element && NameOf(node) == name;
}

// Calls the function for each child element of the name, in order.
template <typename TFunction>
void ForEachChild(const XmlNode& parent, std::string_view name, TFunction&& function) {
    for (const XmlNode* child = parent.first_node(); child; child = child->next_sibling()) {
        if (IsElementNamed(*child, name))
            function(*child);
    }
}

const XmlNode* FirstChild(const XmlNode& parent, std::string_view name) noexcept {
    for (const XmlNode* child = parent.first_node(); child; child = child->next_sibling()) {
        if (IsElementNamed(*child, name))
            return child;
    }
    return nullptr;
}

// The text of the first child element of the name (its character data and
// CDATA sections in order); empty when there is none.
String ChildText(const XmlNode& parent, std::string_view name) {
    String text;
    const XmlNode* element = FirstChild(parent, name);
    if (!element)
        return text;
    for (const XmlNode* child = element->first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_data && child->type() != rapidxml::node_cdata)
            continue;
        // rapidxml writes "&#0;" as a zero byte; in a label it would start the
        // attribute parts, so the name ends there.
        const std::string_view part(child->value(), child->value_size());
        const size_t zero = part.find('\0');
        text.Append(part.substr(0, zero));
        if (zero != std::string_view::npos)
            break;
    }
    return text;
}

std::optional<std::string_view> AttributeValue(const XmlNode& element, std::string_view name) noexcept {
    for (const rapidxml::xml_attribute<char>* attribute = element.first_attribute(); attribute;
         attribute = attribute->next_attribute()) {
        if (std::string_view(attribute->name(), attribute->name_size()) == name)
            return std::string_view(attribute->value(), attribute->value_size());
    }
    return std::nullopt;
}

bool IsSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// True when the decimal number of the text, which from_chars found beyond
// the range of a double, is too large rather than too small: the power of ten
// of its first significant digit is then positive.
bool MagnitudeIsLarge(std::string_view number) noexcept {
    size_t i = 0;
    int64_t power = 0;
    bool significant = false;
    for (; i < number.size() && IsDigit(number[i]); ++i) {
        significant = significant || number[i] != '0';
        if (significant)
            ++power;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && IsDigit(number[i]); ++i) {
            if (significant)
                break;
            if (number[i] != '0')
                significant = true;
            else
                --power;
        }
        while (i < number.size() && IsDigit(number[i]))
            ++i;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;
        int64_t exponent = 0;
        for (; i < number.size() && IsDigit(number[i]); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), int64_t(1) << 40);
        power += negative ? -exponent : exponent;
    }
    return power > 0;
}

// The number at the start of a value as the C library's decimal conversion
// reads it, but with a point as the decimal separator whatever the process
// locale: the viewer runs under Qt, which sets the locale, and a Swedish
// strtod reads "57.7" as 57. White space and a plus sign before the number
// are skipped, the number ends at the first character that does not belong to
// it, and a value without a number is 0. A number too large for a double is
// infinite, one too small 0.
double LeadingNumber(std::string_view value) noexcept {
    const char* p = value.data();
    const char* end = p + value.size();
    while (p != end && IsSpace(*p))
        ++p;
    if (p != end && *p == '+' && p + 1 != end && p[1] != '-' && p[1] != '+')
        ++p;
    const bool negative = p != end && *p == '-';
    double number = 0;
    const std::from_chars_result read = std::from_chars(p, end, number);
    if (read.ec == std::errc::result_out_of_range) {
        const std::string_view digits(negative ? p + 1 : p, size_t(read.ptr - (negative ? p + 1 : p)));
        const double magnitude = MagnitudeIsLarge(digits) ? HUGE_VAL : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (read.ec != std::errc())
        return 0;
    return number;
}

bool FitsMapUnits(double value) noexcept { return value >= -2147483648.0 && value <= 2147483647.0; }

// The position of a wpt, trkpt or rtept in map units. A number that is no
// place ("nan", "1e999", latitude 91) would reach the rounding, which clamps
// it to the edge of the range, and become a point where the file has none.
Point PositionOf(const XmlNode& element, const Projection& projection) {
    const std::optional<std::string_view> latitudeText = AttributeValue(element, "lat");
    const std::optional<std::string_view> longitudeText = AttributeValue(element, "lon");
    if (!latitudeText || !longitudeText)
        throw Result(Result::Corrupt);
    const double latitude = LeadingNumber(*latitudeText);
    const double longitude = LeadingNumber(*longitudeText);
    // Written so that NaN fails the tests too.
    if (!(latitude >= -90 && latitude <= 90) || !(longitude >= -180 && longitude <= 180))
        throw Result(Result::Corrupt);
    const Point2<double> mapUnits = projection.DegreesToMapUnits({longitude, latitude});
    if (!FitsMapUnits(mapUnits.x) || !FitsMapUnits(mapUnits.y))
        throw Result(Result::Corrupt);
    return {RoundHalfAway(mapUnits.x), RoundHalfAway(mapUnits.y)};
}

// A trk (points from each trkseg in turn) or rte; nothing when it has no point.
void AppendTrack(std::vector<GpxTrack>& tracks, const XmlNode& element, std::string_view segmentName,
                 std::string_view pointName, const Projection& projection) {
    GpxTrack track;
    track.name = ChildText(element, "name");
    const auto readPoints = [&](const XmlNode& parent) {
        ForEachChild(parent, pointName,
                     [&](const XmlNode& point) { track.points.push_back(PositionOf(point, projection)); });
    };
    if (segmentName.empty())
        readPoints(element);
    else
        ForEachChild(element, segmentName, readPoints);
    if (!track.points.empty())
        tracks.push_back(std::move(track));
}

} // namespace

void ReadGpxStream(GpxData& data, const Projection& projection, InputStream& stream, XmlErrorLocation& location) {
    data.Clear();
    stream.Seek(0);
    std::string text;
    const uint8_t* chunk = nullptr;
    size_t length = 0;
    for (stream.Read(chunk, length); length > 0; stream.Read(chunk, length))
        text.append(reinterpret_cast<const char*>(chunk), length);
    ReadGpx(data, projection, text, location);
}

void ReadGpx(GpxData& data, const Projection& projection, std::string_view text, XmlErrorLocation& location) {
    data.Clear();
    if (text.empty())
        throw Result(Result::InvalidArgument);
    XmlParseError error;
    std::optional<CXmlDocument> document;
    try {
        document.emplace(text, &error);
    } catch (const Result&) {
        location.lineNumber = -1;
        location.columnNumber = -1;
        location.byteIndex = int64_t(error.offset);
        throw;
    }
    const XmlNode* root = document->Tree().first_node();
    if (!root || !IsElementNamed(*root, "gpx"))
        throw Result(Result::Corrupt);
    ForEachChild(*root, "wpt", [&](const XmlNode& element) {
        GpxWaypoint waypoint;
        waypoint.position = PositionOf(element, projection);
        waypoint.name = ChildText(element, "name");
        data.waypoints.push_back(std::move(waypoint));
    });
    ForEachChild(*root, "trk",
                 [&](const XmlNode& element) { AppendTrack(data.tracks, element, "trkseg", "trkpt", projection); });
    ForEachChild(*root, "rte",
                 [&](const XmlNode& element) { AppendTrack(data.routes, element, {}, "rtept", projection); });
}

} // namespace ZandrivelCore
