#include "rendering/labels/Label.h"

#include "foundation/core/Result.h"
#include "foundation/text/AbbreviationDictionary.h"
#include "foundation/text/TextConversion.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelGraphicsContext.h"
#include "graphics/context/LabelHandler.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/LabelStyleContext.h"
#include "mapdata/expressions/MapObjectDictionary.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ZandrivelCore {

namespace {

// The openings of boxes run up to the unit before the box end.
constexpr char16_t KStyleOpenFirst = LabelCode::BoxStyle;
constexpr char16_t KStyleOpenLast = LabelCode::BoxEnd - 1;
constexpr char16_t KStyleClose = LabelCode::BoxEnd;
constexpr char16_t KLineBreak = LabelCode::LineBreak;

// The rotation baseline runs this far: beyond any display.
constexpr double KRotationBaselineLength = 1000000;

bool IsStyleOpening(char16_t unit) noexcept { return unit >= KStyleOpenFirst && unit <= KStyleOpenLast; }

bool HoldsStyledText(const MString& text) noexcept { return std::any_of(text.begin(), text.end(), IsStyleOpening); }

// The box style index a text wholly enclosed in one box asks for, or -1.
int64_t WholeTextStyle(const MString& text, size_t styleCount) noexcept {
    const size_t length = text.Length();
    if (length < 2 || !IsStyleOpening(text[0]) || text[length - 1] != KStyleClose)
        return -1;
    const size_t index = size_t(text[0] - KStyleOpenFirst);
    if (index >= styleCount)
        return -1;
    int64_t depth = 0;
    for (const char16_t unit : text) {
        if (IsStyleOpening(unit))
            ++depth;
        else if (unit == KStyleClose && --depth < 0)
            return -1;
    }
    return depth == 0 ? int64_t(index) : -1;
}

TextBoxStyle ToTextBoxStyle(const TBoxStyle& style) {
    TextBoxStyle box;
    box.wrapWidth = style.width;
    box.extraPadding = style.padding;
    box.margin = style.margin;
    box.background = style.backgroundColor;
    box.borderColor = style.borderColor;
    box.borderWidth = style.borderWidth;
    box.cornerRadius = style.borderRadius;
    return box;
}

} // namespace

// A measured label size.
struct TMeasuredSize {
    double width = 0;
    double height = 0;
    double depth = 0;
};

// Sizes by key, open-addressed over one buffer of keys: a lookup misses the
// cache at its slot and at the slot's key, where a node-based map missed at
// the bucket, the node and the key.
class TMeasuredSizeTable {
public:
    // The size kept for the key of the hash, or null.
    const TMeasuredSize* Find(std::string_view key, size_t hash) const noexcept {
        if (m_slots.empty())
            return nullptr;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = m_slots[i];
            if (!slot.used)
                return nullptr;
            if (slot.hash == hash && slot.length == key.size() &&
                std::memcmp(m_keys.data() + slot.offset, key.data(), key.size()) == 0)
                return &slot.size;
        }
    }

    // Keeps the size for a key not kept yet.
    void Add(std::string_view key, size_t hash, const TMeasuredSize& size) {
        // At most half full, so that a probe ends soon.
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        TSlot slot;
        slot.used = true;
        slot.hash = hash;
        slot.offset = m_keys.size();
        slot.length = key.size();
        slot.size = size;
        m_keys.append(key);
        Place(slot);
        ++m_count;
    }

    size_t Count() const noexcept { return m_count; }

    void Clear() noexcept {
        m_slots.clear();
        m_keys.clear();
        m_count = 0;
    }

