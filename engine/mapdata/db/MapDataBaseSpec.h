#pragma once

#include "foundation/core/String.h"

#include <memory>

namespace ZandrivelCore {

class Projection;

// What a new data base is made from. The in-memory database takes the first
// three; an accessor that creates a data base file takes all four.
struct MapDataBaseSpec {
    std::shared_ptr<const Projection> projection;
    String dataSetName;
    String copyright;
    String fileName;
};

} // namespace ZandrivelCore
