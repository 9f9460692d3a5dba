#pragma once

#include "api/framework/FrameworkObserver.h"
#include "api/legend/LegendLine.h"
#include "api/legend/TurnAbbreviation.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/paint/Color.h"
#include "graphics/text/FontSpec.h"
#include "rendering/notices/NoticeLegend.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class CMap;
class Framework;
class GraphicsContext;
class Route;
struct THeightProfilePoint;
class ThreadSafeNavigationState;

// A panel of a title, style samples, scale text and bar, height profile and
// turn instruction, drawn into a bitmap with a private framework of its own so
// that the main map's data and view stay untouched. It hears the main
// framework's route, turns and navigation state as an observer. Drawn as a
// notice it reads the map the notice is drawn over, which may be a copy of the
// main map on another thread; drawn through CreateBitmap it reads the main map.
class Legend final : public MFrameworkObserver, public MNoticeLegend {
public:
    // Style flags of the default content.
    static constexpr int32_t KTitleFlag = 1;
    static constexpr int32_t KScaleTextFlag = 2;
    static constexpr int32_t KSamplesFlag = 4;
    static constexpr int32_t KScaleBarFlag = 8;
    static constexpr int32_t KHeightProfileFlag = 0x10;
    static constexpr int32_t KTurnInstructionFlag = 0x20;
    static constexpr int32_t KBareFlag = 0x40;

    // A legend for the main framework with the default content of the style
    // flags (none for 0), or null with the code of the failed construction.
    static std::unique_ptr<Legend> Create(const Framework& main, int32_t styleFlags, uint32_t& code);
    // Throws the code of a private framework that cannot be made.
    Legend(const Framework& main, int32_t styleFlags);
    ~Legend() override;
    Legend(const Legend&) = delete;
    Legend& operator=(const Legend&) = delete;

    // Removes every line and clears the has-scale flag.
    void Clear();
    // Appends a line with a sample object of the type (0 point, 1 line, 2 polygon) and its label.
    void AddMapObjectLine(int32_t objectType, const MString& layer, uint32_t featureInfo, const MString& attributes,
                          const MString& label);
    // Appends a line of text; "{scale}" in it shows the scale.
    void AddTextLine(const MString& text);
    // Appends a line showing the current turn instruction.
    void AddTurnLine(TurnAbbreviation abbreviation);

    // The background of the panel, applied at the next drawing.
    void SetBackgroundColor(Color color);
    // The frame, applied at the next drawing; negative lengths count as 0.
    void SetBorder(Color color, double width, double cornerRadius, std::string_view unit);
    // The colour of scale bars and height profiles, applied at the next drawing.
    void SetSampleColor(Color color);
    // The text colour of lines added afterwards.
    void SetTextColor(Color color);
    // The font size of lines added afterwards, kept between the larger of 10
    // pixels and 4 pt and 72 pt.
    void SetFontSize(double size, std::string_view unit);
    // The margin around the content and between label and sample; negative counts as 0.
    void SetMarginWidth(double width, std::string_view unit);
    // The least height of lines added afterwards; negative counts as 0.
    void SetMinLineHeight(double height, std::string_view unit);
    // The rotation of polygon samples in degrees.
    void SetSampleRotation(double degrees);
    // Replaces the private framework's first style sheet by the text.
    uint32_t SetStyleSheetText(const std::string& text);

    // Whole pixels at the legend's resolution for a value in "pt", "pc", "cm",
    // "mm" or "in"; any other unit means pixels. Halves round away from zero.
    int32_t ToPixels(double value, std::string_view unit) const override;
    bool HasScale() const override { return m_hasScale; }
    bool HasTurnLines() const noexcept { return m_hasTurnLines; }
    bool HasHeightProfile() const noexcept { return m_hasHeightProfile; }
    std::shared_ptr<ThreadSafeNavigationState> NavigationState() const override;
    void SetNavigationState(std::shared_ptr<ThreadSafeNavigationState> state) override;
    int32_t NavigationChangeCount() const override;

