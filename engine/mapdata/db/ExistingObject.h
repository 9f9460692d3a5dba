#pragma once

namespace ZandrivelCore {

// What an insertion does when an object with its identifier exists.
enum class ExistingObject {
    // The existing object stays; the new one is dropped.
    Keep,
    // The new object takes its place.
    Replace,
};

} // namespace ZandrivelCore
