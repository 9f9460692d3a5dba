#pragma once

#include "api/find/internal/AsyncFindWorker.h"

#include <memory>

namespace ZandrivelCore {

class Framework;

// What a framework keeps for finding asynchronously: the find worker, made on
// first use over a copy of the framework. Destroying the service stops and
// joins the worker's thread.
class TFindService {
public:
    // The worker, made first over a copy of the framework; throws the copy's
    // failure with no worker kept.
    AsyncFindWorker& Worker(const Framework& owner);

private:
    std::unique_ptr<AsyncFindWorker> m_worker;
};

} // namespace ZandrivelCore
