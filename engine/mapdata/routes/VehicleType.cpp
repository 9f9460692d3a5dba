/*
 * Derives the KOther bit from the dimensions and HazMat, leaving the other access bits alone: a
 * Height of 3.5 sets it, a Height of -1 doesn't and becomes 0.
 */
#include "mapdata/routes/VehicleType.h"

namespace ZandrivelCore {

void VehicleType::Normalize() noexcept {
    double* const dimensions[] = {&Weight, &AxleLoad, &DoubleAxleLoad, &TripleAxleLoad, &Height, &Width, &Length};
    bool limited = HazMat;
    for (double* dimension : dimensions)
        limited = limited || *dimension > 0;
    AccessFlags = limited ? AccessFlags | KOther : AccessFlags & ~KOther;
    for (double* dimension : dimensions)
        if (*dimension < 0)
            *dimension = 0;
}

} // namespace ZandrivelCore
