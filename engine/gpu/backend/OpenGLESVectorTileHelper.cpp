/*
 * Draws a frame of vector tiles with OpenGL. BeginFrame sets the matrix from map units to clip
 * space, clears the buffers, fills the gaps and places the marker; DrawTiles then paints over that
 * with the same matrix, so it must come second. DrawTiles sorts the visible draw groups of the
 * tiles by key and draws them in batches, with the labels ahead of the first buildings and the
 * marker and notices at the end. Stencil values stamped before the first group keep substitute
 * tiles within their areas.
 */
#include "gpu/backend/OpenGLESVectorTileHelper.h"

#include "geometry/shapes/Point.h"
#include "geometry/transform/AffineTransform.h"
#include "gpu/backend/FallbackArea.h"
#include "gpu/backend/FillTriangles.h"
#include "gpu/backend/FrameView.h"
#include "gpu/backend/PositionMarker.h"
#include "gpu/drawdata/DrawGroup.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/labels/OpenGLESLabelDrawData.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "rendering/notices/Notice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// Whether two groups draw in one batch: first passes of all, then second passes.
bool SameDrawBatch(const CDrawGroup& first, const CDrawGroup& other) {
    return first.layerGroup == other.layerGroup && DrawKeyLevel(first.key) == DrawKeyLevel(other.key);
}

// The pointers are borrowed from the tiles, which must keep their groups until the frame is drawn.
// Sorting by key mixes the groups of different tiles, so that a layer is finished across the whole
// view before the next one starts.
std::vector<CDrawGroup*> GatherVisibleDrawGroups(std::span<CTileDrawData* const> tiles, BuildingDrawing buildings) {
    std::vector<CDrawGroup*> groups;
    for (CTileDrawData* tile : tiles) {
        for (const std::unique_ptr<CDrawGroup>& group : tile->DrawGroups()) {
            if (buildings == BuildingDrawing::Hidden && DrawKeyIsThreeDimensional(group->key))
                continue;
            if (!tile->LayerEnabled(DrawKeyLayer(group->key)))
                continue;
            groups.push_back(group.get());
        }
    }
    // Stable: equal keys of several tiles keep the order of the tiles.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CDrawGroup* a, const CDrawGroup* b) { return a->key < b->key; });
    return groups;
}

} // namespace

COpenGLESVectorTileHelper::COpenGLESVectorTileHelper(QOpenGLContext& context) : m_gl(context.functions()) {
    drawsLabels = true;
    m_hachure = std::make_shared<CHachureShader>(*m_gl);
    m_polygon = std::make_shared<CPolygonShader>(*m_gl);
    m_singleColorPolygon = std::make_shared<CSingleColorPolygonShader>(*m_gl);
    m_line = std::make_shared<CLineShader>(*m_gl);
    m_dashedLine = std::make_shared<CDashedLineShader>(*m_gl);
    m_alphaTexture = std::make_shared<CAlphaTextureShader>(*m_gl);
    m_colorTexture = std::make_shared<CColorTextureShader>(*m_gl);
    m_labelTexture = std::make_shared<CLabelTextureShader>(*m_gl);
    m_repeatingTexture = std::make_shared<CRepeatingTextureShader>(*m_gl);
    m_gl->glUseProgram(0);
    // A label atlas grows with the view; past this side the upload fails and no label would show.
    GLint maxSide = 0;
    m_gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // OpenGL ES 2.0 promises at least 64.
    m_maxTextureSide = std::max<int32_t>(64, maxSide);
}

COpenGLESVectorTileHelper::~COpenGLESVectorTileHelper() {
    // The marker's destructor makes OpenGL calls through the colour texture shader. The shaders
    // are shared pointers, so a program that draw data still holds outlives its reset here.
    m_marker.reset();
    m_repeatingTexture.reset();
    m_labelTexture.reset();
    m_colorTexture.reset();
    m_alphaTexture.reset();
    m_dashedLine.reset();
    m_line.reset();
    m_singleColorPolygon.reset();
    m_polygon.reset();
    m_hachure.reset();
}

std::unique_ptr<CTileDrawData> COpenGLESVectorTileHelper::CreateTileDrawData(const TVectorTileContent& content) const {
    return std::make_unique<COpenGLESVectorTileDrawData>(content, *this);
}

std::unique_ptr<CLabelDrawData> COpenGLESVectorTileHelper::CreateLabelDrawData(Framework& framework,
                                                                               std::vector<TPlacedLabel> labels,
                                                                               TNoticeImage notices,
                                                                               const TileViewKey& key) const {
    return std::make_unique<COpenGLESLabelDrawData>(framework, std::move(labels), std::move(notices), key,
                                                    m_labelTexture, m_maxTextureSide);
}

