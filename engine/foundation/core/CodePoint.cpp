/*
 * Answers property and case queries for one code point through a two-stage table look-up that ends
 * in a record shared by many code points. Records hold distances rather than targets, so a mapping
 * adds to or subtracts from the code point itself. One case distance serves both directions, and
 * LowerCaseMark tells which applies. Characters that this scheme cannot express are handled by
 * explicit checks.
 */
#include "foundation/core/CodePoint.h"

#include "foundation/core/UnicodePropertyTable.h"

namespace ZandrivelCore {

namespace {

using UnicodeTable::Record;

// Negative values and values above U+FFFF have no record.
const Record* RecordOf(int codePoint) noexcept {
    // The unsigned cast turns -1 into 0xFFFFFFFF, so one comparison rejects both ends of the
    // range.
    if (uint32_t(codePoint) > 0xFFFF)
        return nullptr;
    uint32_t c = uint32_t(codePoint);
    // The high byte picks a page start and the low byte the place within it: U+05D0 reads
    // RecordIndexes at PageIndex[5] + 0xD0.
    return &UnicodeTable::Records[UnicodeTable::RecordIndexes[UnicodeTable::PageIndex[c >> 8] + (c & 0xFF)]];
}

// Each stands between its upper-case form, one below, and its lower-case form, one above, so a
// single case distance cannot serve it.
constexpr int TitleCaseDigraphs[] = {0x01C5, 0x01C8, 0x01CB, 0x01F2};

bool IsTitleCaseDigraph(int c) noexcept {
    for (int digraph : TitleCaseDigraphs) {
        if (c == digraph)
            return true;
    }
    return false;
}

CaseMapping One(int c) noexcept {
    CaseMapping mapping;
    mapping.codePoints[0] = c;
    mapping.count = 1;
    return mapping;
}

} // namespace

uint32_t CodePoint::Category() const noexcept {
    const Record* record = RecordOf(m_value);
    // LowerCaseMark shares the field with the category bit and must not reach callers.
    return record ? record->category & ~UnicodeTable::LowerCaseMark : Cn;
}

uint32_t CodePoint::BidiType() const noexcept {
    const Record* record = RecordOf(m_value);
    return record ? record->bidiClass : ON;
}

CaseMapping CodePoint::LowerCase() const noexcept {
    const Record* record = RecordOf(m_value);
    if (record && (record->category & UnicodeTable::LowerCaseMark))
        return One(m_value + record->caseDelta);
    if (IsTitleCaseDigraph(m_value))
        return One(m_value + 1);
    return One(m_value);
}

CaseMapping CodePoint::UpperCase() const noexcept {
    if (m_value == 0x00DF) {
        CaseMapping mapping;
        mapping.codePoints[0] = mapping.codePoints[1] = 'S';
        mapping.count = 2;
        return mapping;
    }
    const Record* record = RecordOf(m_value);
    // The order of Records matters here: those before UnassignedRecord are excluded from the
    // subtraction.
    if (record && !(record->category & UnicodeTable::LowerCaseMark) &&
        record >= &UnicodeTable::Records[UnicodeTable::UnassignedRecord])
        return One(m_value - record->caseDelta);
    if (IsTitleCaseDigraph(m_value))
        return One(m_value - 1);
    return One(m_value);
}

CaseMapping CodePoint::TitleCase() const noexcept {
    if (m_value >= 0x01C4 && m_value <= 0x01F3) {
        for (int digraph : TitleCaseDigraphs) {
            // U+01CC lies within one of U+01CB and gives U+01CB; U+01F0 matches no digraph and
            // goes on to UpperCase.
            if (m_value >= digraph - 1 && m_value <= digraph + 1)
                return One(digraph);
        }
    }
    return UpperCase();
}

int CodePoint::FoldAccent() const noexcept {
    if (m_value >= 0x00C0 && m_value <= 0x017F)
        return UnicodeTable::AccentFolds[m_value - 0x00C0];
    return m_value;
}

int CodePoint::Mirror() const noexcept {
    const Record* record = RecordOf(m_value);
    return record ? m_value + record->mirrorDelta : m_value;
}

bool CodePoint::IsAlphanumeric() const noexcept { return (Category() & LetterOrNumber) != 0; }

// Tab and the line controls are not separators by category, so the range test below is what makes
// them whitespace. Negative values go to the table query, which answers false.
bool CodePoint::IsWhitespace() const noexcept {
    // The common characters are answered without the table.
    if (m_value >= 0 && m_value < 0x1680)
        return (m_value >= 0x09 && m_value <= 0x0D) || m_value == 0x20 || m_value == 0x85 || m_value == 0xA0;
    return (Category() & Separator) != 0;
}

} // namespace ZandrivelCore
