/*
 * Tests the decoder that turns the bytes of a vector tile into layers of keys, values and
 * features. A table pairs hand-made protocol-buffer bytes with either a one-line description of
 * the result or the error code that must be thrown. Describe flattens the decoded layers into that
 * line, so one text comparison covers names, extents, order and contents. The last test takes the
 * same kind of bytes through the stream overload.
 */
#include "datasources/mvt/VectorTileDecoder.h"

#include "datasources/mvt/VectorTileBytes.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using namespace Testing::Pbf;

// The decoded tile in one line: each layer's name, extent, keys, values and
// features (id, type, tags, geometry).
std::string Describe(const std::vector<Mvt::DecodedLayer>& layers) {
    std::string text;
    // Takes the conversion as a parameter so that one helper serves both the string lists and the
    // number lists.
    auto join = [](const auto& list, auto&& item) {
        std::string joined;
        for (const auto& element : list)
            joined += (joined.empty() ? "" : ",") + item(element);
        return joined;
    };
    auto utf8 = [](const String& s) { return s.ToUtf8(); };
    auto number = [](uint32_t n) { return std::to_string(n); };
    // The type is printed as the number of the decoded enum, one below the number in the bytes: 1,
    // 2 and 3 show as t0, t1 and t2. A missing or unknown type shows as t-1.
    for (const Mvt::DecodedLayer& layer : layers) {
        text += layer.name.ToUtf8() + " e" + std::to_string(layer.extent) + " k[" + join(layer.keys, utf8) + "] v[" +
                join(layer.values, utf8) + "]";
        for (const Mvt::DecodedFeature& feature : layer.features)
            text += " f{" + std::to_string(feature.identifier) + " t" + std::to_string(int32_t(feature.type)) + " [" +
                    join(feature.tags, number) + "] [" + join(feature.geometry, number) + "]}";
        text += ";";
    }
    return text;
}

// Null in expected selects the failure check. An empty text is a real expectation instead, that of
// a tile without layers, so the two must not be mixed up.
struct TDecodeCase {
    const char* name;
    std::string bytes;
    // The description, or empty when the tile must fail with the code.
    const char* expected;
    // Read only when expected is null; rows that decode leave it at 0.
    uint32_t code = 0;
};

// A point feature with id 1. Its geometry packs the words 9, 2, 2, where 9 is command 1 with count
// 1 (1 | 1 << 3) and each 2 is a step of +1.
const std::string KPoint = Feature(1, 1, Packed(4, {Command(1, 1), 2, 2}));

