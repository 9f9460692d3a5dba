/*
 * Builds a route segment from its parts and writes it as XML, with the turn nested ahead of the
 * points. The geometry is held in map units and becomes degrees only while writing, so the
 * projection passed in must suit the map the path came from.
 */
#include "mapdata/routes/RouteSegment.h"

#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Path.h"

#include <string>

#include <fmt/format.h>

namespace ZandrivelCore {

RouteSegment::RouteSegment(uint32_t featureInfo, const MString& name, const MString& ref, const MString& destination,
                           double distance, double travelTime, double turnTime, const MPath& path, int32_t section,
                           const ZandrivelCore::Turn& turn, const MString& instructions)
    : FeatureInfo(featureInfo), Name(name), Ref(ref), Destination(destination), Distance(distance),
      Time(travelTime + turnTime), TurnTime(turnTime), Section(section), Turn(turn), Instructions(instructions) {
    // A path without contours is accepted and leaves the segment with no points.
    if (path.ContourCount() == 0)
        return;
    const ContourView contour = path.Contour(0);
    Path.Points().reserve(contour.PointCount());
    for (size_t i = 0; i < contour.PointCount(); ++i)
        Path.Points().push_back(contour.At(i));
    Path.SetClosed(contour.IsClosed());
}

void RouteSegment::WriteXml(OutputStream& stream, const Projection& projection) const {
    auto write = [&stream](const std::string& text) { stream.Write(text.data(), text.size()); };
    write("<segment name='");
    stream.WriteXmlText(Name);
    write("' ref='");
    stream.WriteXmlText(Ref);
    write(fmt::format("' featureinfo='{}' distance='{}' time='{}' turntime='{}' section='{}'>\n", FeatureInfo, Distance,
                      Time, TurnTime, Section));
    // Adds no element when the turn's type is None, so the points may directly follow the opening
    // tag.
    Turn.WriteXml(stream);
    for (const Point& point : Path.Points()) {
        const Point2<double> degrees = projection.MapUnitsToDegrees(Point2<double>(point.x, point.y));
        // After projection y is the latitude and x the longitude. Ten significant digits are kept:
        // 123.45678901234 is written as 123.456789.
        write(fmt::format("<point lat='{:.10g}' lon='{:.10g}'/>\n", degrees.y, degrees.x));
    }
    write("</segment>\n");
}

} // namespace ZandrivelCore