    // The bitmap of the legend for the width, the display position (pixels)
    // and the scale (0 for the main map's); an empty bitmap with the code when
    // drawing fails.
    Bitmap CreateBitmap(double width, std::string_view widthUnit, const Point& position, double scaleDenominator,
                        Result& result);
    Bitmap CreateNoticeBitmap(CMap& map, double width, std::string_view widthUnit, const Point& position,
                              Result& result) override;
    // As CreateBitmap, throwing on failure.
    Bitmap Draw(double width, std::string_view widthUnit, const Point& position, double scaleDenominator);

    const std::vector<LegendLine>& Lines() const noexcept { return m_lines; }
    const Framework& PrivateFramework() const noexcept { return *m_framework; }
    const FontSpec& Font() const noexcept { return m_font; }
    Color BackgroundColor() const noexcept { return m_backgroundColor; }
    Color BorderColor() const noexcept { return m_borderColor; }

    // MFrameworkObserver: what the navigator reports, kept for drawing.
    void OnRoute(const std::shared_ptr<const Route>& route) override;
    void OnTurn(const NavigatorTurn& first, const NavigatorTurn* second, const NavigatorTurn* continuation,
                double distance, double time) override;
    void OnNavigationState(ZandrivelCore::NavigationState state) override;

private:
    // Draw over the map: its scale (unless one is given), blend style, route
    // colour, distances and heights. Throws on failure.
    Bitmap DrawOver(CMap& map, double width, std::string_view widthUnit, const Point& position,
                    double scaleDenominator);
    void DefaultContent(int32_t styleFlags, const MString& dataSetName);
    // The size in pixels for a size in the unit, kept to the limits of SetFontSize.
    double LimitedFontSize(double size, std::string_view unit) const;
    LegendLine NewLine(int32_t height) const;
    int32_t FontHeightPixels() const;
    // The line's text colour with the drawing's text blend.
    Color LineTextColor(const LegendLine& line) const;
    // The colour of scale bars and profiles with the drawing's text blend, for the panel's background.
    Color SampleDrawColor(Color background) const;
    // The scale bar in the line whose top is at y, for a legend w pixels wide
    // shown at the display position.
    void DrawScaleBar(GraphicsContext& context, const LegendLine& line, int32_t lineHeight, int32_t y, int32_t w,
                      const Point& position, const CMap& map);
    // The route's height profile with the traveller's position in the line whose top is at y.
    void DrawHeightProfile(GraphicsContext& context, const LegendLine& line, int32_t lineHeight, int32_t y, int32_t w,
                           const Route* route, ZandrivelCore::NavigationState state, double remaining, CMap& map);

    std::unique_ptr<Framework> m_framework;
    std::weak_ptr<CMap> m_mainMap;
    std::vector<LegendLine> m_lines;
    std::shared_ptr<ThreadSafeNavigationState> m_navigationState;
    Color m_backgroundColor = 0xFFFFFFFF;
    Color m_borderColor = 0xFFAAAAAA;
    int32_t m_borderWidth = 0;
    int32_t m_cornerRadius = 0;
    int32_t m_margin = 0;
    int32_t m_minLineHeight = 0;
    FontSpec m_font;
    Color m_textColor = 0xFFAAAAAA;
    Color m_sampleColor = 0xFF555555;
    Color m_routeColor = 0xFF555555;
    int32_t m_alignment = 3;
    double m_sampleRotation = 0;
    double m_pixelsPerMetre = 0;
    double m_pixelsPerPoint = 0;
    double m_dotsPerInch = 0;
    bool m_hasScale = false;
    bool m_hasTurnLines = false;
    bool m_hasHeightProfile = false;
    std::vector<THeightProfilePoint> m_heightProfile;
    int32_t m_routeCountSeen = 0;
    // The third colour of the "[legend]" blend entry of the drawing under way.
    Color m_textBlend;
    // The panel's background as blended for the drawing under way.
    Color m_drawBackground;
    bool m_hasTextBlend = false;
};

} // namespace ZandrivelCore
