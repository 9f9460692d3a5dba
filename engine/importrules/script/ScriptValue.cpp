/*
 * Values are built by the From functions, which set the type tag together with the one payload
 * that belongs to it: a scalar in the union, or a string, map, vector or pair in its own heap
 * object. The readers then switch on the tag to decide how to interpret the payload. Copies are
 * deep, and Footprint and Nesting recurse through the containers. A value that has been moved from
 * keeps its tag but loses its container, so assign to it again before reading it.
 */
#include "importrules/script/ScriptValue.h"

#include <algorithm>

namespace ZandrivelCore::ImportRules {

TScriptValue::TScriptValue(const TScriptValue& other) { CopyFrom(other); }

// Copies first and moves the copy in afterwards. If an allocation throws, the target is unchanged,
// and assigning a value from inside its own container works because the source is copied before
// the old container is freed.
TScriptValue& TScriptValue::operator=(const TScriptValue& other) {
    if (this != &other) {
        TScriptValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TScriptValue::~TScriptValue() = default;

// Expects a freshly constructed target: a container the source lacks is skipped, not reset, so a
// used target would keep its old one.
void TScriptValue::CopyFrom(const TScriptValue& other) {
    m_type = other.m_type;
    // Copies the whole union, so no switch on the tag is needed here.
    m_scalar = other.m_scalar;
    if (other.m_string)
        m_string = std::make_unique<std::string>(*other.m_string);
    if (other.m_map)
        m_map = std::make_unique<TMap>(*other.m_map);
    if (other.m_vector)
        m_vector = std::make_unique<TVector>(*other.m_vector);
    if (other.m_pair)
        m_pair = std::make_unique<TPair>(*other.m_pair);
}

TScriptValue TScriptValue::FromBool(bool value) noexcept {
    TScriptValue result;
    result.m_type = ScriptType::Bool;
    result.m_scalar.b = value;
    return result;
}

TScriptValue TScriptValue::FromChar(char value) noexcept {
    TScriptValue result;
    result.m_type = ScriptType::Char;
    result.m_scalar.c = value;
    return result;
}

TScriptValue TScriptValue::FromInt32(int32_t value) noexcept {
    TScriptValue result;
    result.m_type = ScriptType::Int32;
    result.m_scalar.i32 = value;
    return result;
}

TScriptValue TScriptValue::FromUInt32(uint32_t value) noexcept {
    TScriptValue result;
    result.m_type = ScriptType::UInt32;
    result.m_scalar.u32 = value;
    return result;
}

TScriptValue TScriptValue::FromInt64(int64_t value) noexcept {
    TScriptValue result;
    result.m_type = ScriptType::Int64;
    result.m_scalar.i64 = value;
    return result;
}

TScriptValue TScriptValue::FromUInt64(uint64_t value) noexcept {
    TScriptValue result;
    result.m_type = ScriptType::UInt64;
    result.m_scalar.u64 = value;
    return result;
}

TScriptValue TScriptValue::FromDouble(double value) noexcept {
    TScriptValue result;
    result.m_type = ScriptType::Double;
    result.m_scalar.d = value;
    return result;
}

// The string is allocated even for empty text, so String() has something to dereference whenever
// the tag is String. The map, vector and pair factories keep the same rule.
TScriptValue TScriptValue::FromString(std::string text) {
    TScriptValue result;
    result.m_type = ScriptType::String;
    result.m_string = std::make_unique<std::string>(std::move(text));
    return result;
}

TScriptValue TScriptValue::FromMap(TMap map) {
    TScriptValue result;
    result.m_type = ScriptType::Map;
    result.m_map = std::make_unique<TMap>(std::move(map));
    return result;
}

TScriptValue TScriptValue::FromVector(TVector vector) {
    TScriptValue result;
    result.m_type = ScriptType::Vector;
    result.m_vector = std::make_unique<TVector>(std::move(vector));
    return result;
}

TScriptValue TScriptValue::FromPair(TScriptValue first, TScriptValue second) {
    TScriptValue result;
    result.m_type = ScriptType::Pair;
    result.m_pair = std::make_unique<TPair>(std::move(first), std::move(second));
    return result;
}

// Kinds without a case, such as Bool or Double, come back as UInt64.
TScriptValue TScriptValue::FromIntegerBits(ScriptType type, uint64_t bits) noexcept {
    switch (type) {
        case ScriptType::Char:
            // Keeps the low eight bits: 0x141 becomes 0x41, 'A'.
            return FromChar(char(uint8_t(bits)));
        case ScriptType::Int32:
            // Cuts to 32 bits before changing the sign, so 0xFFFFFFFF becomes -1.
            return FromInt32(int32_t(uint32_t(bits)));
        case ScriptType::UInt32:
            return FromUInt32(uint32_t(bits));
        case ScriptType::Int64:
            return FromInt64(int64_t(bits));
        default:
            return FromUInt64(bits);
    }
}

// Int32 -1 gives 0xFFFFFFFFFFFFFFFF, while UInt32 4294967295 gives 0x00000000FFFFFFFF. Passing the
// result to FromIntegerBits with the same integer kind restores the value.
uint64_t TScriptValue::IntegerBits() const noexcept {
    switch (m_type) {
        case ScriptType::Bool:
            return m_scalar.b ? 1 : 0;
        case ScriptType::Char:
            // The result for bytes above 0x7F depends on whether the platform's char is signed.
            return uint64_t(int64_t(m_scalar.c));
        case ScriptType::Int32:
            return uint64_t(int64_t(m_scalar.i32));
        case ScriptType::UInt32:
            return m_scalar.u32;
        case ScriptType::Int64:
            return uint64_t(m_scalar.i64);
        case ScriptType::UInt64:
            return m_scalar.u64;
        // A Double also lands here and yields 0; it has to be read through AsDouble.
        default:
            return 0;
    }
}

// Unsigned kinds skip AsInt64 because the largest UInt64 would turn into -1.0 there. Integers
// beyond 2^53 may be rounded.
double TScriptValue::AsDouble() const noexcept {
    switch (m_type) {
        case ScriptType::Double:
            return m_scalar.d;
        case ScriptType::UInt32:
        case ScriptType::UInt64:
            return double(IntegerBits());
        default:
            return double(AsInt64());
    }
}

// Each nested value adds its own sizeof, so a vector of two Int32 values counts three times
// sizeof(TScriptValue). Strings count their length, not their capacity. The walk visits the whole
// tree, so its cost grows with the contents.
size_t TScriptValue::Footprint() const noexcept {
    size_t bytes = sizeof(TScriptValue);
    switch (m_type) {
        case ScriptType::String:
            return bytes + m_string->size();
        case ScriptType::Map:
            // An entry adds its key length, a flat 32 bytes and the value's footprint: "ab" mapped
            // to an integer adds 34 plus sizeof(TScriptValue).
            for (const auto& [key, value] : *m_map)
                bytes += key.size() + 32 + value.Footprint();
            return bytes;
        case ScriptType::Vector:
            for (const auto& value : *m_vector)
                bytes += value.Footprint();
            return bytes;
        case ScriptType::Pair:
            return bytes + m_pair->first.Footprint() + m_pair->second.Footprint();
        default:
            return bytes;
    }
}

// An empty container already counts as one level, and a vector holding a map of integers gives 2.
// Strings count as plain values.
size_t TScriptValue::Nesting() const noexcept {
    size_t inner = 0;
    switch (m_type) {
        case ScriptType::Map:
            for (const auto& entry : *m_map)
                inner = std::max(inner, entry.second.Nesting());
            return inner + 1;
        case ScriptType::Vector:
            for (const auto& value : *m_vector)
                inner = std::max(inner, value.Nesting());
            return inner + 1;
        case ScriptType::Pair:
            return std::max(m_pair->first.Nesting(), m_pair->second.Nesting()) + 1;
        default:
            return 0;
    }
}

const char* ScriptTypeName(ScriptType type) noexcept {
    switch (type) {
        case ScriptType::Void:
            return "void";
        case ScriptType::Bool:
            return "bool";
        case ScriptType::Char:
            return "char";
        case ScriptType::Int32:
            return "int";
        case ScriptType::UInt32:
            return "unsigned int";
        case ScriptType::Int64:
            return "long";
        case ScriptType::UInt64:
            return "unsigned long";
        case ScriptType::Double:
            return "double";
        case ScriptType::String:
            return "string";
        case ScriptType::Map:
            return "Map";
        case ScriptType::Vector:
            return "Vector";
        case ScriptType::Pair:
            return "Pair";
    }
    // Reached only by a number outside the enumeration. The switch has no default, so compilers
    // can warn when a new kind lacks a name.
    return "void";
}

} // namespace ZandrivelCore::ImportRules
