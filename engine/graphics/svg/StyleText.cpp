/*
 * Reads style text of the form "name:value;name:value" into font and box settings. SplitStyleText
 * cuts the text into a flat list of alternating names and values and refuses bad punctuation,
 * while the readers ignore names they do not know. Font settings pass through a TFontProperties
 * object, which writes most of them straight into the font but holds back size and stretch until
 * Finish. Finish therefore has to be called once, after the last property.
 */
#include "graphics/svg/StyleText.h"

#include "foundation/core/Result.h"
#include "foundation/text/Tokenizer.h"
#include "foundation/xml/Sax.h"
#include "graphics/svg/LengthParam.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontSpec.h"

#include <cstdint>

namespace ZandrivelCore {

namespace {

// Family keywords that no loaded typeface tells apart; kept so that style
// sheets can ask for them.
constexpr uint32_t KFontStyleCursive = FontStyleFourth;
constexpr uint32_t KFontStyleFantasy = 16;
constexpr uint32_t KFontStyleMonospace = 32;

// The width classes of font-stretch; "normal" and anything unknown is 6.
constexpr double KNormalStretch = 6;

// Tells a separator token from ordinary text; SplitStyleText uses it to notice a missing name or
// value.
bool IsSeparator(const Text& token) noexcept { return token.Length() == 1 && (token[0] == u':' || token[0] == u';'); }

// The caller divides the class by the normal 6 to get a horizontal scale: "condensed" gives 4 / 6,
// about 0.67, and "ultra-expanded" 12 / 6 = 2.
double StretchClass(const MString& value) noexcept {
    static constexpr struct {
        const char* name;
        double widthClass;
    } KClasses[] = {
        {"ultra-condensed", 2}, {"extra-condensed", 3}, {"condensed", 4},       {"semi-condensed", 5},
        {"semi-expanded", 7},   {"expanded", 8},        {"extra-expanded", 10}, {"ultra-expanded", 12},
    };
    for (const auto& entry : KClasses) {
        if (value == entry.name)
            return entry.widthClass;
    }
    return KNormalStretch;
}

// The font properties of one element or style text: the size and stretch wait
// until every pair is read, since setting the size resets the glyph transform.
class TFontProperties {
public:
    // Both references are kept, so the font and the parameters must outlive this object.
    TFontProperties(FontSpec& font, const TLengthParam& param) : m_font(font), m_param(param) {}

    // Names not listed are passed over, which lets a caller hand in all attributes of an element.
    // Properties are written as they come, so when a later value throws, the font keeps the
    // changes made before it.
    void Apply(const MString& name, const MString& value) {
        if (name == "font-family")
            ApplyFamily(value);
        else if (name == "font-style")
            ApplyFlag(value, FontStyleItalic, value == "italic" || value == "oblique");
        else if (name == "font-weight")
            ApplyFlag(value, FontStyleBold, value == "bold");
        else if (name == "font-stretch")
            m_stretch = StretchClass(value) / KNormalStretch;
        else if (name == "font-size")
            m_size = ParseSvgLength(m_param, value);
        else if (name == "text-color")
            m_font.color = Color(value).Word();
    }

    void ApplyStyleText(const MString& text) {
        const std::vector<Text> pairs = SplitStyleText(text);
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            Apply(pairs[i], pairs[i + 1]);
    }

    // The order is fixed: the size goes first because setting it would wipe out a stretch already
    // scaled into the transform. A size of 0 or below counts as not given and leaves the font's
    // size alone.
    void Finish() {
        if (m_size > 0)
            Font::SetSize(m_font, m_size);
        if (m_stretch > 0)
            m_font.transform.Scale(m_stretch, 1);
    }

private:
    // The generic keywords change style bits and leave the typeface name as it is; any other text
    // becomes the name whole, so a comma-separated list is not taken apart.
    void ApplyFamily(const MString& value) {
        if (value == "serif")
            m_font.style |= FontStyleSerif;
        else if (value == "sans-serif")
            m_font.style &= ~uint32_t(FontStyleSerif);
        else if (value == "cursive")
            m_font.style |= KFontStyleCursive;
        else if (value == "fantasy")
            m_font.style |= KFontStyleFantasy;
        else if (value == "monospace")
            m_font.style |= KFontStyleMonospace;
        else
            m_font.name = value;
    }

