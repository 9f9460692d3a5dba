// SVG documents as icons and style sheets carry them, drawn into a small
// bitmap: the first two bytes give the size asked for (1 to 64 pixels, so no
// document can ask for a huge bitmap), the third the extra transform; the rest
// is the document.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/Engine.h"
#include "graphics/svg/SvgXmlHandler.h"
#include "support/TextTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 16 * 1024;

const AffineTransform KTransforms[] = {
    AffineTransform(),
    AffineTransform(0.866, 0.5, -0.5, 0.866, 0, 0),
    AffineTransform(0.5, 0, 0, 0.5, 0, 0),
    AffineTransform(3, 0, 0.5, 3, 0, 0),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    // Text elements need a font; loading it once keeps each run short.
    static const auto engine = TextTest::EngineWith({TextTest::KDejaVuSans});
    Fuzz::TInput input(data, size);
    const int32_t width = 1 + input.Byte() % 64;
    const int32_t height = 1 + input.Byte() % 64;
    const uint8_t transform = input.Byte();
    size_t documentLength = input.Left();
    const uint8_t* document = input.Bytes(documentLength);

    MemoryInputStream stream(document, documentLength);
    CSvgXmlHandler handler(engine, width, height);
    XmlErrorLocation location;
    const std::unique_ptr<Bitmap> bitmap =
        handler.RenderSvgToBitmap(stream, transform & 4 ? &KTransforms[transform & 3] : nullptr, &location);
    if (!bitmap)
        return 0;
    Fuzz::Require(bitmap->Width() == width && bitmap->Height() == height, "the bitmap has the size asked for");
    uint64_t sum = 0;
    for (size_t i = 0; i < bitmap->StorageBytes(); ++i)
        sum += bitmap->Pixels()[i];
    Fuzz::Keep(sum);
    return 0;
}
