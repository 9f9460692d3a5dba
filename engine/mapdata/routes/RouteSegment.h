#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/Turn.h"

#include <cstdint>

namespace ZandrivelCore {

class MPath;
class OutputStream;
class Projection;

// One stretch of a route between two turns.
struct RouteSegment {
    // The unknown non-route, section 0, the default turn.
    RouteSegment() = default;
    // Copies the texts, the first contour of the path with its closed flag and
    // the turn; Time is the travel time plus the turn time. Route assembly
    // passes the turn time in whole seconds.
    RouteSegment(uint32_t featureInfo, const MString& name, const MString& ref, const MString& destination,
                 double distance, double travelTime, double turnTime, const MPath& path, int32_t section,
                 const ZandrivelCore::Turn& turn, const MString& instructions);

    // The road's feature-info word.
    uint32_t FeatureInfo = ZandrivelCore::FeatureInfo::KDefaultWord;
    String Name;
    String Ref;
    // The road's "_d" attribute, shown after the word for "to".
    String Destination;
    // Metres.
    double Distance = 0;
    // Seconds: travel time plus TurnTime.
    double Time = 0;
    // Seconds spent in the turn at the segment's start.
    double TurnTime = 0;
    // Map units.
    OnCurveContour Path;
    // The leg: 0 from the first route point to the second, and so on.
    int32_t Section = 0;
    // The turn at the segment's start.
    ZandrivelCore::Turn Turn;
    // Text of a directions service, used in place of a generated instruction.
    String Instructions;

    // Adds the following segment to this step: its distance, time and points;
    // names and refs that differ from the following segment's are emptied
    // unless it is in a roundabout, and the instructions are dropped.
    void MergeNext(const RouteSegment& next);

    // Writes the segment element of a route document with its turn and its
    // points in degrees through the projection. Throws what the stream or the
    // projection throws.
    void WriteXml(OutputStream& stream, const Projection& projection) const;
};

} // namespace ZandrivelCore
