/*
 * Builds the triangles of a tile's solid lines and polygon borders, then draws them in one or two
 * passes. The constructor settles the widths first, gathers the contours of the object range,
 * joins the open ones that meet end to end and has the contour writer append them to the tile's
 * shared arrays. The group keeps its first vertex and vertex count, so positions and corner codes
 * must grow in step. Each pass sends its own width in corner-code units, which lets the same
 * triangles serve border and centre.
 */
#include "gpu/groups/LineDrawGroup.h"

#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/TileUnits.h"
#include "gpu/drawdata/VectorObjectGroup.h"
#include "gpu/groups/LineGroupObjects.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/draw/MapStore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// Corner codes (u + 2) + 16 × (v + 2) of the line shader.
constexpr int8_t KLineCodeOuterSide = 66;
// Here u = 0 and v = -2, while 66 is 2 + 16 × 4 and has v = 2, so v passes 0 on the centre line.
constexpr int8_t KLineCodeInnerSide = 2;
// The base of a cap or join triangle runs along v = 0 from u = -2 (code 32) to u = 2 (code 36);
// its tip takes code 66.
constexpr int8_t KLineCodeFirstBase = 32;
constexpr int8_t KLineCodeSecondBase = 36;

using LineJoinKey = std::pair<int32_t, int32_t>;
using LineJoinContour = std::vector<Point>;

// Writes one contour's quads, joins and caps into the tile's line arrays.
class LineContourWriter {
public:
    LineContourWriter(TTileVertexArrays& arrays, double halfExtent, bool roundedCaps)
        : m_arrays(arrays), m_halfExtent(halfExtent), m_roundedCaps(roundedCaps) {}

    void Write(const std::vector<Point>& points, bool closed) {
        const size_t count = points.size();
        if (count < 2)
            return;
        // A ring that repeats its first point already has all its segments. Four distinct corners
        // need a fourth segment back to the start; five points whose last equals the first also
        // give four.
        const bool closing = closed && points.back() != points.front();
        const size_t segments = closing ? count : count - 1;
        for (size_t s = 0; s < segments; s++) {
            // With a closing segment the loop starts on it: for four points, s = 0 runs from point
            // 3 to point 0 and s = 1 from point 0 to point 1.
            const Point& from = closing ? points[(s + count - 1) % count] : points[s];
            const Point& to = closing ? points[s] : points[s + 1];
            const double px = from.x, py = from.y, cx = to.x, cy = to.y;
            const double length = std::hypot(cx - px, cy - py);
            // A repeated point has no direction, so (1, 0) avoids a division by zero. The quad
            // then has no area, but caps and joins keep their size.
            const double dx = length > 0 ? (cx - px) / length : 1;
            const double dy = length > 0 ? (cy - py) / length : 0;
            const double nx = -dy * m_halfExtent, ny = dx * m_halfExtent;
            const double ax = dx * m_halfExtent, ay = dy * m_halfExtent;
            Vertex(px + nx, py + ny, KLineCodeOuterSide);
            Vertex(px - nx, py - ny, KLineCodeInnerSide);
            Vertex(cx - nx, cy - ny, KLineCodeInnerSide);
            Vertex(px + nx, py + ny, KLineCodeOuterSide);
            Vertex(cx - nx, cy - ny, KLineCodeInnerSide);
            Vertex(cx + nx, cy + ny, KLineCodeOuterSide);
            if (s == 0 && !closed && m_roundedCaps) {
                Vertex(px - nx, py - ny, KLineCodeFirstBase);
                Vertex(px + nx, py + ny, KLineCodeSecondBase);
                Vertex(px - ax, py - ay, KLineCodeOuterSide);
            }
            const bool last = s + 1 == segments;
            // The forward triangle fills the gap at a turn and doubles as the end cap. Only an
            // open contour without rounded caps omits it, on its last segment: three points then
            // give 15 vertices, against 21 with caps.
            if (!last || closed || m_roundedCaps) {
                Vertex(cx + nx, cy + ny, KLineCodeFirstBase);
                Vertex(cx - nx, cy - ny, KLineCodeSecondBase);
                Vertex(cx + ax, cy + ay, KLineCodeOuterSide);
            }
        }
    }

private:
    // One code goes with two shorts, so the number of codes is the number of vertices.
    void Vertex(double x, double y, int8_t code) {
        m_arrays.linePositions.push_back(TileUnitsToShort(x));
        m_arrays.linePositions.push_back(TileUnitsToShort(y));
        m_arrays.lineCornerCodes.push_back(code);
    }

