#include "datasources/mvt/VectorTileDecoder.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

#include <algorithm>
#include <cstdint>
#include <protozero/exception.hpp>
#include <protozero/pbf_reader.hpp>
#include <protozero/varint.hpp>
#include <string>

#include <fmt/format.h>

namespace ZandrivelCore {
namespace {

using protozero::pbf_reader;
using protozero::pbf_wire_type;

// protozero's accessors only assert their wire type, so every field is checked
// before it is read: a tile from the network must fail, not abort.
void RequireWireType(const pbf_reader& message, pbf_wire_type type) {
    if (message.wire_type() != type)
        throw Result(Result::Corrupt);
}

std::string_view ViewOf(const protozero::data_view& view) { return {view.data(), view.size()}; }

// Packed integers (wire type 2) or one integer (wire type 0); no other form.
void AppendIntegers(pbf_reader& message, std::vector<uint32_t>& target) {
    if (message.wire_type() == pbf_wire_type::varint) {
        target.push_back(message.get_uint32());
        return;
    }
    RequireWireType(message, pbf_wire_type::length_delimited);
    // The count is known only by decoding; reserving by bytes would let a huge
    // claimed length allocate, but the view is already bounded by the parent.
    const auto range = message.get_packed_uint32();
    for (auto it = range.begin(); it != range.end(); ++it)
        target.push_back(*it);
}

// Every field of a Value message is one value entry, as text.
void AppendValues(pbf_reader value, std::vector<String>& values) {
    while (value.next()) {
        std::string text;
        switch (value.tag()) {
            case 1:
                RequireWireType(value, pbf_wire_type::length_delimited);
                values.emplace_back(std::string(ViewOf(value.get_view())));
                continue;
            case 2:
                RequireWireType(value, pbf_wire_type::fixed32);
                text = fmt::format("{}", value.get_float());
                break;
            case 3:
                RequireWireType(value, pbf_wire_type::fixed64);
                text = fmt::format("{}", value.get_double());
                break;
            case 4:
                RequireWireType(value, pbf_wire_type::varint);
                text = fmt::format("{}", value.get_int64());
                break;
            case 5:
                RequireWireType(value, pbf_wire_type::varint);
                text = fmt::format("{}", value.get_uint64());
                break;
            case 6:
                RequireWireType(value, pbf_wire_type::varint);
                text = fmt::format("{}", value.get_sint64());
                break;
            case 7:
                // get_bool asserts a one-byte varint; any varint is read here.
                RequireWireType(value, pbf_wire_type::varint);
                text.assign(1, value.get_uint64() != 0 ? '1' : '0');
                break;
            default:
                throw Result(Result::Corrupt);
        }
        values.emplace_back(text);
    }
}

Mvt::DecodedFeature DecodeFeature(pbf_reader feature) {
    Mvt::DecodedFeature decoded;
    while (feature.next()) {
        switch (feature.tag()) {
            case 1:
                RequireWireType(feature, pbf_wire_type::varint);
                decoded.identifier = feature.get_uint64();
                break;
            case 2:
                AppendIntegers(feature, decoded.tags);
                break;
            case 3: {
                RequireWireType(feature, pbf_wire_type::varint);
                const uint64_t type = feature.get_uint64();
                decoded.type = type >= 1 && type <= 3 ? Mvt::FeatureGeometryType(int32_t(type) - 1)
                                                      : Mvt::FeatureGeometryType::Unknown;
                break;
            }
            case 4:
                AppendIntegers(feature, decoded.geometry);
                break;
            default:
                feature.skip();
        }
    }
    return decoded;
}

Mvt::DecodedLayer DecodeLayer(pbf_reader layer) {
    Mvt::DecodedLayer decoded;
    while (layer.next()) {
        switch (layer.tag()) {
            case 1:
                RequireWireType(layer, pbf_wire_type::length_delimited);
                decoded.name = String(std::string(ViewOf(layer.get_view())));
                break;
            case 2:
                // Only a message has a feature in it.
                RequireWireType(layer, pbf_wire_type::length_delimited);
                decoded.features.push_back(DecodeFeature(layer.get_message()));
                break;
            case 3: {
                RequireWireType(layer, pbf_wire_type::length_delimited);
                // name-en and the like become names the rules can use (name_en).
                std::string key(ViewOf(layer.get_view()));
                std::replace(key.begin(), key.end(), '-', '_');
                decoded.keys.emplace_back(key);
                break;
            }
            case 4:
                RequireWireType(layer, pbf_wire_type::length_delimited);
                AppendValues(layer.get_message(), decoded.values);
                break;
            case 5:
                RequireWireType(layer, pbf_wire_type::varint);
                decoded.extent = layer.get_uint32();
                break;
            case 15:
                RequireWireType(layer, pbf_wire_type::varint);
                if (layer.get_uint64() != 2)
                    throw Result(Result::Corrupt);
                break;
            default:
                layer.skip();
        }
    }
    return decoded;
}

} // namespace

std::vector<Mvt::DecodedLayer> DecodeVectorTile(std::string_view bytes) {
    std::vector<Mvt::DecodedLayer> layers;
    try {
        pbf_reader tile(bytes.data(), bytes.size());
        while (tile.next()) {
            if (tile.tag() != 3) {
                tile.skip();
                continue;
            }
            RequireWireType(tile, pbf_wire_type::length_delimited);
            layers.push_back(DecodeLayer(tile.get_message()));
        }
    } catch (const protozero::exception&) {
        // Truncated data, an overlong varint, a length past its parent, wire
        // types 3 and 4 and the field numbers protobuf reserves all end here.
        throw Result(Result::Corrupt);
    }
    return layers;
}

std::vector<Mvt::DecodedLayer> DecodeVectorTile(InputStream& stream) {
    std::string bytes;
    while (!stream.AtEnd()) {
        const uint8_t* data = nullptr;
        size_t length = 0;
        stream.Read(data, length);
        if (length == 0)
            break;
        bytes.append(reinterpret_cast<const char*>(data), length);
    }
    return DecodeVectorTile(bytes);
}

} // namespace ZandrivelCore
