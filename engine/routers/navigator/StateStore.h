#pragma once

#include <memory>
#include <vector>

namespace ZandrivelCore {

class MapObject;

// A map object near the traveller, and whether it warns of something.
struct TNearbyObject {
    std::shared_ptr<const MapObject> Object;
    bool Warning = false;
};

// The navigator's nearby objects, shared with the framework that shows them.
// Nothing in the navigator adds definitions of what counts as nearby, so the
// navigator itself leaves the list empty.
class StateStore {
public:
    // Whether the list changed since the last call; clears the mark.
    bool TakeChange() noexcept {
        const bool changed = m_changed;
        m_changed = false;
        return changed;
    }
    // Replaces the list and marks it changed.
    void SetObjects(std::vector<TNearbyObject> objects) {
        m_objects = std::move(objects);
        m_changed = true;
    }
    // Empties the list, marking a change when it held objects.
    void Clear() noexcept {
        m_changed = m_changed || !m_objects.empty();
        m_objects.clear();
    }
    const std::vector<TNearbyObject>& Objects() const noexcept { return m_objects; }

private:
    std::vector<TNearbyObject> m_objects;
    bool m_changed = false;
};

} // namespace ZandrivelCore