void COpenGLESVectorTileHelper::SetOverlayBitmap(const Bitmap& bitmap, const RectFP& iconRect) {
    // The old marker stays in place if building the new one throws. A new marker starts as not
    // shown and appears only after the next BeginFrame has placed it.
    auto marker = std::make_unique<CPositionMarker>(m_colorTexture, bitmap, iconRect);
    m_marker = std::move(marker);
}

void COpenGLESVectorTileHelper::BeginFrame(const FrameView& view, std::span<const RectFP> gapRects, Color outlineColor,
                                           Color buildingColor, Color mapBorderColor) {
    const int32_t width = view.state.widthPixels;
    const int32_t height = view.state.heightPixels;
    m_frameMatrix = view.mapToPixel;
    // Pixels have y down and clip space has y up, hence the flip before scaling to a range of 2
    // and shifting. In a view 800 by 600, pixel (400, 0) becomes (400, 0), then (1, 0), then (0,
    // 1), the middle of the top edge; pixel y 600 ends at -1.
    m_frameMatrix.FlipY(0);
    m_frameMatrix.Scale(2.0 / width, 2.0 / height, 1);
    m_frameMatrix.Translate(-1, 1, 0);

    QOpenGLFunctions& gl = *m_gl;
    gl.glEnable(GL_BLEND);
    // Every colour is premultiplied.
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Where the depth test is on, a fragment at equal depth passes, so later groups paint over
    // earlier ones in the same plane.
    gl.glDepthFunc(GL_LEQUAL);
    gl.glViewport(0, 0, width, height);
    gl.glClearColor(GLfloat(mapBorderColor.Red()) / 255.0f, GLfloat(mapBorderColor.Green()) / 255.0f,
                    GLfloat(mapBorderColor.Blue()) / 255.0f, 1.0f);
    // Clearing obeys the colour and depth masks, which is why MarkFallbackAreas must switch them
    // back on. The stencil goes to 0, the value of unmarked pixels.
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    for (CShader* shader : {static_cast<CShader*>(m_polygon.get()), static_cast<CShader*>(m_line.get()),
                            static_cast<CShader*>(m_dashedLine.get()), static_cast<CShader*>(m_labelTexture.get())})
        shader->SetViewportSize(width, height);
    m_polygon->SetBuildingColor(buildingColor);

    // Patterns follow the map only in a flat view turned by 0 or 180 degrees;
    // any other view lays them from the window's corner.
    const Transform3D& toPixel = view.mapToPixel;
    if (toPixel.m[1] == 0 && toPixel.m[15] == 1) {
        // The translation is the pixel where the map's origin lands, so the anchor follows a pan:
        // moving the map 10 pixels right lowers patternAnchorX by 10.
        const AffineTransform affine = toPixel.ToAffine();
        m_repeatingTexture->patternAnchorX = -affine.tx;
        m_repeatingTexture->patternAnchorY = affine.ty;
    } else {
        m_repeatingTexture->patternAnchorX = 0;
        m_repeatingTexture->patternAnchorY = 0;
    }

    if (!gapRects.empty()) {
        // The matrix has to be set before the draw, which sets only the program and the colour.
        // The gaps go in ahead of the tiles, so tile content covers them where both meet.
        m_singleColorPolygon->Use(m_frameMatrix);
        TFillTriangles gaps(m_singleColorPolygon, outlineColor);
        gaps.AddRects(gapRects);
        gaps.Draw();
    }
    PlaceMarker(view);
}

// Projects the marker's point and a second point one map unit ahead along the heading, then
// measures the angle between them on the display. That way the arrow includes the view's rotation
// and perspective. The heading runs clockwise from north, so it is subtracted from a quarter turn
// to get the usual angle from the x axis.
void COpenGLESVectorTileHelper::PlaceMarker(const FrameView& view) {
    if (!m_marker)
        return;
    Point3 p{view.markerPosition.x, view.markerPosition.y, 0};
    Point3 q{view.markerPosition.x + std::cos(std::numbers::pi / 2 - view.markerHeading),
             view.markerPosition.y + std::sin(std::numbers::pi / 2 - view.markerHeading), 0};
    view.mapToPixel.TransformPoint(p);
    view.mapToPixel.TransformPoint(q);
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    m_marker->shown = (view.flags & KFrameMarkerShown) != 0;
    m_marker->point = {p.x, p.y};
    // The angle is clockwise from up, with y negated because pixels count downwards. In a north-up
    // view, heading 0 gives dx 0 and dy negative, so 0; east gives dx positive and dy 0, so half
    // of pi. If both points fall on the same pixel position there is no direction, and 0 is used.
    m_marker->angle = dx == 0 && dy == 0 ? 0 : std::atan2(dx, -dy);
    m_marker->viewportWidth = view.state.widthPixels;
    m_marker->viewportHeight = view.state.heightPixels;
}

