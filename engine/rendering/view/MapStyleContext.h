#pragma once

namespace ZandrivelCore {

class CMap;
struct TStyleSheetContext;

// What a style compile takes from the view: engine, style sheets, variables,
// current blend styles, style scale, resolution and night, at the rounded
// scale, with the variables "scale", "zoom" and "night" set to match. Other
// threads compile tile styles from such a snapshot without touching the view.
TStyleSheetContext StyleSheetContextOf(const CMap& map);

} // namespace ZandrivelCore
