/*
 * Ties a font specification to an engine and finds typefaces, metrics and glyphs for it. The
 * typeface is looked up on first use and then kept, as is a fallback for characters it lacks.
 * CanRenderText relies on GlyphFor, which goes through both.
 */
#include "graphics/text/Font.h"

#include "foundation/core/CodePoint.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/context/Engine.h"

#include <algorithm>

namespace ZandrivelCore {

Font::Font(std::shared_ptr<CEngine> engine, const FontSpec& spec) : m_engine(std::move(engine)), m_spec(spec) {}

void Font::SetSize(FontSpec& spec, double size) noexcept {
    // NaN falls to the smallest size.
    const double held = size >= KMinSize ? std::min(size, KMaxSize) : KMinSize;
    // Passing through float leaves a size that a float holds exactly.
    spec.size = double(float(held));
    spec.transform.SetIdentity();
}

const std::shared_ptr<CTypeface>& Font::TypefaceOn(CEngine* engine) {
    if (!m_typeface && engine)
        m_typeface = engine->FindTypeface(m_spec, 0);
    return m_typeface;
}

TypefaceMetrics Font::Metrics() {
    if (!m_engine || !Typeface())
        return TypefaceMetrics();
    CEngine::TDrawingScope drawing(*m_engine);
    // Set before each reading, because the typeface is shared and may have been left at another
    // size.
    m_typeface->SetSizeAndTransform(m_spec.size, m_spec.transform);
    return m_typeface->Metrics();
}

std::shared_ptr<CGlyph> Font::GlyphFor(const GlyphKey& key) {
    if (!m_engine)
        return nullptr;
    CEngine::TDrawingScope drawing(*m_engine);
    if (auto glyph = m_engine->CachedGlyph(key))
        return glyph;
    const uint32_t script = ScriptOfCodePoint(key.codePoint);
    FontSpec wanted;
    if (const auto& own = Typeface()) {
        wanted.style = own->Spec().style;
        wanted.name = own->Spec().name;
    }
    wanted.scripts = script;
    // The kept fallback is replaced only when it does not cover the script of this character.
    if (!m_fallback || !(m_fallback->Spec().scripts & script))
        m_fallback = m_engine->FindTypeface(wanted, 0);
    if (m_fallback) {
        if (auto glyph = m_engine->CachedGlyph(GlyphKey{key.codePoint, m_fallback}))
            return glyph;
    }
    // The last resort searches by the character itself; its typeface is not kept as the fallback.
    return m_engine->CachedGlyph(GlyphKey{key.codePoint, m_engine->FindTypeface(wanted, key.codePoint)});
}

bool Font::CanRenderText(const MString& text) {
    if (!m_engine || !Typeface())
        throw Result(Result::NullFont);
    for (const char16_t unit : text) {
        if (unit < 0x20 || (unit >= 0x200B && unit <= 0x200F) || (unit >= 0xF000 && unit <= 0xF800))
            continue;
        if (GlyphFor(GlyphKey{unit, m_typeface}))
            continue;
        // A missing glyph is forgiven for control, format and unassigned characters; the first
        // other one without a glyph decides the answer.
        if (!(CodePoint(unit).Category() & (CodePoint::Cc | CodePoint::Cf | CodePoint::Cn)))
            return false;
    }
    return true;
}

} // namespace ZandrivelCore