private:
    struct TSlot {
        size_t hash = 0;
        size_t offset = 0;
        size_t length = 0;
        bool used = false;
        TMeasuredSize size;
    };

    void Place(const TSlot& slot) noexcept {
        const size_t mask = m_slots.size() - 1;
        size_t i = slot.hash & mask;
        while (m_slots[i].used)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }

    void Grow() {
        std::vector<TSlot> old(std::max<size_t>(1024, m_slots.size() * 2));
        old.swap(m_slots);
        for (const TSlot& slot : old) {
            if (slot.used)
                Place(slot);
        }
    }

    std::vector<TSlot> m_slots;
    std::string m_keys;
    size_t m_count = 0;
};

// Hashes a text and a view of one alike, so that a table keyed by texts is
// searched by a view.
struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const noexcept { return std::hash<std::u16string_view>()(text); }
};

struct TLabelMeasures {
    // Kept sizes before the table starts again: a frame's distinct texts.
    static constexpr size_t KMostKept = 8192;

    using TSize = TMeasuredSize;

    // The bytes of what the straight measure of the text reads: the font,
    // the run's layout and its style fonts (known by the style and engine
    // they were made from), and the text. Doubles go in as bits, so that a
    // key is equal only where the measure is the same.
    void MakeKey(const Font& font, const TextRunParam& param, const TLabel& label, const MString& text) {
        const FontSpec& spec = font.Spec();
        const AffineTransform& t = spec.transform;
        // Gathered in a fixed array and copied into the key at once: appending
        // word by word cost more than the lookup.
        const uint64_t fields[] = {uint64_t(uintptr_t(font.Engine().get())),
                                   std::bit_cast<uint64_t>(spec.size),
                                   std::bit_cast<uint64_t>(t.a),
                                   std::bit_cast<uint64_t>(t.b),
                                   std::bit_cast<uint64_t>(t.c),
                                   std::bit_cast<uint64_t>(t.d),
                                   std::bit_cast<uint64_t>(t.tx),
                                   std::bit_cast<uint64_t>(t.ty),
                                   std::bit_cast<uint64_t>(param.startOffset),
                                   std::bit_cast<uint64_t>(param.maxTurnSine),
                                   std::bit_cast<uint64_t>(param.baselineOffset),
                                   std::bit_cast<uint64_t>(param.letterSpacing),
                                   std::bit_cast<uint64_t>(param.wordSpacing),
                                   std::bit_cast<uint64_t>(param.fitFactor),
                                   uint64_t(spec.style),
                                   uint64_t(spec.scripts),
                                   uint64_t(spec.color),
                                   uint64_t(uint32_t(param.maxAdvance)),
                                   uint64_t(uint32_t(param.baseline)),
                                   uint64_t(param.fontCount),
                                   uint64_t(uintptr_t(label.styleFontsOf.get())),
                                   uint64_t(uintptr_t(label.styleFontsEngine.get())),
                                   uint64_t(param.flags),
                                   uint64_t(spec.name.Length())};
        const size_t nameBytes = spec.name.Length() * sizeof(char16_t);
        const size_t textBytes = text.Length() * sizeof(char16_t);
        key.resize(sizeof(fields) + nameBytes + textBytes);
        char* out = key.data();
        std::memcpy(out, fields, sizeof(fields));
        if (nameBytes)
            std::memcpy(out + sizeof(fields), spec.name.Data(), nameBytes);
        if (textBytes)
            std::memcpy(out + sizeof(fields) + nameBytes, text.Data(), textBytes);
    }

    // Keeps the sizes when they were measured with the style, the engines and
    // the engine's typefaces as they are now, and drops them otherwise. Keys
    // hold addresses: holding what they point to keeps another style or
    // engine from taking an address while sizes keyed by it are kept, and a
    // typeface loaded since may measure a text differently.
    void Hold(const TLabel& label) {
        const std::shared_ptr<CEngine>& fontEngine = label.font.Engine();
        const size_t typefaces = fontEngine ? fontEngine->Typefaces().Resources().size() : 0;
        if (label.styleFontsOf == style && label.styleFontsEngine == styleEngine && fontEngine == engine &&
            typefaces == typefaceCount)
            return;
        sizes.Clear();
        abbreviations.clear();
        ForgetRecent();
        style = label.styleFontsOf;
        styleEngine = label.styleFontsEngine;
        engine = fontEngine;
        typefaceCount = typefaces;
    }

