#pragma once

namespace ZandrivelCore::Pirun {

// Prepares the HTTP transport once per process; later calls change nothing.
// Safe to call from several threads at once.
void MarkInitialized();

} // namespace ZandrivelCore::Pirun
