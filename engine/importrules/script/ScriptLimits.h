#pragma once

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore::ImportRules {

// What one run of a rule script may use. A script comes with the rules
// document, so it must not hang a tile thread, overflow its stack or fill the
// memory; passing a limit is an evaluation error. Steps are counted, not time,
// so a run fails the same way on every machine.
struct TScriptLimits {
    // Nodes evaluated, loop rounds and every KBytesPerStep bytes a library
    // function walks.
    uint64_t steps = 1000000;
    // Nesting of the text (brackets, blocks, operators) and of containers.
    size_t nesting = 200;
    // Groups a run may open.
    size_t groups = 200;
    size_t stringBytes = size_t(1) << 20;
    size_t containerElements = 100000;
    // Strings and containers made or copied in a run, with the globals kept
    // from earlier runs counted at its start.
    size_t totalBytes = size_t(64) << 20;
};

// Bytes of work a library function may do for one step.
inline constexpr size_t KScriptBytesPerStep = 1024;

} // namespace ZandrivelCore::ImportRules
