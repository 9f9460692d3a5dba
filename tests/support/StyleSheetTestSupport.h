#pragma once

#include "foundation/core/Result.h"
#include "graphics/context/Engine.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"

#include <memory>
#include <string>

namespace ZandrivelCore::Test {

// A context over one style sheet, with an engine so that icons can be made.
inline TStyleSheetContext StyleContext(const std::string& sheet, double scale = 10000,
                                       std::shared_ptr<CEngine> engine = nullptr) {
    TStyleSheetContext context;
    context.engine = engine ? std::move(engine) : std::make_shared<CEngine>();
    context.styleSheets.push_back(std::make_shared<StyleSheetData>(sheet.data(), sheet.size()));
    context.SetScale(scale);
    return context;
}

inline std::string StyleSheet(const std::string& body) {
    return "<ZandrivelStyleSheet>" + body + "</ZandrivelStyleSheet>";
}

// The sheet of one layer around the body.
inline std::string LayerSheet(const std::string& body) { return StyleSheet("<layer name='a'>" + body + "</layer>"); }

inline std::unique_ptr<CMapStyle> CompileStyle(const std::string& sheet, double scale = 10000,
                                               std::shared_ptr<CEngine> engine = nullptr) {
    return std::make_unique<CMapStyle>(StyleContext(sheet, scale, std::move(engine)), nullptr);
}

inline uint32_t StyleCompileCode(const std::string& sheet, double scale = 10000) {
    return ResultOf([&] { CMapStyle style(StyleContext(sheet, scale), nullptr); });
}

} // namespace ZandrivelCore::Test
