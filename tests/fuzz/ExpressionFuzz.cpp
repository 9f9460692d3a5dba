// Expression texts and compiled programs. The first byte picks the mode:
// even, the rest is a text (UTF-8, or UTF-16 units when bit 1 is set) that is
// read directly, compiled and run, and built into a map-data condition; odd,
// the rest is a program of raw instructions that is run and written.
//
// Promises checked: a text that compiles and reads directly without failure
// runs compiled without failure, and with the same truth unless it holds a
// logical operator; an optimised condition gives what its own program gives.

#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "mapdata/expressions/MapObjectDictionary.h"
#include "mapdata/expressions/RpnExpression.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/ExpressionTestSupport.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace ZandrivelCore;
using namespace std::literals;

namespace {

constexpr size_t KMaxInput = 4096;
constexpr size_t KMaxInstructions = 64;
constexpr size_t KMaxInstructionText = 16;

// A road with a name, a reference and a height, with a projection so that
// "@area" and "@length" have values.
const MapObject& SampleRoad() {
    static const std::unique_ptr<CBasicMapObject> road = [] {
        std::shared_ptr<const Projection> projection = MakeMercatorProjection(0);
        auto object =
            NewBasicMapObject(std::make_shared<const String>("roads"), MapObjectType::Line, projection, 9, -1);
        object->SetFeatureInfo(FeatureInfo::FromWord(FeatureInfo(10).Word() | FeatureInfo::KOneWay));
        object->SetStringAttributes(String(u"Elm Road\0ref=A1;B2\0height=12"sv));
        Contour& contour = object->AppendContour();
        contour.AppendPoint(OutlinePoint(0, 0));
        contour.AppendPoint(OutlinePoint(3200, 2400));
        return object;
    }();
    return *road;
}

bool HasJumps(const RpnExpression& program) {
    for (const RpnInstruction& instruction : program.Instructions())
        if (instruction.Op() == RpnOp::OrJump || instruction.Op() == RpnOp::AndJump)
            return true;
    return false;
}

void RunText(const String& text) {
    Testing::TRecordingDictionary plain;
    plain.SetText(u"s", u"Main");
    plain.SetNumber(u"n", 12);
    for (int dictionaryKind = 0; dictionaryKind < 2; ++dictionaryKind) {
        CMapObjectDictionary road(SampleRoad(), nullptr, nullptr, nullptr);
        MVariableDictionary* dictionary = dictionaryKind == 0 ? static_cast<MVariableDictionary*>(&plain) : &road;
        CExpressionEvaluator evaluator(dictionary);
        bool directTruth = false;
        const uint32_t direct = ResultOf([&] { directTruth = evaluator.EvaluateBoolean(text); });
        RpnExpression program;
        if (ResultOf([&] { evaluator.Compile(text, program); }) != Result::Success)
            continue;
        bool compiledTruth = false;
        const uint32_t compiled = ResultOf([&] { compiledTruth = evaluator.EvaluateRpnBoolean(program); });
        if (direct == Result::Success) {
            Fuzz::Require(compiled == Result::Success, "a text that reads directly also runs compiled");
            // A logical operator gives 1 or 0 directly but its deciding operand
            // compiled; only its truth agrees, so values built on it may differ.
            if (!HasJumps(program))
                Fuzz::Require(compiledTruth == directTruth, "direct and compiled truths agree");
        }
        String label;
        ResultOf([&] { evaluator.EvaluateRpnToText(program, label); });
        MemoryOutputStream binary;
        WriteRpnExpression(program, binary);
        Fuzz::Keep(label.Length() + binary.Bytes().size());
    }

    ResultOf([&] {
        const MapDataCondition condition(text, 1, 0);
        MemoryOutputStream binary;
        WriteMapDataCondition(condition, binary);
        const bool matches = condition.Matches(SampleRoad(), nullptr);
        const ConditionKind kind = condition.Kind();
        if (kind == ConditionKind::ValueEquals || kind == ConditionKind::ValueInSet ||
            kind == ConditionKind::ValueInRanges) {
            CMapObjectDictionary road(SampleRoad(), nullptr, nullptr, nullptr);
            CExpressionEvaluator evaluator(&road);
            Fuzz::Require(evaluator.EvaluateRpnBoolean(condition.Program()) == matches,
                          "an optimised condition matches as its program does");
        }
        Fuzz::Keep(binary.Bytes().size());
    });
}

// Raw instructions: a code (-1 to 42, so unknown codes occur), then a byte
// saying what follows: a small integer, a double, a text, or an integer and a text.
RpnExpression ReadProgram(Fuzz::TInput& input) {
    RpnExpression program;
    while (input.Left() > 0 && program.Size() < KMaxInstructions) {
        const auto op = RpnOp(int32_t(input.Byte() % 44) - 1);
        const uint8_t operand = input.Byte();
        double number = double(int8_t(input.Byte()));
        if (operand % 4 == 1)
            number = std::bit_cast<double>(input.Uint64());
        if (operand % 4 >= 2) {
            size_t count = std::min<size_t>(input.Byte(), KMaxInstructionText * 2);
            const uint8_t* bytes = input.Bytes(count);
            program.Append(op, number, Fuzz::Utf16Of(bytes, count));
        } else {
            program.Append(op, number);
        }
    }
    return program;
}

void RunProgram(Fuzz::TInput& input) {
    const RpnExpression program = ReadProgram(input);
    CMapObjectDictionary road(SampleRoad(), nullptr, nullptr, nullptr);
    CExpressionEvaluator evaluator(&road);
    double number = 0;
    String text;
    bool truth = false;
    ResultOf([&] { evaluator.EvaluateRpn(program, &number, &text, &truth); });
    String label;
    ResultOf([&] { evaluator.EvaluateRpnToText(program, label); });
    MemoryOutputStream binary;
    WriteRpnExpression(program, binary);
    Fuzz::Keep(text.Length() + label.Length() + binary.Bytes().size() + (truth ? 1 : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t mode = input.Byte();
    if (mode & 1) {
        RunProgram(input);
        return 0;
    }
    const std::string bytes = input.Rest();
    RunText(mode & 2 ? Fuzz::Utf16Of(bytes) : String(bytes));
    return 0;
}
