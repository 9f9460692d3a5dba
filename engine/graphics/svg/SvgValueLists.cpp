/*
 * Reads the number lists, point lists and transform lists found in SVG attribute values. Points
 * and transforms are split by a Tokenizer that drops white space and returns punctuation as tokens
 * of their own, so the parsers check the grammar token by token. Results go straight into the
 * caller's object, and what was read before an error stays there, except for a number list, which
 * is added whole or not at all.
 */
#include "graphics/svg/SvgValueLists.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/Tokenizer.h"
#include "geometry/shapes/Path.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/paint/DashArray.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

constexpr char16_t KWhiteSpace[] = u" \t\r\n";
// No transform of the list takes more.
constexpr int KMaxTransformNumbers = 6;

bool IsToken(const Text& token, char16_t unit) noexcept { return token.Length() == 1 && token[0] == unit; }

// The token as a number; Result::Corrupt unless the whole token is one.
double WholeNumber(const Text& token) {
    size_t used = 0;
    const double value = token.ToDouble(&used);
    // For "12px" only 2 of the 4 units are used, so it is refused. An empty token needs its own
    // test, as 0 used units would equal its length.
    if (token.Empty() || used != token.Length())
        throw Result(Result::Corrupt);
    return value;
}

// For places where the text may not end; the callers' loops test More() themselves where it may.
Text Required(Tokenizer& tokens) {
    if (!tokens.More())
        throw Result(Result::Corrupt);
    return tokens.Next();
}

AffineTransform RotationAbout(double degrees, double x, double y) noexcept {
    const double angle = degrees * KRadiansPerDegree;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    // The last two terms keep (x, y) in place: 90 degrees about (10, 0) gives offsets of 10 and
    // -10, which take (10, 0) back to itself.
    return AffineTransform(cosine, sine, -sine, cosine, x - cosine * x + sine * y, y - sine * x - cosine * y);
}

AffineTransform NamedTransform(const Text& name, const double* v, int count, double centreX, double centreY) {
    // Name and count must both match, so only numbers that were read are used. translate(5) leaves
    // y alone, and scale(2) scales both axes.
    if (name == "matrix" && count == 6)
        return AffineTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    if (name == "translate" && (count == 1 || count == 2))
        return AffineTransform(1, 0, 0, 1, v[0], count == 2 ? v[1] : 0);
    if (name == "scale" && (count == 1 || count == 2))
        return AffineTransform(v[0], 0, 0, count == 2 ? v[1] : v[0], 0, 0);
    if (name == "rotate" && count == 1)
        return RotationAbout(v[0], centreX, centreY);
    if (name == "rotate" && count == 3)
        return RotationAbout(v[0], v[1], v[2]);
    if (name == "skewX" && count == 1)
        return AffineTransform(1, 0, std::tan(v[0] * KRadiansPerDegree), 1, 0, 0);
    if (name == "skewY" && count == 1)
        return AffineTransform(1, std::tan(v[0] * KRadiansPerDegree), 0, 1, 0, 0);
    throw Result(Result::Corrupt);
}

} // namespace

void ParseNumberList(const MString& text, std::vector<double>& list) {
    // The dash list has the same grammar; one reader serves both.
    const DashArray numbers(text);
    list.insert(list.end(), numbers.Lengths().begin(), numbers.Lengths().end());
}

void ParseSvgPoints(MWritableContour& contour, const MString& text) {
    Tokenizer tokens(text, KWhiteSpace, u",");
    while (tokens.More()) {
        const double x = WholeNumber(tokens.Next());
        Text token = Required(tokens);
        if (IsToken(token, u','))
            token = Required(tokens);
        const double y = WholeNumber(token);
        // The pair 1.5,2 becomes the point (96, 128).
        contour.AppendPoint(OutlinePoint(RoundHalfAway(x * 64), RoundHalfAway(y * 64)));
    }
}

void ParseSvgTransform(AffineTransform& transform, const MString& text, double centreX, double centreY) {
    Tokenizer tokens(text, KWhiteSpace, u"(),");
    while (tokens.More()) {
        const Text name = tokens.Next();
        if (!IsToken(Required(tokens), u'('))
            throw Result(Result::Corrupt);
        double numbers[KMaxTransformNumbers];
        int count = 0;
        for (;;) {
            Text token = Required(tokens);
            if (IsToken(token, u')'))
                break;
            if (IsToken(token, u','))
                token = Required(tokens);
            // Tested before the number is stored, so a seventh one cannot run past the array.
            if (count == KMaxTransformNumbers)
                throw Result(Result::Corrupt);
            numbers[count++] = WholeNumber(token);
        }
        // For "translate(10) scale(2)" the scale ends up in front, so x = 3 goes to 6 and then to
        // 16.
        transform.Prepend(NamedTransform(name, numbers, count, centreX, centreY));
    }
}

} // namespace ZandrivelCore
