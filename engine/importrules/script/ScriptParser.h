#pragma once

#include "importrules/script/ScriptError.h"
#include "importrules/script/ScriptNode.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace ZandrivelCore::ImportRules {

// Parses a script text into a block of statements. Throws TScriptError at the
// first syntax error, and when brackets, blocks or operators nest deeper than
// maxNesting (so that neither parsing nor running the tree can overflow the stack).
std::unique_ptr<TScriptNode> ParseScript(std::string_view text, size_t maxNesting);

// A script text parsed once: its tree, or the syntax error every run reports.
struct TParsedScript {
    std::unique_ptr<TScriptNode> tree;
    std::optional<TScriptError> error;
};

// ParseScript with the error kept instead of thrown.
TParsedScript ParseScriptText(std::string_view text, size_t maxNesting);

} // namespace ZandrivelCore::ImportRules
