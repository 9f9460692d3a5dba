/*
 * Builds the shared palette list from the palette table, checking each stored count against the
 * bytes left in the table before reserving memory for it.
 */
#include "datasources/zrm1/Zrm1PaletteTable.h"

#include "datasources/zrm1/Zrm1TableReader.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Palette.h"

namespace ZandrivelCore {

std::shared_ptr<const Type1PaletteList> ReadZrm1PaletteTable(InputStream& stream, const Zrm1TableDirectory& directory) {
    auto palettes = std::make_shared<Type1PaletteList>();
    Zrm1TableRange range = directory.Range(Zrm1TableId::Palettes);
    if (!range.Present())
        return palettes;
    TZrm1TableReader table(stream, range);
    uint32_t count = stream.ReadUint32BigEndian();
    // Each palette has at least its colour count.
    table.ExpectRoomFor(count, 4);
    palettes->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t colorCount = stream.ReadUint32BigEndian();
        // Checked again for each palette, because the earlier ones have used up part of the table.
        // With 10 bytes left, at most two colours pass. A count of zero is accepted and gives an
        // empty palette.
        table.ExpectRoomFor(colorCount, 4);
        std::vector<Color> colors;
        colors.reserve(colorCount);
        for (uint32_t j = 0; j < colorCount; ++j)
            colors.emplace_back(stream.ReadUint32BigEndian());
        palettes->push_back(Palette::Create(std::move(colors)));
    }
    return palettes;
}

} // namespace ZandrivelCore
