#include "api/framework/Framework.h"
#include "api/legend/Legend.h"
#include "graphics/bitmap/Bitmap.h"
#include "rendering/view/Map.h"

namespace ZandrivelCore {

Bitmap Legend::Draw(double width, std::string_view widthUnit, const Point& position, double scaleDenominator) {
    if (m_lines.empty() || width < 0)
        return Bitmap();
    const std::shared_ptr<CMap> mainMap = m_mainMap.lock();
    if (!mainMap)
        return Bitmap();
    static_cast<void>(widthUnit);
    static_cast<void>(position);
    static_cast<void>(scaleDenominator);
    throw Result(Result::Unimplemented);
}

} // namespace ZandrivelCore
