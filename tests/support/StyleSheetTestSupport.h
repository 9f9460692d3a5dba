#pragma once

#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "graphics/context/Engine.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"

#include <initializer_list>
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

// A context over several sheets read in order, without an engine (no icons).
inline TStyleSheetContext SheetsContext(std::initializer_list<std::string> sheets, double scale = 10000) {
    TStyleSheetContext context;
    for (const std::string& sheet : sheets)
        context.styleSheets.push_back(std::make_shared<StyleSheetData>(sheet.data(), sheet.size()));
    context.SetScale(scale);
    return context;
}

inline uint32_t StyleCompileCode(const TStyleSheetContext& context, XmlErrorLocation* location = nullptr) {
    return ResultOf([&] { CMapStyle style(context, location); });
}

// A definition's text, or "(none)" when the style has no such definition.
inline std::string DefinitionOf(const CMapStyle& style, const char* id) {
    const String* text = style.DefinitionText(String(id));
    return text ? text->ToUtf8() : std::string("(none)");
}

} // namespace ZandrivelCore::Test