    // "normal" clears the flag, the set keyword sets it, anything else is ignored.
    void ApplyFlag(const MString& value, uint32_t flag, bool set) {
        if (set)
            m_font.style |= flag;
        else if (value == "normal")
            m_font.style &= ~flag;
    }

    FontSpec& m_font;
    const TLengthParam& m_param;
    // For both fields 0 means that the property was not given.
    double m_size = 0;
    double m_stretch = 0;
};

} // namespace

// "color:red;width:2px" becomes the four texts color, red, width, 2px. Names stand at even indices
// with their values right behind, and a name is not left without a value, because a missing one
// throws. The readers rely on this when they step by two.
std::vector<Text> SplitStyleText(const MString& text) {
    std::vector<Text> pairs;
    // The separators have to come back as tokens of their own, since the loop below checks for
    // each colon and semicolon by reading it.
    Tokenizer tokens(text, static_cast<const char16_t*>(nullptr), u":;");
    while (tokens.More()) {
        const Text name = tokens.Next();
        if (IsSeparator(name))
            throw Result(Result::Corrupt);
        pairs.push_back(name.Trimmed());
        const Text colon = tokens.Next();
        if (!(colon.Length() == 1 && colon[0] == u':'))
            throw Result(Result::Corrupt);
        const Text value = tokens.Next();
        if (value.Empty() || IsSeparator(value))
            throw Result(Result::Corrupt);
        pairs.push_back(value.Trimmed());
        // The semicolon after the last pair may be left out; one that is there is read below and
        // the loop then ends.
        if (!tokens.More())
            break;
        const Text semicolon = tokens.Next();
        // A second colon in a value ends up here, so "a:b:c" is refused.
        if (!(semicolon.Length() == 1 && semicolon[0] == u';'))
            throw Result(Result::Corrupt);
    }
    return pairs;
}

void ParseStyleAttribute(FontSpec& font, const Sax::MAttributes& attributes, const TLengthParam& param) {
    // One object gathers the style text and the plain attributes, so a size from one and a stretch
    // from the other work together. Where both set the same property, the one listed later wins.
    TFontProperties properties(font, param);
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        if (name == "style")
            properties.ApplyStyleText(attributes.Value(i));
        else
            properties.Apply(name, attributes.Value(i));
    }
    properties.Finish();
}

void ParseStyleText(FontSpec& font, const MString& text, const TLengthParam& param) {
    TFontProperties properties(font, param);
    properties.ApplyStyleText(text);
    properties.Finish();
}

void ParseBoxStyleText(TBoxStyle& box, const MString& text, const TLengthParam& param) {
    // Resetting first keeps values of an earlier style out of properties this text does not name.
    // It also means that a throw leaves the box reset or partly filled, not as it was.
    box = TBoxStyle();
    const std::vector<Text> pairs = SplitStyleText(text);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const Text& name = pairs[i];
        const Text& value = pairs[i + 1];
        if (name == "width")
            box.width = ParseSvgLength(param, value);
        else if (name == "padding")
            box.padding = ParseSvgLength(param, value);
        else if (name == "margin")
            box.margin = ParseSvgLength(param, value);
        else if (name == "background-color")
            box.backgroundColor = Color(value);
        else if (name == "border-color")
            box.borderColor = Color(value);
        else if (name == "border-width")
            box.borderWidth = ParseSvgLength(param, value);
        else if (name == "border-radius")
            box.borderRadius = ParseSvgLength(param, value);
    }
}

} // namespace ZandrivelCore