    // Abbreviates the text as MString::Abbreviate does with the engine's
    // dictionary, from the abbreviations kept when the engine is the one
    // held: its dictionary is fixed once the engine is made.
    void Abbreviate(MString& text, const CEngine& on) {
        if (&on != engine.get()) {
            text.Abbreviate(on.Abbreviations(), AbbreviationMode::Abbreviate);
            return;
        }
        // Looked up by a view of the text: a found text needs no copy of it.
        if (const auto kept = abbreviations.find(std::u16string_view(text.Data(), text.Length()));
            kept != abbreviations.end()) {
            text.Set(Text(kept->second.data(), kept->second.size()));
            return;
        }
        std::u16string whole(text.Data(), text.Length());
        text.Abbreviate(on.Abbreviations(), AbbreviationMode::Abbreviate);
        if (abbreviations.size() >= KMostKept)
            abbreviations.clear();
        abbreviations.emplace(std::move(whole), std::u16string(text.Data(), text.Length()));
    }

    // Finds the size kept for the key; null when there is none.
    const TSize* Find() {
        // The segments of a street are measured one after another with the
        // same few texts (whole and abbreviated): a comparison or two instead
        // of hashing the key and missing the cache in the table.
        for (TRecent& recent : recents) {
            if (!recent.key.empty() && key == recent.key)
                return &recent.size;
        }
        const TSize* kept = sizes.Find(key, std::hash<std::string_view>()(key));
        if (!kept)
            return nullptr;
        return &Remember(*kept);
    }

    const TSize& Remember(const TSize& size) {
        TRecent& recent = recents[nextRecent];
        nextRecent = (nextRecent + 1) % recents.size();
        recent.key.assign(key);
        recent.size = size;
        return recent.size;
    }

    void ForgetRecent() {
        for (TRecent& recent : recents)
            recent.key.clear();
    }

    struct TRecent {
        std::string key;
        TSize size;
    };

    std::string key;
    TMeasuredSizeTable sizes;
    // The keys found or kept last and their sizes.
    std::array<TRecent, 4> recents;
    size_t nextRecent = 0;
    // Abbreviated texts by the display text they were made from.
    std::unordered_map<std::u16string, std::u16string, TTextHash, std::equal_to<>> abbreviations;
    std::shared_ptr<const CMapStyle> style;
    std::shared_ptr<CEngine> styleEngine;
    std::shared_ptr<CEngine> engine;
    size_t typefaceCount = 0;
};

std::shared_ptr<TLabelMeasures> NewLabelMeasures() { return std::make_shared<TLabelMeasures>(); }

TLabel::TLabel() = default;

TLabel::~TLabel() = default;

bool TLabel::NeedsBand() const noexcept {
    return (text.run.flags & TextRunFit) != 0 || text.run.letterSpacing > 0 || text.run.wordSpacing > 0;
}

void TLabel::TakeStyleFonts(const std::shared_ptr<CEngine>& engine) {
    if (styleFontsOf == mapStyle && styleFontsEngine == engine)
        return;
    styleFonts.clear();
    if (mapStyle) {
        styleFonts.reserve(mapStyle->fonts.size());
        for (const Font& font : mapStyle->fonts)
            styleFonts.emplace_back(engine, font.Spec());
    }
    styleFontsOf = mapStyle;
    styleFontsEngine = engine;
}

void TLabel::SetRotation(const Point2<double>& rotation) {
    rotationBaseline = FlatPath();
    if (rotation.x == 0 && rotation.y == 1)
        return;
    rotationBaseline.AppendSegment(Point2<double>(0, 0), Point2<double>(rotation.y * KRotationBaselineLength,
                                                                        rotation.x * KRotationBaselineLength));
}

