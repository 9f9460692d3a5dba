/*
 * Empties an address and writes it as text in two forms, one with a label for each part and one a
 * short line without labels. Both go through AppendItem, which carries one running count from part
 * to part so that separators fall only between items.
 */
#include "mapdata/addresses/Address.h"

#include "foundation/text/TextConversion.h"

#include <climits>
#include <cmath>
#include <string>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// Neither text form limits the number of items.
constexpr int KNoLimit = INT_MAX;

void AppendItem(String& text, const char* label, const MString& item, int& count) {
    AppendCommaSeparated(text, String(label), item, count, KNoLimit);
}

} // namespace

void Address::Clear() {
    for (String* part : {&building, &feature, &street, &subLocality, &locality, &island, &subAdminArea, &adminArea,
                         &country, &postCode})
        part->Clear();
}

String Address::ToString() const {
    String text;
    int count = 0;
    AppendItem(text, "building", building, count);
    AppendItem(text, "feature", feature, count);
    AppendItem(text, "street", street, count);
    AppendItem(text, "sub-locality", subLocality, count);
    AppendItem(text, "locality", locality, count);
    AppendItem(text, "island", island, count);
    AppendItem(text, "sub-admin-area", subAdminArea, count);
    AppendItem(text, "admin-area", adminArea, count);
    AppendItem(text, "country", country, count);
    AppendItem(text, "postcode", postCode, count);
    return text;
}

String Address::ToStringWithPosition(bool full, const Point2<double>* positionDegrees) const {
    String text;
    int count = 0;
    if (positionDegrees) {
        // Zero counts as east and north.
        const double x = positionDegrees->x;
        const double y = positionDegrees->y;
        // The sign becomes a letter and the number is written without it: x -0.1276 and y 51.5072
        // give (0.127600W,51.507200N).
        text.Set(fmt::format("({:.6f}{},{:.6f}{})", std::fabs(x), x < 0 ? "W" : "E", std::fabs(y), y < 0 ? "S" : "N"));
        // The position was written without AppendItem, so it is counted here; with a count of 0
        // the next part would pass for the first item.
        count = 1;
    }
    // The feature stands in only when there is no building, so the line shows one of the two, not
    // both.
    AppendItem(text, "", building.Empty() ? feature : building, count);
    AppendItem(text, "", street, count);
    AppendItem(text, "", locality.Empty() ? subLocality : locality, count);
    if (full) {
        AppendItem(text, "", adminArea, count);
        AppendItem(text, "", country, count);
    }
    AppendItem(text, "", postCode, count);
    return text;
}

} // namespace ZandrivelCore
