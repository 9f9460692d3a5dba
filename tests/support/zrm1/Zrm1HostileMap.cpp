/*
 * Fills in the description of one fixed map without taking any input, so each call gives the same
 * layout. Roads are encoded to records and sorted into a tree, the water layer is a node put
 * together by hand, and the text index refers to roads by their place in the roads list, which is
 * also the tag the tree builder gives them.
 */
#include "support/zrm1/Zrm1HostileMap.h"

namespace ZandrivelCore::Testing {

namespace {

using namespace std::string_literals;

Zrm1TreeObject TreeObject(const Zrm1ObjectSpec& spec) { return {Zrm1ReadBox(spec), EncodeZrm1Object(spec)}; }

// The names are ASCII; the index holds them in lower case.
std::u16string Lower(const char* name) {
    std::u16string lower;
    for (const char* c = name; *c; ++c)
        lower += char16_t(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    return lower;
}

} // namespace

Zrm1Spec HostileZrm1Spec() {
    Zrm1Spec spec;
    spec.extent = {0, 0, 10000, 10000};
    spec.projection = Zrm1ProjectionSpec::CentralMeridian(6, 0);
    spec.strings = std::vector<std::string>{"name=Storgatan", "ref=E6"};
    spec.palettes = std::vector<std::vector<uint32_t>>{{0xFF0000FF, 0xFF00FF00}};

    const char* names[] = {"Storgatan", "Stora Torget", "Kungsgatan", "Stampgatan", "Oak"};
    std::vector<Zrm1TreeObject> roads;
    Zrm1TextIndexSpec index;
    index.keyNames = {"name", "ref"};
    for (int32_t i = 0; i < 10; ++i) {
        Zrm1ObjectSpec object = Zrm1ObjectSpec::Shape(uint8_t(1 + i % 2), {});
        const int32_t x = 500 + 900 * i, y = 9000 - 800 * i;
        object.contours = {{{x, y}, {x + 300, y + 50}, {x + 100, y + 400}}};
        // Neighbouring points lie at most 400 units apart on an axis, so their steps fit the
        // 16-bit differences of delta coding.
        object.delta = i % 3 == 0;
        object.featureInfo = uint32_t(0x243 + i);
        if (i < 5) {
            // The s suffix keeps the leading zero byte, which a plain literal would end at: road 2
            // gets "Kungsgatan", a zero byte, then "ref=E2".
            object.attributes = names[i] + "\0ref=E"s + std::to_string(i);
            index.entries.push_back({0, 0, Lower(names[i]), {}, {size_t(i)}});
        }
        if (i == 6) {
            object.several = true;
            object.contours.push_back({{x, y}, {x + 50, y + 50}, {x, y + 50}});
            object.attributes = "\0=\x01\x02"s;
            index.entries.push_back({0, 1, u"storgatan", {}, {size_t(i)}});
        }
        roads.push_back(TreeObject(object));
    }
    roads.push_back(TreeObject(Zrm1ObjectSpec::Point(5000, 5000)));

    Zrm1ObjectSpec heights;
    heights.type = 3;
    // An array record has no contours to derive a box from, so the box is given outright.
    heights.box = Zrm1Box{1000, 1000, 3000, 2000};
    heights.arrayBlock = EncodeZrm1Array({1, 1, 4, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8}});
    Zrm1ObjectSpec colours = heights;
    colours.arrayBlock = EncodeZrm1Array({3, 1, 2, 2, 0, {0, 1, 1, 0}});
    colours.attributes = "Lake";
    Zrm1Node water;
    water.records = {EncodeZrm1Object(heights), EncodeZrm1Object(colours)};

    spec.layers = std::vector<Zrm1LayerSpec>{
        {"road", std::nullopt, {}, BuildZrm1Tree(roads, spec.extent, {true, 3, 1})},
        {"water", std::nullopt, {}, water},
    };
    Zrm1LevelTableSpec levels;
    levels.first = {{0, 2}, {0, 4}};
    Zrm1Node sparse;
    // These are the bytes already encoded for the road layer; without tags of their own, the
    // encoder numbers them 0 and 1.
    sparse.records = {roads[0].record, roads[3].record};
    levels.further = {{30, {{2, std::nullopt, sparse}, {0, std::nullopt, std::nullopt}}}};
    spec.levels = levels;
    spec.textIndex = index;
    return spec;
}

} // namespace ZandrivelCore::Testing