void TLabel::Measure() {
    measured = true;
    if (textBox) {
        width = textBox->Width();
        height = textBox->Ascent();
        depth = textBox->Height() - textBox->Ascent();
        return;
    }
    width = height = depth = 0;
    if (workingText.Empty() || !font.Engine())
        return;
    TextRunParam param = text.run;
    param.path = nullptr;
    param.flags &= ~uint32_t(TextRunFit | TextRunReverse);
    if (!measures)
        measures = NewLabelMeasures();
    measures->Hold(*this);
    measures->MakeKey(font, param, *this, workingText);
    if (const TLabelMeasures::TSize* kept = measures->Find()) {
        width = kept->width;
        height = kept->height;
        depth = kept->depth;
        return;
    }
    TextRunResult result;
    DrawTextRun(font, nullptr, workingText, Point2<double>(0, 0), param, result);
    width = result.width;
    if (!result.bounds.IsEmpty()) {
        height = std::max(0, -result.bounds.minY);
        depth = std::max(0, result.bounds.maxY);
    }
    if (measures->sizes.Count() >= TLabelMeasures::KMostKept)
        measures->sizes.Clear();
    const TLabelMeasures::TSize size{width, height, depth};
    measures->sizes.Add(measures->key, std::hash<std::string_view>()(measures->key), size);
    measures->Remember(size);
}

uint32_t TLabel::LayOut(CEngine& engine, uint32_t wantedVariant, LabelBoxLayout boxLayout) {
    const bool deferBox = boxLayout == LabelBoxLayout::Deferred;
    if (wantedVariant == variant && measured && (deferBox || !boxPending))
        return Result::Success;
    variant = 0;
    boxPending = false;
    workingText.Set(displayText);
    textBox.reset();
    if (wantedVariant & LabelAbbreviated) {
        if (measures)
            measures->Abbreviate(workingText, engine);
        else
            workingText.Abbreviate(engine.Abbreviations(), AbbreviationMode::Abbreviate);
        variant |= LabelAbbreviated;
    }
    variant |= wantedVariant & 2;
    // Shaped before measuring: joined Arabic forms are narrower than the letters alone.
    if (!(wantedVariant & LabelWrapped) && labelStyle && labelStyle->shaping != 0)
        workingText.ReorderBidi(BidiMode(labelStyle->shapingDirection), nullptr, MString::ReorderNewParagraph);
    Measure();
    if (!(wantedVariant & LabelWrapped))
        return Result::Success;
    if (deferBox) {
        variant |= LabelWrapped;
        boxPending = true;
        return Result::Success;
    }

    const double styleWrapWidth = labelStyle ? labelStyle->wrapWidth : 0;
    const int32_t styleWrapLines = labelStyle ? labelStyle->wrapLines : 2;
    double boxWidth = 0;
    TextWrapMode mode = TextWrapMode::Nearest;
    if (measured && !multiLine && (styleWrapLines == 2 || styleWrapWidth <= 0)) {
        boxWidth = std::ceil(std::max(styleWrapWidth, width / 2));
        mode = TextWrapMode::After;
    } else {
        boxWidth = styleWrapWidth < 1 ? double(INT_MAX) : std::ceil(styleWrapWidth);
    }
    const size_t styleCount = mapStyle ? mapStyle->boxStyles.size() : 0;
    const int64_t whole = WholeTextStyle(workingText, styleCount);
    TextBoxStyle boxStyle;
    if (whole >= 0) {
        boxStyle = ToTextBoxStyle(mapStyle->boxStyles[size_t(whole)]);
        const String inner(workingText.Data() + 1, workingText.Length() - 2);
        workingText.Set(inner);
    }
    boxStyle.wrapWidth = boxWidth;
    textBox = CreateTextBox(font.Engine(), font.Spec(), text, boxStyle, workingText, mode);
    wrapWidth = INT_MAX;
    variant |= LabelWrapped;
    Measure();
    return Result::Success;
}

