#pragma once

#include "api/view/PerspectiveParam.h"
#include "graphics/context/PerspectiveView.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class C32BitColorBitmapGraphicsContext;
class CMap;
class CPerspectiveGraphicsContext;
class Framework;

// The side of a framework's view that the map view object does not keep: the
// bitmap and perspective graphics contexts made on first use, the perspective
// settings with their matrices and whether perspective is on. The display size
// is the map's own.
class FrameworkView {
public:
    // A flat view of the map's display with the default perspective settings;
    // the matrices are computed from them at once.
    FrameworkView(Framework& framework, CMap& map);
    FrameworkView(const FrameworkView&) = delete;
    FrameworkView& operator=(const FrameworkView&) = delete;
    ~FrameworkView();

    int32_t Width() const noexcept;
    int32_t Height() const noexcept;
    const PerspectiveParam& Param() const noexcept { return m_param; }
    bool Perspective() const noexcept { return m_perspective; }
    // The four perspective matrices; the first maps the flat display to the tilted one.
    const PerspectiveMatrices& Matrices() const noexcept { return m_matrices; }

    // The record the perspective matrices are made from. A fixed azimuth or
    // position is applied to the flat view once and then reported automatic;
    // the eye is held between 2 and 10^7 pixels from the ground it looks at.
    PerspectiveView PerspectiveViewRecord();

    // The 32-bit bitmap context at the view's size, made on first use; making
    // it drops the perspective context, which wraps the old one.
    C32BitColorBitmapGraphicsContext& BitmapContext();
    const std::shared_ptr<C32BitColorBitmapGraphicsContext>& SharedBitmapContext();
    // The perspective context over the bitmap context, made on first use;
    // null while perspective is off.
    CPerspectiveGraphicsContext* PerspectiveContext();
    // Throws Result::InvalidArgument for settings holding a value that is not finite.
    static void CheckPerspectiveParam(const PerspectiveParam& param);

    // Switches perspective; turning it off drops the perspective context.
    void SetPerspective(bool on);
    // Stores the settings, recomputes the matrices and drops the perspective
    // context. Throws with the settings and the map's view unchanged:
    // Result::InvalidArgument for settings CheckPerspectiveParam refuses, or
    // what moving the map to a fixed position throws.
    void SetPerspectiveParam(const PerspectiveParam& param);
    // Resizes the view and the map, keeping the map point at the old centre at
    // the new centre; nothing when the size is unchanged. Throws with nothing
    // changed: Result::InvalidArgument for a size CMap::CheckDisplaySize
    // refuses, or what resizing the map throws.
    void SetSize(int32_t width, int32_t height);

private:
    // The record for a display of the size, which is the map's except while resizing.
    PerspectiveView PerspectiveViewRecord(int32_t width, int32_t height);
    void UpdateMatrices();

    Framework& m_framework;
    CMap& m_map;
    std::shared_ptr<C32BitColorBitmapGraphicsContext> m_bitmapContext;
    std::unique_ptr<CPerspectiveGraphicsContext> m_perspectiveContext;
    PerspectiveMatrices m_matrices;
    PerspectiveParam m_param;
    bool m_perspective = false;
};

} // namespace ZandrivelCore
