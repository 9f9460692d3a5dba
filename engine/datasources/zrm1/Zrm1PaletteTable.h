#pragma once

#include <memory>
#include <vector>

namespace ZandrivelCore {

class InputStream;
class Palette;
struct Zrm1TableDirectory;

// The palettes of a map file in file order; array objects refer to them by index.
using Type1PaletteList = std::vector<std::shared_ptr<const Palette>>;

// Reads the palette table: a count, then each palette as a colour count and its
// colour words. An empty list when the table is absent. Result::Corrupt for a
// count of palettes or colours that the table cannot hold.
std::shared_ptr<const Type1PaletteList> ReadZrm1PaletteTable(InputStream& stream, const Zrm1TableDirectory& directory);

} // namespace ZandrivelCore