void BuildLabelText(TLabel& label, CMap& map, const TDrawingStyle& drawingStyle, const TLabelStyle* labelStyle,
                    const TLineStyle& lineStyle, const MapObject& object) {
    label.variant = 0;
    label.boxPending = false;
    label.nothingToDraw = true;
    if (!labelStyle)
        return;
    if (!labelStyle->enabled && !drawingStyle.icon && drawingStyle.iconReferenceAttribute.Empty() &&
        !lineStyle.symbol && !lineStyle.startSymbol && !lineStyle.endSymbol)
        return;

    label.rawText.SetLength(0);
    label.displayText.SetLength(0);
    label.workingText.SetLength(0);
    label.textBox.reset();
    label.icon.reset();
    label.mapStyle = map.Style();
    label.labelStyle = labelStyle;
    label.drawingStyle = &drawingStyle;
    label.lineStyle = &lineStyle;
    label.placement = LabelPlacement::Centred;
    label.allowOtherLabels = labelStyle->allowOtherLabels;
    label.multiLine = false;
    label.measured = false;
    label.width = label.height = label.depth = 0;
    label.triangleInUse = false;
    bool styled = false;

    if (labelStyle->enabled) {
        label.font = Font(map.Engine(), labelStyle->font);
        label.color = labelStyle->color;
        if (!labelStyle->colorAttribute.Empty()) {
            const Text value = object.StringAttribute(labelStyle->colorAttribute);
            if (!value.Empty()) {
                if (value[0] >= u'0' && value[0] <= u'9')
                    label.color = Color(value.ToUint32());
                else
                    label.color.Parse(value);
            }
        }
        if (labelStyle->expression) {
            const String& languageKey = map.LocalizedNameKey();
            CMapObjectDictionary dictionary(object, nullptr, languageKey.Empty() ? nullptr : &languageKey, nullptr);
            CExpressionEvaluator evaluator(&dictionary);
            String text;
            evaluator.EvaluateRpnToText(*labelStyle->expression, text);
            label.rawText.Set(text);
            // A label format's line-break span breaks a line as a line feed in the name does.
            label.multiLine = std::any_of(label.rawText.begin(), label.rawText.end(),
                                          [](char16_t unit) { return unit == u'\n' || unit == KLineBreak; });
            styled = HoldsStyledText(label.rawText);
        }
    }

    if (label.HasText()) {
        TextRunParam& run = label.text.run;
        label.wrapWidth = INT_MAX;
        run.maxAdvance = INT_MAX;
        run.startOffset = 0;
        run.maxTurnSine = 0.5;
        run.letterSpacing = labelStyle->letterSpacing;
        run.wordSpacing = labelStyle->wordSpacing;
        run.flags = 0;
        label.copyFit = TLabel::KDefaultCopyFit;
        if (labelStyle->copyFit > 0) {
            label.copyFit = labelStyle->copyFit;
            run.flags |= TextRunFit;
        }
        run.fitFactor = label.copyFit;
        run.baseline = int32_t(labelStyle->baseline);
        run.baselineOffset = labelStyle->baselineOffset;
        label.text.alignment = TextAlignment(int32_t(labelStyle->align));
        label.text.bidiMode = BidiMode(int32_t(labelStyle->shapingDirection));
        label.text.lineSpacing = labelStyle->leading;
        label.TakeStyleFonts(map.Engine());
        run.fontCount = label.styleFonts.size();
        run.fonts = label.styleFonts.empty() ? nullptr : label.styleFonts.data();
        run.path = label.rotationBaseline.Segments().empty() ? nullptr : &label.rotationBaseline;
        label.displayText.Set(label.rawText);
        if (labelStyle->letterCase != LabelCase::Unchanged)
            label.displayText.SetCase(LetterCase(int32_t(labelStyle->letterCase)), &map.Engine()->TitleCaseWords());
        label.LayOut(*map.Engine(), label.multiLine || styled ? uint32_t(LabelWrapped) : 0);
    }

    label.iconColor = Color(0);
    label.icon = map.IconForObject(label.iconColor, drawingStyle, object);
    label.nothingToDraw =
        !(label.HasText() || label.icon || (lineStyle.symbol && (lineStyle.symbolFlags & SymbolInLabelPass)));
}