    TTileVertexArrays& m_arrays;
    double m_halfExtent;
    bool m_roundedCaps;
};

std::vector<Point> LineContourPoints(const ContourView& contour) {
    std::vector<Point> points(contour.PointCount());
    for (size_t i = 0; i < points.size(); i++)
        points[i] = Point(contour.At(i));
    return points;
}

// Appends contour a to b where their ends meet, the shared point once.
void AppendLineAtSharedEnd(LineJoinContour& b, const LineJoinContour& a) {
    // Both lists must have points. With b = A B and a = C B the second case adds a backwards
    // without its B, giving A B C.
    if (b.back() == a.front())
        b.insert(b.end(), a.begin() + 1, a.end());
    else if (b.back() == a.back())
        b.insert(b.end(), a.rbegin() + 1, a.rend());
    else if (a.back() == b.front())
        b.insert(b.begin(), a.begin(), a.end() - 1);
    else if (a.front() == b.front())
        b.insert(b.begin(), a.rbegin(), a.rend() - 1);
}

// Joins contours that meet end to end, each at most twice as it is added,
// so that a road cut into several objects is one polyline with joins.
void JoinLineContours(std::vector<LineJoinContour>& contours) {
    // Maps a free end to the index of its contour. Where three lines meet, the first two join and
    // use up the entry, so the third stays apart.
    std::map<LineJoinKey, size_t> ends;
    const auto keyOf = [](const Point& point) { return LineJoinKey(point.x, point.y); };
    for (size_t index = 0; index < contours.size(); index++) {
        if (contours[index].empty())
            continue;
        size_t a = index;
        // Two rounds, one for each end. With AB and CD stored, BC first extends AB to ABC, which
        // then joins CD and leaves ABCD in the slot of CD.
        for (int repeat = 0; repeat < 2; repeat++) {
            auto found = ends.find(keyOf(contours[a].front()));
            if (found == ends.end())
                found = ends.find(keyOf(contours[a].back()));
            if (found == ends.end())
                break;
            const size_t b = found->second;
            // Both ends must go: with its free end still listed, the joined contour would find
            // itself in the next round.
            ends.erase(keyOf(contours[b].front()));
            ends.erase(keyOf(contours[b].back()));
            if (!contours[b].empty() && !contours[a].empty())
                AppendLineAtSharedEnd(contours[b], contours[a]);
            // Emptied, not removed, so that the indices in the map stay valid; the writer skips
            // contours of fewer than two points.
            contours[a].clear();
            a = b;
        }
        if (!contours[a].empty()) {
            ends[keyOf(contours[a].front())] = a;
            ends[keyOf(contours[a].back())] = a;
        }
    }
}

} // namespace

bool LineGroupStrokesObject(const MapObject& object) {
    const auto mark = StoreMark(object.Indices());
    if (mark == StoreMark::BorderSplitOff)
        return false;
    // The polygon the store derives from a border is filled, never stroked.
    return !(mark == StoreMark::FromBorder && object.ObjectType() == MapObjectType::Polygon);
}

void SubstituteLineGroupBorder(CDrawGroup& group, const TVectorObjectGroup& objectGroup) {
    if (objectGroup.kind != VectorObjectGroupKind::Polygon)
        return;
    // A polygon's border draws alone, in the second pass.
    group.width = group.borderWidth;
    group.color = group.borderColor;
    // Without a border width the first pass returns at once, and the full width becomes the width
    // just copied.
    group.borderWidth = 0;
}

float LineGroupFullWidth(const CDrawGroup& group) noexcept { return std::max(group.width, group.borderWidth); }

