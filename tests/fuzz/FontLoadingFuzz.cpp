// Font files through FreeType and the engine's typeface code: the first byte
// picks memory or stream access and the size, the next eight two code points;
// the rest is the font file. Every face and instance is sized, its scripts
// found, and glyphs are measured and drawn.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "graphics/text/Typeface.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace ZandrivelCore;

namespace {

// Copies the input's tail into a shared buffer, hands it to the accessor as plain memory or as a
// stream, and works through the faces that come out. The accessor and the engine last for the
// whole process, while buffer, typeface and bitmap are made anew for each input. A font that does
// not load ends the run quietly.
constexpr size_t KMaxInput = 64 * 1024;
// Faces beyond these add nothing a smaller file does not reach.
constexpr size_t KMaxTypefaces = 8;
// Two option bits index this table, so it must keep four entries: options of 6 give (6 >> 1) & 3 =
// 3, the size 300.
constexpr double KSizes[] = {10, 1, 37.5, 300};

// A stream that keeps the bytes it reads from alive.
class TOwningMemoryStream final : public InputStream {
public:
    explicit TOwningMemoryStream(std::shared_ptr<const uint8_t[]> bytes, size_t size)
        : m_bytes(std::move(bytes)), m_memory(m_bytes.get(), size) {}
    const uint8_t* ReadChunk(size_t& length) override { return m_memory.ReadChunk(length); }
    bool EndOfData() override { return m_memory.EndOfData(); }
    void SeekTo(int64_t position) override { m_memory.SeekTo(position); }
    int64_t StreamPosition() override { return m_memory.StreamPosition(); }
    // The copy shares the buffer but has a reader of its own, so seeking in one leaves the other
    // where it was.
    std::unique_ptr<InputStream> Copy() override {
        return std::make_unique<TOwningMemoryStream>(m_bytes, size_t(m_memory.Length()));
    }
    int64_t Length() override { return m_memory.Length(); }

private:
    // Must stay declared before m_memory, which is initialised from its pointer.
    std::shared_ptr<const uint8_t[]> m_bytes;
    MemoryInputStream m_memory;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    static CFreeTypeAccessor accessor;
    static const auto engine = std::make_shared<CEngine>();
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    // Braces evaluate left to right, so the first value takes the earlier four bytes. The
    // remainder keeps values up to 0x10FFFF: 0x110041 becomes 0x41.
    const uint32_t codePoints[] = {input.Uint32() % 0x110000, input.Uint32() % 0x110000, u'A', 0x0627};
    size_t fontSize = input.Left();
    const uint8_t* font = input.Bytes(fontSize);

    std::shared_ptr<uint8_t[]> bytes(new uint8_t[fontSize + 1]);
    // An empty input may come with a null pointer, which memcpy does not allow even for a count of
    // zero.
    if (fontSize)
        std::memcpy(bytes.get(), font, fontSize);
    TypefaceData typeface;
    if (options & 1) {
        typeface.stream = std::make_shared<TOwningMemoryStream>(bytes, fontSize);
    } else {
        typeface.data = bytes.get();
        typeface.size = uint32_t(fontSize);
        // The data member is a bare pointer, so the owner carries a share of the buffer along with
        // it.
        typeface.owner = bytes;
    }
    std::unique_ptr<CTypefaceResource> resource;
    if (ResultOf([&] { resource = accessor.LoadTypeface(typeface); }) != 0)
        return 0;

    C32BitColorBitmapGraphicsContext context(engine, 32, 32);
    const double pixels = KSizes[(options >> 1) & 3];
    const AffineTransform slanted(1, 0, 0.3, 1, 0, 0);
    uint64_t sum = 0;
    size_t made = 0;
    for (const auto& face : resource->Typefaces()) {
        if (++made > KMaxTypefaces)
            break;
        // A failure skips the rest of this face, including its remaining code points, and the next
        // face still runs.
        ResultOf([&] {
            face->SetSizeAndTransform(pixels, options & 8 ? slanted : AffineTransform());
            face->FindScripts();
            const TypefaceMetrics metrics = face->Metrics();
            sum += uint64_t(metrics.capitalTop) + uint64_t(metrics.xTop);
            for (uint32_t codePoint : codePoints) {
                sum += face->HasGlyph(codePoint);
                const std::unique_ptr<CGlyph> glyph = face->CreateGlyph(codePoint);
                if (!glyph)
                    continue;
                Rect drawn;
                sum += glyph->Draw(nullptr, pixels, AffineTransform(), 0, 0, &drawn);
                sum += glyph->Draw(&context, pixels, AffineTransform(), 4, 24, &drawn);
                // Widened first so that the difference is taken in 64 bits; a negative one merely
                // wraps in the sum.
                sum += uint64_t(int64_t(drawn.maxX) - drawn.minX);
            }
        });
    }
    Fuzz::Keep(sum);
    return 0;
}
