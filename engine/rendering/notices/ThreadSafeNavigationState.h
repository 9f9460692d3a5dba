#pragma once

#include "mapdata/instructions/NavigationState.h"
#include "mapdata/routes/NavigatorTurn.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace ZandrivelCore {

class Route;

// What a legend shows of navigation: the route, the next turns and the
// navigator's state. The navigator writes it on its thread while a notice
// draws from a copy on another, so every field is reached under the mutex.
class ThreadSafeNavigationState {
public:
    // A copy of the fields taken at one moment.
    struct TSnapshot {
        std::shared_ptr<const Route> route;
        ZandrivelCore::NavigationState state = ZandrivelCore::NavigationState::None;
        NavigatorTurn first;
        NavigatorTurn second;
        NavigatorTurn continuation;
        double distance = 0;
        double time = 0;
        int32_t changeCount = 0;
        int32_t routeCount = 0;
    };

    // Stores a new route and moves both counters.
    void SetRoute(std::shared_ptr<const Route> route);
    // Stores the turns (absent ones as empty turns) with the distance and time
    // left, and moves the change counter.
    void SetTurns(const NavigatorTurn& first, const NavigatorTurn* second, const NavigatorTurn* continuation,
                  double distance, double time);
    // Stores the state; the counters stay, as a state alone changes no drawing of turns.
    void SetState(ZandrivelCore::NavigationState state);
    // Every field, copied under the mutex.
    TSnapshot Snapshot() const;
    // Moves with every new route and every new set of turns.
    int32_t ChangeCount() const;

private:
    mutable std::mutex m_mutex;
    TSnapshot m_fields;
};

} // namespace ZandrivelCore
