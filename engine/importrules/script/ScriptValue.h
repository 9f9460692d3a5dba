#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ZandrivelCore::ImportRules {

// The kinds of value a rule script handles. The integer kinds follow C++'s int,
// unsigned, long and unsigned long, so arithmetic promotes as it does there.
enum class ScriptType : uint8_t {
    Void,
    Bool,
    Char,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Double,
    String,
    Map,
    Vector,
    Pair,
};

// One script value. Containers are held by value: copying a value copies what
// it holds, so values form trees and never cycles; scripts share a container
// only through a reference to the variable that holds it.
class TScriptValue {
public:
    using TMap = std::map<std::string, TScriptValue>;
    using TVector = std::vector<TScriptValue>;
    using TPair = std::pair<TScriptValue, TScriptValue>;

    TScriptValue() noexcept = default;
    TScriptValue(const TScriptValue& other);
    TScriptValue(TScriptValue&& other) noexcept = default;
    TScriptValue& operator=(const TScriptValue& other);
    TScriptValue& operator=(TScriptValue&& other) noexcept = default;
    ~TScriptValue();

    static TScriptValue FromBool(bool value) noexcept;
    static TScriptValue FromChar(char value) noexcept;
    static TScriptValue FromInt32(int32_t value) noexcept;
    static TScriptValue FromUInt32(uint32_t value) noexcept;
    static TScriptValue FromInt64(int64_t value) noexcept;
    static TScriptValue FromUInt64(uint64_t value) noexcept;
    static TScriptValue FromDouble(double value) noexcept;
    static TScriptValue FromString(std::string text);
    static TScriptValue FromMap(TMap map);
    static TScriptValue FromVector(TVector vector);
    static TScriptValue FromPair(TScriptValue first, TScriptValue second);
    // An integer of the kind, from its bits (cut to the kind's width).
    static TScriptValue FromIntegerBits(ScriptType type, uint64_t bits) noexcept;

    ScriptType Type() const noexcept { return m_type; }
    bool IsVoid() const noexcept { return m_type == ScriptType::Void; }
    // True for the integer kinds and char.
    bool IsInteger() const noexcept { return m_type >= ScriptType::Char && m_type <= ScriptType::UInt64; }
    // True for the integer kinds, char and double.
    bool IsNumber() const noexcept { return m_type >= ScriptType::Char && m_type <= ScriptType::Double; }

    bool Bool() const noexcept { return m_scalar.b; }
    char Char() const noexcept { return m_scalar.c; }
    // The integer's value sign-extended or zero-extended to 64 bits.
    uint64_t IntegerBits() const noexcept;
    // An integer kind's or char's value as a signed 64-bit number (an unsigned
    // long above INT64_MAX wraps).
    int64_t AsInt64() const noexcept { return int64_t(IntegerBits()); }
    // Any number as a double.
    double AsDouble() const noexcept;

    const std::string& String() const noexcept { return *m_string; }
    std::string& String() noexcept { return *m_string; }
    const TMap& Map() const noexcept { return *m_map; }
    TMap& Map() noexcept { return *m_map; }
    const TVector& Vector() const noexcept { return *m_vector; }
    TVector& Vector() noexcept { return *m_vector; }
    const TPair& Pair() const noexcept { return *m_pair; }
    TPair& Pair() noexcept { return *m_pair; }

    // Bytes held by the value and everything in it, for the memory budget.
    size_t Footprint() const noexcept;
    // Levels of containers in the value: 0 for a plain value.
    size_t Nesting() const noexcept;

private:
    void CopyFrom(const TScriptValue& other);

    ScriptType m_type = ScriptType::Void;
    union {
        bool b;
        char c;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        uint64_t u64;
        double d;
    } m_scalar = {};
    std::unique_ptr<std::string> m_string;
    std::unique_ptr<TMap> m_map;
    std::unique_ptr<TVector> m_vector;
    std::unique_ptr<TPair> m_pair;
};

// The name a script's error texts give the kind.
const char* ScriptTypeName(ScriptType type) noexcept;

} // namespace ZandrivelCore::ImportRules