std::vector<TDecodeCase> Cases() {
    // All failure rows share this code. The length rows claim more than there is: the layer
    // announces 9 bytes and has 3, the feature announces 5 and has 2, the packed geometry
    // announces 4 and has 2. In the truncated varint, 1a opens field 3 with wire type 2, and the
    // 80 after it promises a further byte that never comes.
    const uint32_t corrupt = Result::Corrupt;
    // The most negative int64 as a varint: ten bytes.
    const uint64_t lowest = uint64_t(1) << 63;
    // In the row of Value kinds, field 5 is unsigned, so all bits set gives 18446744073709551615,
    // while field 6 is zigzag coded, so 3 gives -2. The float 0.1f must print as 0.1, without the
    // digits it would show when widened to double. The bool written as 80 01 is the number 128,
    // which counts as true because it is not zero. Tags and geometry may come packed, one by one
    // or mixed, and are appended in the order of the bytes.
    return {
        {"an empty tile has no layers", "", ""},
        {"a layer without an extent has 4096", Layer("roads", ""), "roads e4096 k[] v[];"},
        {"extent and features in order",
         Layer("roads", Number(5, 512) + Feature(7, 2, Packed(2, {0, 0})) + Feature(8, 3, "")),
         "roads e512 k[] v[] f{7 t1 [0,0] []} f{8 t2 [] []};"},
        {"layers in tile order", Layer("a", "") + Layer("b", ""), "a e4096 k[] v[];b e4096 k[] v[];"},
        {"a hyphen in a key becomes an underscore", Layer("l", Message(3, "addr-housenumber") + Message(3, "a-b-c")),
         "l e4096 k[addr_housenumber,a_b_c] v[];"},
        {"every Value kind as text",
         Layer("l", Message(4, Message(1, "Avenyn")) + Message(4, Fixed32(2, 1.5f)) + Message(4, Fixed32(2, 0.1f)) +
                        Message(4, Fixed64(3, 0.1)) + Message(4, Number(4, uint64_t(int64_t(-5)))) +
                        Message(4, Number(4, lowest)) + Message(4, Number(5, ~uint64_t(0))) + Message(4, Number(6, 3)) +
                        Message(4, Number(7, 1)) + Message(4, Number(7, 0))),
         "l e4096 k[] v[Avenyn,1.5,0.1,0.1,-5,-9223372036854775808,18446744073709551615,-2,1,0];"},
        {"a bool of two varint bytes is true", Layer("l", Message(4, Key(7, 0) + "\x80\x01")), "l e4096 k[] v[1];"},
        {"a Value with two fields gives two values", Layer("l", Message(4, Message(1, "x") + Number(5, 7))),
         "l e4096 k[] v[x,7];"},
        {"type 4 stays unknown", Layer("l", Feature(1, 4, "")), "l e4096 k[] v[] f{1 t-1 [] []};"},
        {"a feature without id and type", Layer("l", Message(2, "")), "l e4096 k[] v[] f{0 t-1 [] []};"},
        {"tags and geometry one varint at a time",
         Layer("l", Message(2, Number(2, 3) + Number(2, 4) + Number(4, 9) + Packed(4, {2, 2}))),
         "l e4096 k[] v[] f{0 t-1 [3,4] [9,2,2]};"},
        {"unknown fields are skipped",
         Number(1, 5) + Fixed64(2, 1) + Layer("l", Fixed32(9, 1) + Message(2, Message(9, "x") + Number(1, 3))),
         "l e4096 k[] v[] f{3 t-1 [] []};"},
        // The rows of the failure table.
        {"tile field 3 of wire type 0", Number(3, 1), nullptr, corrupt},
        {"layer name of wire type 0", Message(3, Number(1, 1)), nullptr, corrupt},
        {"layer key of wire type 0", Layer("l", Number(3, 1)), nullptr, corrupt},
        {"layer extent of wire type 2", Layer("l", Message(5, "")), nullptr, corrupt},
        {"layer version of wire type 2", Message(3, Message(15, "")), nullptr, corrupt},
        {"layer version 1", Message(3, Number(15, 1)), nullptr, corrupt},
        {"layer version 3", Message(3, Number(15, 3)), nullptr, corrupt},
        {"feature id of wire type 2", Layer("l", Message(2, Message(1, ""))), nullptr, corrupt},
        {"feature type of wire type 5", Layer("l", Message(2, Fixed32(3, 1))), nullptr, corrupt},
        {"tags of wire type 1", Layer("l", Message(2, Fixed64(2, 1))), nullptr, corrupt},
        {"tags of wire type 5", Layer("l", Message(2, Fixed32(2, 1))), nullptr, corrupt},
        {"geometry of wire type 1", Layer("l", Message(2, Fixed64(4, 1))), nullptr, corrupt},
        {"geometry of wire type 5", Layer("l", Message(2, Fixed32(4, 1))), nullptr, corrupt},
        {"tags of wire type 3", Layer("l", Message(2, Key(2, 3))), nullptr, corrupt},
        {"geometry of wire type 4", Layer("l", Message(2, Key(4, 4))), nullptr, corrupt},
        {"a Value field 8", Layer("l", Message(4, Number(8, 1))), nullptr, corrupt},
        {"a string Value of wire type 0", Layer("l", Message(4, Number(1, 1))), nullptr, corrupt},
        {"a float Value of wire type 1", Layer("l", Message(4, Fixed64(2, 1))), nullptr, corrupt},
        {"a double Value of wire type 5", Layer("l", Message(4, Fixed32(3, 1))), nullptr, corrupt},
        {"an int Value of wire type 2", Layer("l", Message(4, Message(4, ""))), nullptr, corrupt},
        {"a bool Value of wire type 5", Layer("l", Message(4, Fixed32(7, 1))), nullptr, corrupt},
        {"values of wire type 0", Layer("l", Number(4, 1)), nullptr, corrupt},
        {"a truncated varint", "\x1a\x80", nullptr, corrupt},
        {"a varint of eleven bytes", Key(1, 0) + std::string(10, '\x80') + "\x01", nullptr, corrupt},
        {"a truncated float", Layer("l", Message(4, Key(2, 5) + "ab")), nullptr, corrupt},
        // The mends.
        {"a feature of wire type 0", Layer("l", Number(2, 1)), nullptr, corrupt},
        {"a feature of wire type 5", Layer("l", Fixed32(2, 1)), nullptr, corrupt},
        {"a layer longer than the tile", Key(3, 2) + Varint(9) + Message(1, "a"), nullptr, corrupt},
        {"a feature longer than its layer", Message(3, Key(2, 2) + Varint(5) + Number(1, 1)), nullptr, corrupt},
        {"packed geometry longer than its feature", Layer("l", Message(2, Key(4, 2) + Varint(4) + "\x09\x02")), nullptr,
         corrupt},
        {"a huge length", Key(3, 2) + Varint(~uint64_t(0) >> 1), nullptr, corrupt},
        // protozero refuses what the format never holds: wire types 3 and 4
        // and the field numbers 0 and 19000 to 19999, even where skipped.
        {"wire type 3 in the tile", Key(1, 3), nullptr, corrupt},
        {"wire type 4 in a layer", Layer("l", Key(9, 4)), nullptr, corrupt},
        {"field number 0", Number(0, 1), nullptr, corrupt},
        {"field number 19000", Layer("l", Number(19000, 1)), nullptr, corrupt},
    };
}

TEST(VectorTileDecoder, CasesAndFailures) {
    // The loop keeps the returned vector alive until it ends, so the references to its rows stay
    // valid.
    for (const TDecodeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(Describe(DecodeVectorTile(c.bytes)), c.expected);
            continue;
        }
        try {
            DecodeVectorTile(c.bytes);
            // Reached only when nothing was thrown. It records the failure and the loop goes on,
            // so one run shows every row that is wrong.
            ADD_FAILURE() << "decoded";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), c.code);
        }
    }
}

TEST(VectorTileDecoder, ReadsTheWholeStream) {
    // Two layers, the second one empty, so a reader that stops after the first layer is noticed.
    // The string is a named variable because the stream is given a pointer to its bytes, which
    // must stay valid while it is read.
    const std::string bytes = Layer("roads", KPoint) + Layer("water", "");
    MemoryInputStream stream(bytes.data(), bytes.size());
    EXPECT_EQ(Describe(DecodeVectorTile(stream)), "roads e4096 k[] v[] f{1 t0 [] [9,2,2]};water e4096 k[] v[];");
}

} // namespace
} // namespace ZandrivelCore
