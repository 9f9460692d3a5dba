// Label texts. The first byte picks the setting: bit 0 fills the context's
// text-style list to one below its limit, bit 1 its box-style list, bit 2
// gives it blend colours, bit 3 reads the rest as UTF-16 units (else UTF-8).
// The text is compiled and, when it compiles, run over a road as label
// drawing runs it.
//
// Promises checked: a failed compile throws a Result (never crashes); a
// compiled text is a well-formed program, so running it fails only with what
// its variables or expressions throw, never with Result::Corrupt; a compile
// adds at most one text style and one box style per "{" of the text.

#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/LabelStyleContext.h"
#include "mapdata/expressions/MapObjectDictionary.h"
#include "mapdata/expressions/RpnExpression.h"
#include "mapdata/expressions/TextExpressionParser.h"
#include "mapdata/objects/BasicMapObject.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using namespace ZandrivelCore;
using namespace std::literals;

namespace {

constexpr size_t KMaxInput = 4096;

const MapObject& SampleRoad() {
    static const std::unique_ptr<CBasicMapObject> road = [] {
        auto object = NewBasicMapObject(std::make_shared<const String>("roads"), MapObjectType::Line, nullptr, 9, -1);
        object->SetStringAttributes(String(u"Elm Road\0ref=A1\0name=Elm Road\0name:en=ELM ROAD\0lanes=2"sv));
        Contour& contour = object->AppendContour();
        contour.AppendPoint(OutlinePoint(0, 0));
        contour.AppendPoint(OutlinePoint(3200, 2400));
        return object;
    }();
    return *road;
}

void Run(const String& text, uint8_t setting) {
    TLabelStyleContext context;
    if (setting & 1)
        context.textStyles.resize(TLabelStyleContext::KMaxStyles - 1);
    if (setting & 2)
        context.boxStyles.resize(TLabelStyleContext::KMaxStyles - 1);
    if (setting & 4)
        context.blend = TLabelBlendColors{Color(0x80FFFFFF), Color(0x80000000), Color(0x8000FF00)};
    const size_t textStylesBefore = context.textStyles.size();
    const size_t boxStylesBefore = context.boxStyles.size();

    RpnExpression program;
    const uint32_t compiled = ResultOf([&] { CompileTextExpression(context, text, program); });
    const std::u16string_view units = text.View();
    const auto braces = size_t(std::count(units.begin(), units.end(), u'{'));
    Fuzz::Require(context.textStyles.size() - textStylesBefore <= braces, "a text style per brace at most");
    Fuzz::Require(context.boxStyles.size() - boxStylesBefore <= braces, "a box style per brace at most");
    if (compiled != Result::Success)
        return;

    CMapObjectDictionary dictionary(SampleRoad(), nullptr, nullptr, nullptr);
    CExpressionEvaluator evaluator(&dictionary);
    String label;
    const uint32_t ran = ResultOf([&] { evaluator.EvaluateRpnToText(program, label); });
    Fuzz::Require(ran != Result::Corrupt, "a compiled label text is a well-formed program");
    Fuzz::Keep(label.Length() + program.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t setting = input.Byte();
    const std::string bytes = input.Rest();
    Run(setting & 8 ? Fuzz::Utf16Of(bytes) : String(bytes), setting);
    return 0;
}
