#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

class FlatPath;
class Font;
class GraphicsContext;
class MString;
struct TypefaceMetrics;

// Flags of a text run.
enum TextRunFlags : uint32_t {
    // Walk the path from its end to its start.
    TextRunReverse = 1,
    // Spread the text along the path, up to the fit factor.
    TextRunFit = 2,
};

// What DrawTextRun returns, besides Result::Success, the failing code of a glyph drawing and
// TextRunNoGlyph, for text along a path.
constexpr uint32_t TextRunTurnTooTight = 3;
constexpr uint32_t TextRunPathTooShort = 4;
// A code unit that needs a glyph has none in any typeface.
constexpr uint32_t TextRunNoGlyph = 5;

// How one run of text is laid out.
struct TextRunParam {
    // The run stops before the glyph that would make it wider (pixels).
    int32_t maxAdvance = INT_MAX;
    // Along-path text when set.
    FlatPath* path = nullptr;
    // Distance along the path where the text starts (pixels; negative is 0).
    double startOffset = 0;
    // The largest sine of a turn that a glyph may sit across.
    double maxTurnSine = 0.5;
    // Vertical alignment code, 0 to 8 (BaselineOffset).
    int32_t baseline = 0;
    // Added to the alignment shift; positive moves the text down (pixels).
    double baselineOffset = 0;
    // Added to every advance but the last (pixels).
    double letterSpacing = 0;
    // Added to the advance of a space besides the letter spacing (pixels).
    double wordSpacing = 0;
    // Fitting may spread the text to this multiple of its natural width.
    double fitFactor = 1;
    // The style-run table that U+F000 + k switches to.
    size_t fontCount = 0;
    Font* fonts = nullptr;
    uint32_t flags = 0;
};

// What a run reports.
struct TextRunResult {
    // Straight text: from the start to the pen after the last glyph; path text:
    // the point on the path where the run ends, plus the baseline shift.
    Point2<double> end;
    // The sum of the advances along the baseline.
    double width = 0;
    // Union of the rectangles of the glyphs drawn.
    Rect bounds;
    // Glyphs drawn plus style switches taken.
    int64_t count = 0;
};

// The vertical shift (pixels, down positive) of a baseline code for the metrics.
double BaselineOffset(const TypefaceMetrics& metrics, int32_t baseline) noexcept;

// Draws (or with a null context measures) the text, already in display order,
// from the start position or along the parameter's path. Returns Result::Success (also when
// stopped at the max advance), TextRunNoGlyph, TextRunTurnTooTight,
// TextRunPathTooShort or a glyph's drawing code; throws Result::NullFont for a font
// without engine or typeface.
uint32_t DrawTextRun(Font& font, GraphicsContext* context, const MString& text, const Point2<double>& start,
                     const TextRunParam& param, TextRunResult& result);

} // namespace ZandrivelCore
