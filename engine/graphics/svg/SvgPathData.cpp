/*
 * Reads the text of a path into contours of an outline, scaled and rounded to whole units. The
 * walker takes one command with its arguments per step and appends points to a current contour,
 * which goes to the outline when a moveto, a close or the end of the text finishes it. The current
 * point is kept unscaled as the base of relative coordinates, while contour points are scaled; the
 * two have to move together.
 */
#include "graphics/svg/SvgPathData.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/Tokenizer.h"
#include "geometry/shapes/Outline.h"

#include <cmath>
#include <cstdint>

namespace ZandrivelCore {

namespace {
// The largest result of ArgumentCount, which sizes the argument array in Execute.
constexpr int KMaxArguments = 7;

bool IsLetter(char16_t unit) noexcept { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

// Arguments per command letter (upper case); -1 for a letter that is no command.
int ArgumentCount(char16_t command) noexcept {
    switch (command) {
        case u'M':
        case u'L':
        case u'T':
            return 2;
        case u'H':
        case u'V':
            return 1;
        case u'C':
            return 6;
        case u'S':
        case u'Q':
            return 4;
        case u'A':
            return 7;
        case u'Z':
            return 0;
        default:
            return -1;
    }
}

// The walk over the tokens of one path text: command letters are tokens of
// their own, while one run token may pack several numbers (10-20, 0.5.5).
class TPathDataWalker {
public:
    // Blanks separate tokens and are dropped; commas and command letters come back as tokens.
    TPathDataWalker(Outline& outline, const MString& text, double scale)
        : m_outline(outline), m_tokens(text, u" \t\r\n", u",AaCcHhLlMmQqSsTtVvZz"), m_scale(scale) {}

    void Run() {
        // A run may hold more numbers than one command takes, so unread rest counts as work even
        // when the tokenizer is done.
        while (!m_rest.Empty() || m_tokens.More())
            Step();
        FinishContour();
    }

private:
    void Step() {
        Text token = m_rest;
        m_rest = Text();
        bool afterComma = false;
        if (token.Empty())
            token = m_tokens.Next();
        if (IsComma(token)) {
            // What follows a comma is read as numbers, a command letter included, which then fails.
            token = m_tokens.Next();
            afterComma = true;
        }
        const bool letter = !afterComma && token.Length() == 1 && IsLetter(token[0]);
        if (letter) {
            // Clearing bit 0x20 makes the letter upper case: m, 0x6D, becomes M, 0x4D. The case
            // itself survives in m_relative.
            m_command = char16_t(token[0] & 0xFFDF);
            m_relative = token[0] >= u'a';
        } else {
            // Not a command, so the token goes back as numbers and the last command runs again: "L
            // 1 2 3 4" draws two lines.
            m_rest = token;
        }
        // Numbers before the first command, or directly after a z, have no command to belong to.
        if (m_command == 0)
            throw Result(Result::Corrupt);
        const bool closing = letter && m_command == u'Z';
        if (closing)
            CloseContour();
        if (letter && (m_command == u'M' || closing)) {
            // The contour may have been moved away, so a fresh one replaces it before further
            // points arrive.
            FinishContour();
            m_contour = Contour();
        }
        // Execute relies on a first point. After a close it is the start of the closed contour,
        // where drawing may go on without a moveto; a moveto overwrites it.
        if (m_contour.PointCount() == 0)
            m_contour.Points().push_back(closing ? m_closedFirst : OutlinePoint(0, 0));
        Execute();
    }

    static bool IsComma(const Text& token) noexcept { return token.Length() == 1 && token[0] == u','; }

    void CloseContour() {
        const size_t count = m_contour.PointCount();
        m_closedFirst = count > 0 ? m_contour.Points().front() : OutlinePoint(0, 0);
        // A lone point makes no contour, but it is remembered above as the place to go on from.
        if (count < 2) {
            m_contour.Points().clear();
            m_contour.SetClosed(false);
            return;
        }
        m_contour.AppendUniquePoint(m_closedFirst);
        m_contour.SetClosed(true);
        // Back to user units, so that relative commands after a z start at the contour's first
        // point: at scale 64, (640, 320) gives (10, 5).
        m_current = Point2<double>(m_closedFirst.x / m_scale, m_closedFirst.y / m_scale);
    }

    void FinishContour() {
        // Drops the lone starting point that a moveto or a close leaves behind when nothing is
        // drawn from it.
        if (m_contour.PointCount() >= 2)
            m_outline.Contours().push_back(std::move(m_contour));
    }

    double NextNumber(bool first) {
        if (m_rest.Empty()) {
            if (!m_tokens.More())
                throw Result(Result::Corrupt);
            m_rest = m_tokens.Next();
            // One comma may stand between arguments, but not between a command letter and its
            // first number: "M,1 2" fails in the conversion below.
            if (!first && IsComma(m_rest)) {
                if (!m_tokens.More())
                    throw Result(Result::Corrupt);
                m_rest = m_tokens.Next();
            }
        }
        size_t used = 0;
        const double value = m_rest.ToDouble(&used);
        if (used == 0)
            throw Result(Result::Corrupt);
        // What the number did not use stays for the next call: "10-20" gives 10 and leaves "-20".
        m_rest = m_rest.Mid(used, m_rest.Length() - used);
        return value;
    }

    int32_t Scaled(double value) const noexcept { return RoundHalfAway(value * m_scale); }
    OutlinePoint At(double x, double y, int32_t type = OutlinePoint::OnCurve) const noexcept {
        return OutlinePoint(Scaled(x), Scaled(y), type);
    }
    OutlinePoint Last() const { return m_contour.Points().back(); }

    // The control point an S or T takes: the previous control point of its
    // kind reflected about the last point, or the last point itself.
    OutlinePoint Reflected(int32_t type) const {
        const std::vector<OutlinePoint>& points = m_contour.Points();
        const OutlinePoint last = points.back();
        // Without a control point of the same kind just before, the curve starts with its control
        // point on the last point.
        if (points.size() < 2 || points[points.size() - 2].type != type)
            return OutlinePoint(last.x, last.y, type);
        const OutlinePoint before = points[points.size() - 2];
        // With the last point at (640, 640) and the control point before it at (320, 640), the
        // result is (960, 640).
        return OutlinePoint(RoundHalfAway(2.0 * last.x - before.x), RoundHalfAway(2.0 * last.y - before.y), type);
    }

    void Execute() {
        const int count = ArgumentCount(m_command);
        if (count < 0)
            throw Result(Result::Corrupt);
        double v[KMaxArguments];
        for (int i = 0; i < count; ++i)
            v[i] = NextNumber(i == 0);
        if (m_relative) {
            // Radii, angle and flags of an arc are no coordinates, so only its end point is
            // shifted.
            if (m_command == u'A') {
                v[5] += m_current.x;
                v[6] += m_current.y;
            } else if (m_command == u'V') {
                v[0] += m_current.y;
            } else {
                // Coordinates come in x, y pairs, all relative to the point before the command,
                // control points included; an H has just the x.
                for (int i = 0; i < count; ++i)
                    v[i] += i % 2 == 0 ? m_current.x : m_current.y;
            }
        }
        std::vector<OutlinePoint>& points = m_contour.Points();
        switch (m_command) {
            case u'M':
                // Replaces the point that Step put in. Further number pairs after a moveto are
                // lines, relative ones if the letter was lower case.
                points.front() = At(v[0], v[1]);
                m_command = u'L';
                m_current = {v[0], v[1]};
                return;
            case u'L':
                m_contour.AppendUniquePoint(At(v[0], v[1]));
                m_current = {v[0], v[1]};
                return;
            case u'H':
                // The other coordinate comes from the last point, already rounded, so the line
                // stays exactly horizontal.
                m_contour.AppendUniquePoint(OutlinePoint(Scaled(v[0]), Last().y));
                m_current.x = v[0];
                return;
            case u'V':
                m_contour.AppendUniquePoint(OutlinePoint(Last().x, Scaled(v[0])));
                m_current.y = v[0];
                return;
            case u'C':
                points.push_back(At(v[0], v[1], OutlinePoint::CubicControl));
                points.push_back(At(v[2], v[3], OutlinePoint::CubicControl));
                points.push_back(At(v[4], v[5]));
                m_current = {v[4], v[5]};
                return;
            case u'S':
                points.push_back(Reflected(OutlinePoint::CubicControl));
                points.push_back(At(v[0], v[1], OutlinePoint::CubicControl));
                points.push_back(At(v[2], v[3]));
                m_current = {v[2], v[3]};
                return;
            case u'Q':
                points.push_back(At(v[0], v[1], OutlinePoint::QuadraticControl));
                points.push_back(At(v[2], v[3]));
                m_current = {v[2], v[3]};
                return;
            case u'T':
                points.push_back(Reflected(OutlinePoint::QuadraticControl));
                points.push_back(At(v[0], v[1]));
                m_current = {v[0], v[1]};
                return;
            case u'A':
                AppendArc(v);
                return;
            default: // Z: the contour was closed before the arguments
                // Forgets the command, so that numbers after a z are refused.
                m_command = 0;
                return;
        }
    }

    void AppendArc(const double* v) {
        // SVG takes the radii's magnitudes, unrounded: rounding them to whole
        // units made a radius below half a unit 0 (a straight line) and bent
        // every small arc to the wrong radius.
        const double radiusFactor = std::fabs(m_scale) / 64;
        m_contour.AppendSvgArc(Last(), std::fabs(v[0]) * radiusFactor, std::fabs(v[1]) * radiusFactor,
                               v[2] * KRadiansPerDegree, v[3] != 0, v[4] != 0, At(v[5], v[6]), false);
        m_current = {v[5], v[6]};
    }

    Outline& m_outline;
    Tokenizer m_tokens;
    const double m_scale;
    Text m_rest;
    char16_t m_command = 0;
    bool m_relative = false;
    Point2<double> m_current;
    Contour m_contour;
    OutlinePoint m_closedFirst;
};

} // namespace

void ParseSvgPathData(Outline& outline, const MString& text, double scale) {
    // A zero scale would collapse the path to a point and be a divisor when a contour closes.
    if (scale == 0)
        return;
    TPathDataWalker(outline, text, scale).Run();
}

} // namespace ZandrivelCore
