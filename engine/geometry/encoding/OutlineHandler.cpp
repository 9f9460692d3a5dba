/*
 * Writes shapes as XML with each point relative to the one before, and rebuilds them from parser
 * events. ReadXml attaches a handler to the reader and runs it: a contour's start tag appends an
 * empty contour, its text is gathered in m_text, and its end tag turns that text into points of
 * the last contour. The depth counters decide which tags and text are accepted.
 */
#include "geometry/encoding/OutlineHandler.h"

#include "foundation/core/CodePoint.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "foundation/xml/XmlReader.h"

#include <string>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

[[noreturn]] void Malformed() { throw ZandrivelCore::Result(ZandrivelCore::Result::Corrupt); }

// Digits after an optional minus sign, accumulated with 32-bit wrap-around;
// no digits read as 0.
int32_t ReadNumber(const char16_t*& p, const char16_t* end) {
    // Leaves p on the first unit that is not a digit, which the caller inspects for a comma.
    // Unsigned arithmetic makes overflow well defined: "4294967295" reads as -1.
    bool negative = false;
    if (p < end && *p == u'-') {
        negative = true;
        ++p;
    }
    uint32_t value = 0;
    while (p < end && *p >= u'0' && *p <= u'9')
        value = value * 10 + uint32_t(*p++ - u'0');
    return int32_t(negative ? 0u - value : value);
}

bool IsSpace(const char16_t*& p, const char16_t* end) {
    // Surrogates are never white space, so units can be tested one by one.
    if (p >= end || !CodePoint(*p).IsWhitespace())
        return false;
    // Consumes the unit it accepted, so calling this in a loop skips a whole run.
    ++p;
    return true;
}

} // namespace

void OutlineHandler::WriteXml(OutputStream& stream, const MPath& path) {
    std::string text = "<ZandrivelPath>";
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView contour = path.Contour(i);
        if (contour.PointCount() == 0)
            continue;
        text += fmt::format("<contour closed='{}'> ", contour.IsClosed() ? "yes" : "no");
        // Each contour starts again from (0, 0), so its first point is written as absolute. Points
        // (10, 20) and (13, 15) become "10,20 3,-5 ". The 64-bit base keeps the difference of two
        // distant 32-bit coordinates from overflowing.
        int64_t x = 0, y = 0;
        for (size_t j = 0; j < contour.PointCount(); ++j) {
            const OutlinePoint p = contour.At(j);
            if (p.type == OutlinePoint::OnCurve)
                text += fmt::format("{},{} ", p.x - x, p.y - y);
            else
                text += fmt::format("{},{},{} ", p.x - x, p.y - y, p.type);
            x = p.x;
            y = p.y;
        }
        text += "</contour>";
    }
    text += "</ZandrivelPath>";
    stream.Write(text.data(), text.size());
}

// A SAX parser may deliver one element's text in several calls, even splitting a number, so pieces
// are only joined here and parsed at the end tag.
void OutlineHandler::Characters(const Text& text) {
    // Text between contours would otherwise run into the next contour's first point.
    if (m_contourDepth > 0)
        m_text.Append(text);
}

void OutlineHandler::StartElement(const Text&, const Text&, const Text& qName, const Sax::MAttributes& attributes) {
    if (qName.Equals("ZandrivelPath")) {
        ++m_rootDepth;
        return;
    }
    if (!qName.Equals("contour"))
        return;
    // A contour needs exactly one open ZandrivelPath around it and may not be nested in another
    // contour.
    if (m_rootDepth != 1 || m_contourDepth != 0)
        Malformed();
    m_contourDepth = 1;
    Contour& contour = m_outline.AppendContour();
    m_hasContour = true;
    for (int i = 0; i < attributes.Count(); ++i) {
        if (!attributes.QName(i).Equals("closed"))
            continue;
        const Text value = attributes.Value(i);
        if (value.Equals("yes"))
            contour.SetClosed(true);
        else if (value.Equals("no"))
            contour.SetClosed(false);
    }
}

void OutlineHandler::EndElement(const Text&, const Text&, const Text& qName) {
    if (qName.Equals("ZandrivelPath")) {
        --m_rootDepth;
        return;
    }
    if (!qName.Equals("contour"))
        return;
    --m_contourDepth;
    if (m_hasContour) {
        ParsePoints();
        m_text.Clear();
    }
}

void OutlineHandler::ParsePoints() {
    ZandrivelCore::Contour& contour = m_outline.Contours().back();
    const char16_t* p = m_text.Data();
    const char16_t* const end = p + m_text.Length();
    uint32_t x = 0, y = 0;
    for (;;) {
        while (IsSpace(p, end)) {
        }
        if (p >= end)
            return;
        // A missing number reads as 0, so the comma is what tells a point from stray text: ",5" is
        // accepted as (0, 5), "abc" is refused.
        const int32_t dx = ReadNumber(p, end);
        if (p >= end || *p != u',')
            Malformed();
        ++p;
        const int32_t dy = ReadNumber(p, end);
        int32_t type = OutlinePoint::OnCurve;
        if (p < end && *p == u',') {
            ++p;
            // Without this check, text ending in a comma would have its type read as 0.
            if (p >= end)
                Malformed();
            type = ReadNumber(p, end);
            if (type != OutlinePoint::QuadraticControl && type != OutlinePoint::CubicControl)
                Malformed();
        }
        // Unsigned sums wrap, which restores differences too wide for 32 bits. Going from
        // 2147483647 to -2147483648 is written as -4294967295, read as 1, and adding 1 wraps to
        // -2147483648.
        x += uint32_t(dx);
        y += uint32_t(dy);
        contour.Points().emplace_back(int32_t(x), int32_t(y), type);
    }
}

Outline Outline::ReadXml(InputStream& stream) {
    OutlineHandler handler;
    Sax::CXmlReader reader;
    reader.SetContentHandler(&handler);
    reader.Parse(stream);
    return handler.TakeOutline();
}

} // namespace ZandrivelCore
