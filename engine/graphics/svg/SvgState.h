#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/stroke/StrokeParam.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/svg/GradientDef.h"
#include "graphics/svg/LengthParam.h"
#include "graphics/text/FontSpec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class MPath;
class MString;
class PaintServer;
struct TSvgFrame;

namespace Sax {
class MAttributes;
}

// The bytes of the temporary bitmaps open at once in one drawing. Each
// translucent element nested in another holds a bitmap of the full target
// size until it ends, so nesting alone could ask for gigabytes; together they
// are held to what one stored bitmap record may hold.
struct TTemporaryBitmapBudget {
    uint64_t bytesInUse = 0;
};

// The positioning of one text element, shared by the states of its children so
// that every piece of its text moves one position.
class CTextParam {
public:
    // The text position in user units.
    Point2<double> position;
    std::vector<double> x, y, dx, dy, rotate;
    // Read but not drawn.
    double textLength = 0;
    bool lengthAdjust = false;
    // Code units of the element's text placed so far: the lists are indexed
    // from the start of the element however the parser splits its text.
    size_t placedUnits = 0;
};

// The inherited drawing state of an SVG element. A state whose element has an
// opacity below 1 draws into a temporary context of its own, composited onto
// the saved context when the state ends.
class TSvgState {
public:
    // The state an outermost svg element starts from, drawing into the context.
    explicit TSvgState(GraphicsContext& context);
    TSvgState(const TSvgState&) = delete;
    TSvgState& operator=(const TSvgState&) = delete;
    // Composites a pending opacity, as the end of the element would.
    ~TSvgState();

    // The state of a child element: a copy with no temporary context, opacity 1,
    // the default font (fonts are not inherited) and no gradient servers.
    std::unique_ptr<TSvgState> ChildState() const;
    // Stores the element's centre and half sizes, then applies its presentation
    // attributes and style text, its font properties and its paints; an opacity
    // below 1 on a context with a bitmap opens a temporary context. Throws
    // Result::Corrupt for a malformed value and for a temporary bitmap beyond the budget.
    void ApplyAttributes(const Sax::MAttributes& attributes, double centreX, double centreY, double halfWidth,
                         double halfHeight);
    // Puts the mapping of the rectangle at (fromX, fromY) of the from-size onto
    // the one at (toX, toY) of the to-size before the current transform. Throws
    // Result::Corrupt for a from-size of zero width or height.
    void MapViewport(double toX, double toY, double toWidth, double toHeight, double fromX, double fromY,
                     double fromWidth, double fromHeight);
    // The paint of the first gradient of the frame with the id, built for this
    // state; opaque black when there is none.
    Paint GradientPaint(const MString& id);
    // Draws a shape in 1/64 user unit: filled and stroked, or only stroked when
    // the fill is invisible. Throws the code of a failing drawing call.
    void DrawShape(const MPath& shape);
    // Draws a piece of a text element's character data with the fill, placing
    // listed positions and rotations by their index in the whole element.
    void DrawText(const MString& text);
    // Draws the temporary context onto the saved one with the opacity and
    // closes it; nothing without a temporary context.
    void Composite();
    // The element transform followed by the current transform.
    AffineTransform Transform() const noexcept;
    // Takes over the other's temporary context and the opacity it composites with.
    void TakeTemporaryContext(TSvgState& other) noexcept;

    TSvgFrame* frame = nullptr;
    GraphicsContext* context;
    TLengthParam lengthParams;
    // The size of the rectangle the last viewport mapping mapped from.
    double viewportWidth = 0;
    double viewportHeight = 0;
    Paint fill = Paint{Color(Color::OpaqueBlack), nullptr};
    Paint stroke = Paint{Color(0), nullptr};
    StrokeParam strokeParam = StrokeParam{1.0, LineCap::Butt, LineJoin::Miter, 4.0, nullptr};
    // 0-255.
    int opacity = 255;
    AffineTransform elementTransform;
    AffineTransform currentTransform;
    FontSpec font;
    std::shared_ptr<CTextParam> textParam;
    Point2<double> centre;
    Point2<double> halfSize;
    // The servers made for this element's paints.
    std::vector<std::shared_ptr<PaintServer>> gradientServers;
    // Shared by the states of one drawing; null leaves temporary bitmaps unbounded.
    TTemporaryBitmapBudget* temporaryBudget = nullptr;

private:
    struct TPendingPaints;

    TSvgState(const TSvgState& parent, int);
    void ApplyProperty(const MString& name, const MString& value, TPendingPaints& pending);
    void OpenTemporaryContext();

    // Set while this state draws into its own temporary context.
    GraphicsContext* m_savedContext = nullptr;
    std::unique_ptr<GraphicsContext> m_temporaryContext;
    // What the temporary context takes of the budget.
    uint64_t m_temporaryBytes = 0;
};

// One svg viewport: its size in the user units of the content, its stack of
// states and the gradients defined in it.
struct TSvgFrame {
    TSvgFrame(double frameWidth, double frameHeight) noexcept : width(frameWidth), height(frameHeight) {}
    TSvgFrame(const TSvgFrame&) = delete;
    TSvgFrame& operator=(const TSvgFrame&) = delete;
    // Ends what is still open without throwing (the document was abandoned).
    ~TSvgFrame();

    // Ends the states from the top of the stack down, each compositing onto the
    // one below; throws the code of a failing composite.
    void End();

    double width;
    double height;
    std::vector<std::unique_ptr<TSvgState>> states;
    bool inText = false;
    std::vector<std::unique_ptr<GradientDef>> gradients;
    bool inGradient = false;
};

} // namespace ZandrivelCore
