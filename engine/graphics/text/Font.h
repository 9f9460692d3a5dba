#pragma once

#include "graphics/text/FontSpec.h"
#include "graphics/text/Typeface.h"

#include <memory>

namespace ZandrivelCore {

class CEngine;
class MString;

// What styles, labels and icons hold to draw text: a font description bound to an
// engine, which finds the typeface on first use. Its typefaces are found and
// sized in place, so a font serves one thread at a time.
class Font {
public:
    // Sizes are held to this range.
    static constexpr double KMinSize = 1;
    static constexpr double KMaxSize = 10000;

    Font() = default;
    // Copies the font description; no typeface is found yet.
    Font(std::shared_ptr<CEngine> engine, const FontSpec& spec);

    // Sets the size of a font description (held to 1..10,000 and rounded to single
    // precision) and makes its glyph transform the identity.
    static void SetSize(FontSpec& spec, double size) noexcept;
    // The same for this font's description.
    void SetSize(double size) noexcept { SetSize(m_spec, size); }

    // The typeface's metrics at the font's size; zeros without engine or typeface.
    TypefaceMetrics Metrics();
    // The em size of Metrics; 0 without engine or typeface.
    int32_t MetricsFirstValue() { return Metrics().emSize; }
    // The glyph of the key's code point, from the key's typeface or a fallback; null when none has it.
    std::shared_ptr<CGlyph> GlyphFor(const GlyphKey& key);
    // True when every code unit that needs a glyph has one; throws Result::NullFont
    // without engine or typeface.
    bool CanRenderText(const MString& text);

    // The typeface, found on first use with this font's engine; null when none.
    const std::shared_ptr<CTypeface>& Typeface() { return TypefaceOn(m_engine.get()); }
    // The typeface, found on first use through the given engine.
    const std::shared_ptr<CTypeface>& TypefaceOn(CEngine* engine);

    const FontSpec& Spec() const noexcept { return m_spec; }
    FontSpec& Spec() noexcept { return m_spec; }
    const std::shared_ptr<CEngine>& Engine() const noexcept { return m_engine; }

private:
    std::shared_ptr<CEngine> m_engine;
    FontSpec m_spec;
    std::shared_ptr<CTypeface> m_typeface;
    std::shared_ptr<CTypeface> m_fallback;
};

} // namespace ZandrivelCore
