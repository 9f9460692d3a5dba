#pragma once

#include <cstddef>
#include <string_view>

namespace ZandrivelCore {

// A PROJ projection identifier and its descriptive English name.
struct ProjectionName {
    std::string_view identifier;
    std::string_view name;
};

inline constexpr size_t ProjectionNameCount = 123;

// The projections that map files may name, sorted by identifier; built at
// compile time, so it is ready before any static initialiser runs.
extern const ProjectionName ProjectionNameTable[ProjectionNameCount];

// The descriptive name of a PROJ identifier ("lcc": "Lambert Conformal Conic"),
// empty when the table lacks it.
std::string_view ProjectionDescriptiveName(std::string_view identifier) noexcept;

} // namespace ZandrivelCore
