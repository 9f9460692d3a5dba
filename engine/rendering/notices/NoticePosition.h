#pragma once

#include <cstdint>
#include <string>

namespace ZandrivelCore {

// Where a notice's top left corner sits on the display; W and H are the
// display size and w and h the notice bitmap's, all in pixels.
enum class NoticeAnchor : int32_t {
    // (x inset, y inset).
    TopLeft = 0,
    // (W - x inset - w, y inset).
    TopRight = 1,
    // (x inset, H - y inset - h).
    BottomLeft = 2,
    // (W - x inset - w, H - y inset - h).
    BottomRight = 3,
    // ((W - w) / 2 + x inset, y inset).
    Top = 4,
    // (W - x inset - w, (H - h) / 2 + y inset).
    Right = 5,
    // (x inset, (H - h) / 2 + y inset).
    Left = 6,
    // ((W - w) / 2 + x inset, H - y inset - h).
    Bottom = 7,
    // ((W - w) / 2 + x inset, (H - h) / 2 + y inset).
    Centre = 8,
};

// Where a notice goes and how wide its legend is made. Lengths carry units
// of at most two characters ("pt", "pc", "cm", "mm", "in"; anything else
// counts as pixels). The insets are distances from the display edges, or for
// the centred directions offsets from the centre, so those default to 0.
struct NoticePosition {
    static constexpr const char* KDefaultUnit = "mm";
    static constexpr double KDefaultInset = 3;

    // Starts from the defaults (width 0 mm, insets 3 mm or 0 mm along a
    // centred direction); each value replaces its default only together with
    // a non-null, non-empty unit text, of which the first two characters are kept.
    explicit NoticePosition(NoticeAnchor anchor = NoticeAnchor::TopLeft, double width = 0,
                            const char* widthUnit = nullptr, double xInset = 0, const char* xInsetUnit = nullptr,
                            double yInset = 0, const char* yInsetUnit = nullptr);

    NoticeAnchor anchor = NoticeAnchor::TopLeft;
    double width = 0;
    std::string widthUnit;
    double xInset = 0;
    std::string xInsetUnit;
    double yInset = 0;
    std::string yInsetUnit;
};

} // namespace ZandrivelCore
