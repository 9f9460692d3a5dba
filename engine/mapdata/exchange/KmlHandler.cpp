#include "mapdata/exchange/KmlHandler.h"

#include "foundation/core/Result.h"
#include "foundation/xml/XmlReader.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/exchange/Kml.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

namespace ZandrivelCore {

namespace {

using namespace std::string_view_literals;

// A new placemark starts as a non-route of the unknown feature type.
constexpr uint32_t KPlacemarkFeatureInfo = 2048;
// The sub-type field of a non-route word: bits 21 to 31.
constexpr uint32_t KSubTypeShift = 21;
constexpr uint32_t KBelowSubType = (uint32_t(1) << KSubTypeShift) - 1;
constexpr char16_t KFirstNonBlank = 0x21;

constexpr std::u16string_view KElementNames[] = {
    u"kml",
    u"Document",
    u"Folder",
    u"Style",
    u"Placemark",
    u"styleUrl",
    u"name",
    u"description",
    u"ExtendedData",
    u"Data",
    u"value",
    u"Point",
    u"LineString",
    u"Polygon",
    u"outerBoundaryIs",
    u"innerBoundaryIs",
    u"LinearRing",
    u"coordinates",
};

bool IsDigit(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }

// A whole text of decimal digits, with a leading "-" when allowed, that fits
// 32 signed bits.
std::optional<int32_t> DecimalInt32(std::u16string_view text, bool signAllowed) noexcept {
    const bool negative = signAllowed && !text.empty() && text.front() == u'-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit))
        return std::nullopt;
    int64_t value = 0;
    for (const char16_t digit : text) {
        value = value * 10 + (digit - u'0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

// The sub-type a "Type" value gives: a decimal 32-bit integer, or "N-M" as the
// writer labels the later contours of a line, whose N is the sub-type.
std::optional<int32_t> SubTypeOf(std::u16string_view value) noexcept {
    if (const std::optional<int32_t> whole = DecimalInt32(value, true))
        return whole;
    const size_t dash = value.find(u'-', 1);
    if (dash == std::u16string_view::npos || !DecimalInt32(value.substr(dash + 1), false))
        return std::nullopt;
    return DecimalInt32(value.substr(0, dash), true);
}

bool FitsMapUnits(double value) noexcept { return value >= -2147483648.0 && value <= 2147483647.0; }

// One field of a tuple: up to the next "," or blank, and one "," after it.
Text NextField(const char16_t* units, size_t length, size_t& position) noexcept {
    const size_t start = position;
    while (position < length && units[position] != u',' && units[position] >= KFirstNonBlank)
        ++position;
    const Text field(units + start, position - start);
    if (position < length && units[position] == u',')
        ++position;
    return field;
}

} // namespace

CKmlHandler::CKmlHandler(CMemoryMapDataBase& target) noexcept : m_target(target) {}

CKmlHandler::~CKmlHandler() = default;

CKmlHandler::TElement CKmlHandler::ElementOf(const MString& name) noexcept {
    static_assert(std::size(KElementNames) == size_t(TElement::Other), "one name for each counted element");
    const auto* found = std::find(std::begin(KElementNames), std::end(KElementNames), name.View());
    return TElement(found - std::begin(KElementNames));
}

bool CKmlHandler::TextElementOpen() const noexcept {
    return IsOpen(TElement::StyleUrl) || IsOpen(TElement::Name) || IsOpen(TElement::Description) ||
           IsOpen(TElement::Value);
}

bool CKmlHandler::GeometryOpen() const noexcept {
    return IsOpen(TElement::Point) || IsOpen(TElement::LineString) || IsOpen(TElement::Polygon);
}

void CKmlHandler::OpenOnce(TElement element, bool parentOpen) {
    if (IsOpen(element) || !parentOpen)
        throw Result(Result::Corrupt);
    ++CountOf(element);
}

void CKmlHandler::Close(TElement element) noexcept {
    uint32_t& count = CountOf(element);
    if (count > 0)
        --count;
}

void CKmlHandler::Characters(const Text& text) { m_text.Append(text); }

void CKmlHandler::StartElement(const Text&, const Text&, const Text& qName, const Sax::MAttributes& attributes) {
    // Markup inside a text element is part of no structure the reader knows.
    if (TextElementOpen())
        return;
    const TElement element = ElementOf(qName);
    switch (element) {
        case TElement::Kml:
        case TElement::Style:
            OpenOnce(element);
            return;
        // Containers nest: GDAL's LIBKML driver writes a Document per layer
        // inside the root Document.
        case TElement::Document:
        case TElement::Folder:
            ++CountOf(element);
            return;
        case TElement::Placemark:
            OpenOnce(element);
            StartPlacemark();
            return;
        case TElement::StyleUrl:
        case TElement::Name:
        case TElement::Description:
        case TElement::Value:
            // Never nested: start tags inside a text element were passed over above.
            ++CountOf(element);
            m_text.Clear();
            return;
        case TElement::ExtendedData:
            OpenOnce(element, IsOpen(TElement::Placemark));
            return;
        case TElement::Data:
            OpenOnce(element, IsOpen(TElement::ExtendedData));
            StartData(attributes);
            return;
        case TElement::Point:
        case TElement::LineString:
        case TElement::Polygon:
            OpenOnce(element, IsOpen(TElement::Placemark));
            m_objectType = int32_t(element) - int32_t(TElement::Point);
            return;
        case TElement::OuterBoundaryIs:
            OpenOnce(element, IsOpen(TElement::Polygon) && !IsOpen(TElement::InnerBoundaryIs));
            return;
        case TElement::InnerBoundaryIs:
            OpenOnce(element, IsOpen(TElement::Polygon) && !IsOpen(TElement::OuterBoundaryIs));
            return;
        case TElement::LinearRing:
            OpenOnce(element, IsOpen(TElement::OuterBoundaryIs) || IsOpen(TElement::InnerBoundaryIs));
            return;
        case TElement::Coordinates:
            if (!IsOpen(element) && GeometryOpen())
                m_text.Clear();
            ++CountOf(element);
            return;
        case TElement::Other:
            return;
    }
}

void CKmlHandler::StartPlacemark() {
    m_objectType = -1;
    m_geometry.Clear();
    m_featureInfo = KPlacemarkFeatureInfo;
    m_label.Clear();
    m_attributes.Clear();
}

void CKmlHandler::StartData(const Sax::MAttributes& attributes) {
    m_dataName.Clear();
    // A Data element without a value must not take the value of the one before.
    m_dataValue.Clear();
    for (int i = 0; i < attributes.Count(); ++i)
        if (attributes.QName(i).View() == u"name"sv)
            m_dataName.Set(attributes.Value(i));
}

void CKmlHandler::EndElement(const Text&, const Text&, const Text& qName) {
    const TElement element = ElementOf(qName);
    // Inside a text element only its own end counts; start tags were not
    // counted there, so their ends are passed over too.
    if (TextElementOpen()) {
        const bool own = (element == TElement::StyleUrl || element == TElement::Name ||
                          element == TElement::Description || element == TElement::Value) &&
                         IsOpen(element);
        if (!own)
            return;
        Close(element);
        if (element == TElement::StyleUrl)
            EndStyleUrl();
        else if (element == TElement::Name)
            m_label.Set(m_text);
        else if (element == TElement::Description) {
            m_attributes.AppendChar(u'\0');
            m_attributes.Append(u"desc=");
            m_attributes.Append(m_text);
        } else
            m_dataValue.Set(m_text);
        return;
    }
    switch (element) {
        case TElement::Placemark:
            Close(element);
            EndPlacemark();
            return;
        case TElement::Data:
            Close(element);
            EndData();
            return;
        case TElement::Coordinates:
            Close(element);
            if (!IsOpen(element) && GeometryOpen())
                EndCoordinates();
            return;
        case TElement::Other:
            return;
        default:
            Close(element);
            return;
    }
}

void CKmlHandler::EndStyleUrl() {
    if (!IsOpen(TElement::Placemark))
        return;
    // The common pushpin style of other programs names the pushpin layer.
    constexpr std::u16string_view pushpinStyle = u"ylw-pushpin";
    const std::u16string_view text = m_text.View();
    if (text.size() >= pushpinStyle.size() && text.substr(text.size() - pushpinStyle.size()) == pushpinStyle)
        m_layerName.Set("pushpin");
    else if (text.size() > 1 && text.front() == u'#')
        m_layerName.Set(text.data() + 1, text.size() - 1);
    else
        m_layerName.Clear();
}

void CKmlHandler::EndPlacemark() {
    String attributes = m_label;
    attributes.Append(m_attributes);
    // A placemark without geometry has no object type: the data base refuses it.
    m_target.AddObject(MapObjectType(m_objectType), m_layerName, m_geometry, attributes,
                       FeatureInfo::FromWord(m_featureInfo));
}

void CKmlHandler::EndData() {
    if (IsOpen(TElement::Data) || m_dataName.Empty() || m_dataValue.Empty())
        return;
    if (m_dataName.View() == u"Type"sv) {
        if (const std::optional<int32_t> subType = SubTypeOf(m_dataValue.View())) {
            if (!FeatureInfo::FromWord(m_featureInfo).IsRoute())
                m_featureInfo = uint32_t(*subType) << KSubTypeShift | (m_featureInfo & KBelowSubType);
            return;
        }
    }
    m_attributes.AppendChar(u'\0');
    m_attributes.Append(m_dataName);
    m_attributes.AppendChar(u'=');
    m_attributes.Append(m_dataValue);
}

void CKmlHandler::EndCoordinates() {
    ZandrivelCore::Contour& contour = m_geometry.AppendContour();
    ReadTuples(contour);
    const bool outer = IsOpen(TElement::OuterBoundaryIs);
    if (!outer && !IsOpen(TElement::InnerBoundaryIs))
        return;
    contour.SetClosed(true);
    // Other programs give rings either way round; the data base keeps outer
    // rings anticlockwise and holes clockwise.
    const bool anticlockwise = contour.SignedArea() > 0;
    if (anticlockwise != outer)
        std::reverse(contour.Points().begin(), contour.Points().end());
}

void CKmlHandler::ReadTuples(ZandrivelCore::Contour& contour) const {
    const char16_t* units = m_text.Data();
    const size_t length = m_text.Length();
    size_t position = 0;
    for (;;) {
        while (position < length && units[position] < KFirstNonBlank)
            ++position;
        if (position == length)
            return;
        const Text longitudeText = NextField(units, length, position);
        const Text latitudeText = NextField(units, length, position);
        // An unreadable number counts as 0; a number that is no place on the
        // map is refused, as rounding would clamp it to the edge of the range.
        const double longitude = longitudeText.ToDouble();
        const double latitude = latitudeText.ToDouble();
        // Written so that NaN fails the tests too.
        if (!(longitude >= -180 && longitude <= 180) || !(latitude >= -90 && latitude <= 90))
            throw Result(Result::Corrupt);
        const Point2<double> mapUnits = m_target.DegreesToMapUnits({longitude, latitude});
        if (!FitsMapUnits(mapUnits.x) || !FitsMapUnits(mapUnits.y))
            throw Result(Result::Corrupt);
        // Every tuple is kept, repeats included: a ring's closing tuple stays.
        contour.Points().emplace_back(RoundHalfAway(mapUnits.x), RoundHalfAway(mapUnits.y));
        while (position < length && units[position] >= KFirstNonBlank)
            ++position;
    }
}

void ReadKml(CMemoryMapDataBase& dataBase, InputStream& stream) {
    CKmlHandler handler(dataBase);
    Sax::CXmlReader reader;
    reader.SetContentHandler(&handler);
    reader.Parse(stream);
}

} // namespace ZandrivelCore