// Stamps each area's stencil value without touching colour or depth, and leaves the stencil test
// on for the groups that follow.
void COpenGLESVectorTileHelper::MarkFallbackAreas(std::span<const FallbackArea> fallbackAreas) {
    QOpenGLFunctions& gl = *m_gl;
    gl.glEnable(GL_STENCIL_TEST);
    gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl.glDepthMask(GL_FALSE);
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // The map keeps the levels in order and gives one draw per level. Where areas of levels 12 and
    // 13 overlap, 13 is written first and 14 replaces it.
    std::map<int32_t, std::vector<RectFP>> areasByZoom;
    for (const FallbackArea& area : fallbackAreas)
        areasByZoom[area.zoomLevel].push_back(area.rect);
    m_singleColorPolygon->Use(m_frameMatrix);
    // Ascending, so that the finer substitute owns an overlap.
    for (const auto& [zoomLevel, rects] : areasByZoom) {
        gl.glStencilFunc(GL_ALWAYS, FallbackStencilValue(zoomLevel), 0xFF);
        TFillTriangles stamp(m_singleColorPolygon, Color(0));
        stamp.AddRects(rects);
        stamp.Draw();
    }
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    // From here on the tiles only compare against the marks and never change them.
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void COpenGLESVectorTileHelper::DrawTiles(std::span<CTileDrawData* const> tiles,
                                          std::span<CLabelDrawData* const> labels,
                                          std::span<const FallbackArea> fallbackAreas, BuildingDrawing buildings) {
    QOpenGLFunctions& gl = *m_gl;
    const std::vector<CDrawGroup*> groups = GatherVisibleDrawGroups(tiles, buildings);
    gl.glDisable(GL_STENCIL_TEST);
    const bool withAreas = !fallbackAreas.empty();
    if (withAreas)
        MarkFallbackAreas(fallbackAreas);

    bool labelsDrawn = false;
    auto drawLabels = [&] {
        for (CLabelDrawData* labelData : labels)
            labelData->DrawLabels(m_frameMatrix);
        labelsDrawn = true;
    };
    // A tile with a relative scale below 1 draws only where its own value was stamped: at zoom
    // level 12 it needs 13. Other tiles pass everywhere, marked or not. This is set again before
    // every draw, since neighbours in a batch can belong to different tiles.
    auto setStencil = [&](const CDrawGroup& group) {
        if (!withAreas)
            return;
        const CTileDrawData& tile = group.Owner();
        if (tile.relativeScale < 1)
            gl.glStencilFunc(GL_EQUAL, FallbackStencilValue(tile.zoomLevel), 0xFF);
        else
            gl.glStencilFunc(GL_ALWAYS, 0, 0xFF);
    };

    for (size_t start = 0; start < groups.size();) {
        // Buildings cover the labels: these go just before the first batch of buildings.
        if (!labelsDrawn && !labels.empty() && DrawKeyIsThreeDimensional(groups[start]->key)) {
            // Otherwise the stencil function left by the previous group could cut the labels to a
            // substitute's area.
            gl.glDisable(GL_STENCIL_TEST);
            drawLabels();
            if (withAreas)
                gl.glEnable(GL_STENCIL_TEST);
        }
        size_t end = start + 1;
        // The groups are sorted, so a batch is a run of neighbours, each compared with the first
        // of the run.
        while (end < groups.size() && SameDrawBatch(*groups[start], *groups[end]))
            end++;
        for (size_t i = start; i < end; i++) {
            setStencil(*groups[i]);
            groups[i]->Draw();
        }
        // The second passes wait until the whole batch has had its first, so the first pass of one
        // tile cannot paint over the second pass of its neighbour.
        for (size_t i = start; i < end; i++) {
            setStencil(*groups[i]);
            groups[i]->DrawSecondPass();
        }
        start = end;
    }
    gl.glDisable(GL_STENCIL_TEST);
    // Reached with the labels still waiting when no building was drawn, or when there were no
    // groups at all.
    if (!labelsDrawn)
        drawLabels();
    if (m_marker)
        m_marker->Draw();
    // Notices come last so that they lie above the marker too.
    for (CLabelDrawData* labelData : labels)
        labelData->DrawNotices();
}

} // namespace ZandrivelCore