uint32_t DrawLabelText(TLabel& label, CLabelGraphicsContext& labelBitmap, const Point2<double>& position,
                       const Rect& box, size_t start, size_t end) {
    const TLabelStyle& style = *label.labelStyle;
    labelBitmap.SetColor(label.color);
    labelBitmap.SetShadow(style.glowColor, style.glowWidth, Point2<double>(style.glowOffsetX, style.glowOffsetY));
    MLabelHandler* handler = labelBitmap.LabelHandler();
    const Point at(int32_t(std::lround(position.x)), int32_t(std::lround(position.y)));
    uint32_t code = Result::Success;
    if (label.textBox || label.triangleInUse) {
        if (handler) {
            Rect own = box;
            if (label.triangleInUse) {
                const Rect tip = label.triangle.BoundingBox();
                own.Combine(Rect(tip.minX >> 6, tip.minY >> 6, (tip.maxX + 63) >> 6, (tip.maxY + 63) >> 6));
            }
            if (style.glowWidth > 0) {
                const int32_t margin = int32_t(std::max(std::ceil(style.glowOffsetY), std::ceil(style.glowOffsetX)) +
                                               std::ceil(style.glowWidth));
                own = Rect(own.minX - margin, own.minY - margin, own.maxX + margin, own.maxY + margin);
            }
            C32BitColorBitmapGraphicsContext bitmap(labelBitmap.Engine(), int32_t(std::max<int64_t>(1, own.Width())),
                                                    int32_t(std::max<int64_t>(1, own.Height())));
            bitmap.SetColor(label.color);
            bitmap.SetShadow(style.glowColor, style.glowWidth, Point2<double>(style.glowOffsetX, style.glowOffsetY));
            if (label.textBox) {
                Point offset(0, 0);
                label.textBox->Draw(bitmap, label.text, Point(at.x - own.minX, at.y - own.minY), offset, false,
                                    nullptr);
            }
            if (label.triangleInUse) {
                Contour moved = label.triangle;
                for (size_t i = 0; i < moved.PointCount(); ++i) {
                    const OutlinePoint p = moved.Point(i);
                    moved.SetPoint(i, OutlinePoint(p.x - own.minX * 64, p.y - own.minY * 64));
                }
                bitmap.SetColor(style.triangleColor);
                bitmap.FillPath(moved);
            }
            handler->HandleLabel(*bitmap.GetBitmap(), own);
            // A box brought its glyphs along; the glyphs of a single line go to the handler by themselves.
            if (label.textBox)
                labelBitmap.SetLabelHandler(nullptr);
        }
        if (label.textBox) {
            // The glyphs come from the queue the test filled; the box adds its frames.
            Point offset(0, 0);
            code = label.textBox->Draw(labelBitmap, label.text, at, offset, true, nullptr);
        }
    }
    if (code == Result::Success)
        code = labelBitmap.DrawQueuedGlyphs(start, end);
    if (code == Result::Success && label.triangleInUse) {
        labelBitmap.SetShadow(Color(0), 0, Point2<double>(0, 0));
        labelBitmap.SetColor(style.triangleColor);
        code = labelBitmap.FillPath(label.triangle);
    }
    labelBitmap.SetLabelHandler(handler);
    // Icons and marks drawn later into the bitmap have no glow.
    labelBitmap.SetShadow(Color(0), 0, Point2<double>(0, 0));
    return code;
}

} // namespace ZandrivelCore
