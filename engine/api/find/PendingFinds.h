#pragma once

namespace ZandrivelCore {

// What a newly queued asynchronous find does to the finds still waiting.
enum class PendingFinds {
    // They run and answer, in the order queued.
    Keep,
    // They are dropped unanswered: a newer question replaces them.
    Drop,
};

} // namespace ZandrivelCore
