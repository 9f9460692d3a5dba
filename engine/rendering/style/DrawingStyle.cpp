/*
 * Completes a drawing style whose fields are already set. Borders too thin to show are dropped,
 * bridge and tunnel lines take their unset values from the ordinary line, and the reach of what is
 * drawn is gathered into the extents. TDrawingStyle::Finish runs these steps in an order that
 * matters, since the bridge and tunnel inherit from the line after its own border is settled.
 */
#include "rendering/style/DrawingStyle.h"

#include "graphics/icons/Icon.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Weight by which a dropped border still tints its line.
constexpr int KDroppedBorderWeight = 85;

bool HasServer(const Paint& paint) noexcept { return paint.server != nullptr; }

// Takes the source paint where the target paints nothing of its own.
void InheritPaint(Paint& target, const Paint& source) {
    if (!HasServer(target) && target.color.Alpha() == 0)
        target = source;
}

} // namespace

void TLineStyle::FinishBorder() {
    // A border of 2 stays on a line of width 6 but is dropped at width 5.
    bool keep = width >= 2 && borderWidth >= 0.5 && width >= 3 * borderWidth;
    if (!keep) {
        // A paint server has no single colour to blend, so the tint needs plain colours on both
        // sides.
        if (borderWidth > 0 && !HasServer(fill) && !HasServer(border))
            fill.color.BlendWeighted(border.color, KDroppedBorderWeight);
        borderWidth = 0;
    }
    extent = Extent();
}

double TLineStyle::Extent() const {
    double reach = width / 2;
    for (const auto* icon : {&symbol, &startSymbol, &endSymbol}) {
        if (*icon)
            reach = std::max(reach, (*icon)->Radius());
    }
    // Each highlight adds its own reach to its offset on either side: distance -5 with a plain
    // line of width 2 reaches 6.
    for (const THighlightStyle* highlight = highlights.get(); highlight; highlight = highlight->next.get())
        reach = std::max(reach, std::abs(highlight->distance) + highlight->line.Extent());
    return reach;
}

void TLineStyle::InheritFrom(const TLineStyle& source) {
    InheritPaint(fill, source.fill);
    InheritPaint(border, source.border);
    if (width == 0)
        width = source.width;
    if (borderWidth == 0)
        borderWidth = source.borderWidth;
    // Flags and interval come along only with the symbol they describe; the flags start non-zero,
    // so they could not show being unset.
    if (!symbol) {
        symbol = source.symbol;
        symbolFlags = source.symbolFlags;
        symbolInterval = source.symbolInterval;
    }
    if (!startSymbol)
        startSymbol = source.startSymbol;
    if (!endSymbol)
        endSymbol = source.endSymbol;
    if (!dashArray)
        dashArray = source.dashArray;
    if (!highlights)
        highlights = source.highlights;
    if (extent == 0)
        extent = source.extent;
    if (truncationAtStart == 0)
        truncationAtStart = source.truncationAtStart;
    if (truncationAtEnd == 0)
        truncationAtEnd = source.truncationAtEnd;
}

// Run once per style: a second call would shift an AbovePath label and fade the tunnel again.
void TDrawingStyle::Finish() {
    if (label.position == LabelPosition::AbovePath)
        label.baselineOffset -= line.width / 2;
    line.FinishBorder();

    bridge.line.InheritFrom(line);
    if (bridge.borderWidth < 0.5) {
        bridge.borderWidth = 0;
        bridge.extent = 0;
    } else {
        bridge.extent = bridge.borderWidth / 2 + bridge.width / 2 + (bridge.endIcon ? bridge.endIcon->Radius() : 0);
    }
    bridge.line.FinishBorder();
    bridge.extent = std::max(bridge.extent, bridge.line.extent);

    tunnel.line.InheritFrom(line);
    // Fading comes before FinishBorder, so a dropped border tints the fill with already faded
    // colours.
    if (tunnel.fade != 0) {
        const Color white(0xFFFFFFFF);
        tunnel.line.fill.color.BlendWeighted(white, tunnel.fade);
        tunnel.line.border.color.BlendWeighted(white, tunnel.fade);
    }
    tunnel.line.FinishBorder();
    tunnel.extent = tunnel.line.extent;

    // An outward border offset reaches further than half the border.
    double polygonReach = std::abs(borderOffset) + borderWidth / 2;
    double iconReach = icon ? icon->Radius() : 0;
    extent = std::max({polygonReach, iconReach, line.extent, bridge.extent, tunnel.extent});
}

} // namespace ZandrivelCore