void DrawLinePassTriangles(QOpenGLFunctions& gl, const TLinePassAttributes& attributes, const TLinePassArrays& arrays,
                           Color color, const CDrawGroup& group) {
    gl.glBindBuffer(GL_ARRAY_BUFFER, arrays.positions);
    gl.glVertexAttribPointer(GLuint(attributes.position), 2, GL_SHORT, GL_FALSE, 4, nullptr);
    gl.glEnableVertexAttribArray(GLuint(attributes.position));
    gl.glBindBuffer(GL_ARRAY_BUFFER, arrays.second);
    gl.glVertexAttribPointer(GLuint(attributes.second), 1, arrays.secondType, GL_FALSE, arrays.secondStride, nullptr);
    gl.glEnableVertexAttribArray(GLuint(attributes.second));
    SetColorAttribute(gl, attributes.color, color);
    gl.glDrawArrays(GL_TRIANGLES, GLint(group.firstVertex), GLsizei(group.vertexCount));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDisableVertexAttribArray(GLuint(attributes.position));
    gl.glDisableVertexAttribArray(GLuint(attributes.second));
}

CLineDrawGroup::CLineDrawGroup(COpenGLESVectorTileDrawData& owner, std::shared_ptr<CLineShader> lineShader,
                               const TVectorObjectGroup& objectGroup, double unitsPerPixel, double styleResolution)
    : CDrawGroup(owner, std::move(lineShader), &objectGroup), m_tile(&owner) {
    TTileVertexArrays& arrays = *owner.VertexArrays();
    firstVertex = arrays.lineCornerCodes.size();
    m_roundedCaps = roundedCap == 1;
    SubstituteLineGroupBorder(*this, objectGroup);
    // The casing of a bordered line is its full width: the quads and the
    // code unit must reach that far, or the casing is cut to the centre.
    const double fullWidth = LineGroupFullWidth(*this);
    // The side lies a full width from the centre line, twice what the stroke needs at this scale,
    // leaving room for the soft edge. Width 4 at 16 units a pixel gives 64, with the stroke's side
    // at 32.
    m_halfExtent = std::max(1.0, fullWidth * unitsPerPixel);
    // Decided before the writer is made, which copies the flag. Width 2 at resolution 0.5 gives 1
    // and loses its caps, though not its joins.
    if (fullWidth * styleResolution <= 1)
        m_roundedCaps = false;

    LineContourWriter writer(arrays, m_halfExtent, m_roundedCaps);
    std::vector<LineJoinContour> joinList;
    if (objectGroup.objects) {
        const MapObjectList& objects = *objectGroup.objects;
        for (size_t i = objectGroup.first; i < objectGroup.end && i < objects.size(); i++) {
            const MapObject& object = *objects[i];
            if (!LineGroupStrokesObject(object))
                continue;
            for (size_t c = 0; c < object.ContourCount(); c++) {
                const ContourView contour = object.Contour(c);
                if (object.ObjectType() == MapObjectType::Polygon)
                    writer.Write(LineContourPoints(contour), contour.IsClosed());
                else
                    joinList.push_back(LineContourPoints(contour));
            }
        }
    }
    // Joining waits until the whole range is gathered, since the pieces of a line can come from
    // different objects.
    JoinLineContours(joinList);
    for (const LineJoinContour& contour : joinList)
        writer.Write(contour, false);
    vertexCount = arrays.lineCornerCodes.size() - firstVertex;
}

CLineDrawGroup::~CLineDrawGroup() = default;

void CLineDrawGroup::Draw() { DrawPass(borderWidth, borderColor); }

void CLineDrawGroup::DrawSecondPass() { DrawPass(width, color); }

void CLineDrawGroup::DrawPass(float passWidth, Color passColor) {
    if (passWidth <= 0 || vertexCount == 0)
        return;
    const auto& lineShader = static_cast<const CLineShader&>(*shader);
    QOpenGLFunctions& gl = lineShader.Gl();
    lineShader.Use(m_tile->tileMatrix);
    // Corner-code units a pixel. The early return above rules out a full width of zero here.
    const float b = 2.0f / (LineGroupFullWidth(*this) / m_tile->relativeScale);
    // Half the pass width plus half a pixel for the edge. At full width 4 and relative scale 1, b
    // is 0.5; a pass of width 4 sends 1.25 and one of width 2 sends 0.75.
    gl.glUniform2f(lineShader.lineWidth, (passWidth * 0.5f + 0.5f) * b, b);
    const auto& buffers = m_tile->BufferNames();
    DrawLinePassTriangles(
        gl, {lineShader.vertexPosition, lineShader.uv, lineShader.vertexColor},
        {buffers[TTileVertexArrays::LinePositions], buffers[TTileVertexArrays::LineCornerCodes], GL_BYTE, 1}, passColor,
        *this);
}

} // namespace ZandrivelCore
