#pragma once

#include "importrules/script/ScriptValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore::ImportRules {

// The kinds of node of a parsed script.
enum class ScriptNodeKind : uint8_t {
    Literal,      // value
    Identifier,   // name
    Interpolated, // children: parts turned to text and joined
    VectorLiteral,
    MapLiteral, // children: key, value, key, value...
    Unary,      // op, child
    Prefix,     // op "++"/"--", child
    Postfix,    // op "++"/"--", child
    Binary,     // op, left, right
    Logical,    // op "&&"/"||", left, right
    Ternary,    // condition, then, else
    Assign,     // op "=", "+=", ...; target, value
    Call,       // name, arguments (the receiver of x.f() first)
    Index,      // container, index
    Declare,    // op "var"/"auto"/"global", name, optional initial value
    Block,      // statements
    If,         // condition, then block, optional else
    While,      // condition, body
    For,        // init, condition, step (each may be Empty), body
    RangedFor,  // name, container, body
    Break,
    Continue,
    Empty,
};

// One node of a parsed script: a tree the interpreter walks, made once per
// script text and only read afterwards.
struct TScriptNode {
    ScriptNodeKind kind = ScriptNodeKind::Empty;
    uint32_t line = 0;
    uint32_t column = 0;
    // Levels of nodes below and including this one; the parser bounds it.
    uint32_t depth = 1;
    // True when evaluating the node or a node below it may change variables.
    bool effects = false;
    // Operator, name or declaration keyword.
    std::string text;
    TScriptValue value;
    std::vector<std::unique_ptr<TScriptNode>> children;
};

} // namespace ZandrivelCore::ImportRules
