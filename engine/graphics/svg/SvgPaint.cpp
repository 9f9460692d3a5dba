/*
 * Turns a paint text into a Paint, looking up url references first among the given servers, then
 * in the state's frame, and reading what remains as a colour.
 */
#include "graphics/svg/SvgPaint.h"

#include "foundation/core/String.h"
#include "graphics/paint/PaintServer.h"
#include "graphics/svg/SvgState.h"

namespace ZandrivelCore {

namespace {

constexpr std::u16string_view KUrlStart = u"url(#";

// The id of a "url(#id)" text, or false.
bool UrlId(const MString& text, Text& id) noexcept {
    const std::u16string_view units = text.View();
    // At least one unit must stand between "url(#" and ")". For "url(#sky)", 9 units long, the id
    // starts at 5 and has 9 - 5 - 1 = 3 units.
    if (units.size() <= KUrlStart.size() + 1 || !units.starts_with(KUrlStart) || units.back() != u')')
        return false;
    id = Text(units.substr(KUrlStart.size(), units.size() - KUrlStart.size() - 1));
    return true;
}

} // namespace

Paint ParsePaint(const MString& text, const std::vector<std::shared_ptr<PaintServer>>* servers, TSvgState* state) {
    Text id;
    if (UrlId(text, id)) {
        if (servers) {
            for (const std::shared_ptr<PaintServer>& server : *servers) {
                // Empty entries in the list are skipped.
                if (server && server->Name() == id)
                    return Paint{Color(Color::OpaqueBlack), server};
            }
        }
        if (state)
            return state->GradientPaint(id);
    }
    return Paint{Color(text), nullptr};
}

} // namespace ZandrivelCore
