#pragma once

#include "api/edit/EditableObject.h"

#include <memory>

namespace ZandrivelCore {

// What a framework keeps for editing lines and polygons: the editable object,
// made over the built-in writable map when the framework has one.
class TEditSession {
public:
    // The editable object; null without a built-in writable map.
    EditableObject* Editable() const noexcept { return m_editable.get(); }
    // The editable object; throws Result::NotFound without one, as when no object is being edited.
    EditableObject& Required() const;
    // Makes the editable object over the set when the set holds the built-in writable map.
    void Make(const std::shared_ptr<FrameworkMapDataSet>& dataSet);

private:
    std::unique_ptr<EditableObject> m_editable;
};

} // namespace ZandrivelCore
