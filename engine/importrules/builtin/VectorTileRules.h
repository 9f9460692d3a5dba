#pragma once

#include <string_view>

namespace ZandrivelCore::ImportRules {

// The import-rules document that turns vector-tile features in the tile
// service's schema into objects of the twenty vector-tile layers: UTF-8 XML
// with one file-type rule for "*.mvt". A constant of the library.
std::string_view VectorTileRulesDocument() noexcept;

} // namespace ZandrivelCore::ImportRules
