// The style-sheet compiler over any text. The first byte picks the compile:
// bit 0 night, bit 1 the validating compile, bits 2-3 the scale, bit 4 a style
// scale, bit 5 two sheets (the text up to the first zero byte, then the rest).
// The rest is the sheet text.
//
// Promises checked: an XML error carries the line and column of the location
// the compile reports; a compiled layer numbers its entries by position and
// keeps a condition list exactly when it has more than one always-true entry.

#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "fuzz/FuzzSupport.h"
#include "graphics/context/Engine.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace ZandrivelCore;

namespace {

// Larger sheets only repeat what smaller ones reach, more slowly.
constexpr size_t KMaxInput = 64 * 1024;
constexpr double KScales[] = {1000, 10000, 50000, 1e6};

void AddSheet(TStyleSheetContext& context, const std::string& text) {
    if (!text.empty())
        context.styleSheets.push_back(std::make_shared<StyleSheetData>(text.data(), text.size()));
}

void CheckLayers(const CMapStyle& style) {
    for (const auto& layer : style.layers) {
        for (size_t i = 0; i < layer->styles.size(); ++i)
            Fuzz::Require(layer->styles[i].condition.ResultIndex() == int32_t(i), "entries numbered by position");
        const bool onlyDefault =
            layer->styles.size() == 1 && layer->styles[0].condition.Kind() == ConditionKind::Always;
        Fuzz::Require(onlyDefault == !layer->conditionList, "a condition list unless one always-true entry");
    }
}

uint64_t Touch(const CMapStyle& style) {
    uint64_t sum = uint64_t(style.layers.size()) + uint64_t(style.extentInMapUnits) + style.definitions.size();
    for (const auto& [id, text] : style.definitions)
        sum += id.Length() + text.Length();
    for (const char* layer : {"road/minor", "route", "a"})
        sum +=
            style.FindStyle(nullptr, String(), MapObjectType::Line, String(layer), FeatureInfo(), String()) ? 1u : 0u;
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    static const auto engine = std::make_shared<CEngine>();
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();

    TStyleSheetContext context;
    context.engine = engine;
    context.variables.Set(String("colour"), String("red"));
    context.variables.Set(String("odd"), String("a\"&b<c%d"));
    context.SetScale(KScales[(options >> 2) & 3]);
    context.night = (options & 1) != 0;
    context.SetNightVariable();
    context.validateAll = (options & 2) != 0;
    context.styleScale = (options & 16) ? 25000 : 0;
    if (options & 32)
        AddSheet(context, input.Line());
    AddSheet(context, input.Rest());

    XmlErrorLocation location;
    uint64_t sum = 0;
    const uint32_t code = ResultOf([&] {
        CMapStyle style(context, &location);
        CheckLayers(style);
        sum = Touch(style);
    });
    if (code >= Result::XmlErrorBase && code <= Result::XmlErrorLast) {
        Fuzz::Require((code & 0xFFFF) == (uint64_t(location.lineNumber) & 0xFFFF), "the line of the location");
        Fuzz::Require(((code >> 16) & 0xFF) == (uint64_t(location.columnNumber) & 0xFF), "the column of the location");
    }
    Fuzz::Keep(sum + code);
    return 0;
}
