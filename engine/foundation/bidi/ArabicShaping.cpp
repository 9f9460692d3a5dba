#include "foundation/bidi/ArabicShaping.h"

namespace ZandrivelCore {

namespace {

constexpr char16_t Lam = 0x0644;
constexpr size_t NoEntry = size_t(-1);

enum class Joining {
    None,
    Right,
    Left,
    Dual
};

// Harakat sit on a letter and never break or take part in joining.
bool IsTransparent(char16_t unit) noexcept { return unit >= 0x064B && unit <= 0x0655; }

size_t EntryOf(char16_t unit) noexcept {
    if (unit < ArabicShapingFirst || unit > ArabicShapingLast)
        return NoEntry;
    return unit - ArabicShapingFirst;
}

// Index into the ligature entries for an alef that can join a lam, else NoEntry.
size_t LamAlefEntryOf(char16_t unit) noexcept {
    switch (unit) {
        case 0x0622:
            return ArabicLamAlefEntry;
        case 0x0623:
            return ArabicLamAlefEntry + 1;
        case 0x0625:
            return ArabicLamAlefEntry + 2;
        case 0x0627:
            return ArabicLamAlefEntry + 3;
        default:
            return NoEntry;
    }
}

Joining JoiningOf(size_t entry) noexcept {
    if (entry == NoEntry)
        return Joining::None;
    const char16_t* forms = ArabicShapingForms[entry];
    if (forms[1] || (forms[0] && forms[2]))
        return Joining::Dual;
    if (forms[2])
        return Joining::Right;
    if (forms[0])
        return Joining::Left;
    return Joining::None;
}

// Joins towards the letter logically before it (to its right in display order).
bool JoinsBefore(Joining j) noexcept { return j == Joining::Right || j == Joining::Dual; }
// Joins towards the letter logically after it (to its left in display order).
bool JoinsAfter(Joining j) noexcept { return j == Joining::Left || j == Joining::Dual; }

size_t NextToTheRight(const char16_t* units, size_t count, size_t i) noexcept {
    for (size_t k = i + 1; k < count; ++k)
        if (!IsTransparent(units[k]))
            return k;
    return count;
}

char16_t IsolatedForm(size_t entry) noexcept {
    if (entry >= ArabicLamAlefEntry)
        return char16_t(ArabicShapingForms[entry][2] - 1);
    return char16_t(ArabicShapingFirst + entry);
}

char16_t ChooseForm(size_t entry, bool followingJoins, bool precedingJoins) noexcept {
    const char16_t* forms = ArabicShapingForms[entry];
    char16_t form = 0;
    if (!followingJoins)
        form = precedingJoins ? forms[2] : 0;
    else if (!precedingJoins)
        form = forms[0];
    else
        form = forms[1] ? forms[1] : forms[2];
    return form ? form : IsolatedForm(entry);
}

} // namespace

size_t ShapeArabic(char16_t* units, size_t count) noexcept {
    size_t removed = 0;
    // The joining type of the nearest letter to the left, taken before it was
    // replaced by its form, and the ligature entry waiting for a lam whose alef
    // lay to its left.
    Joining left = Joining::None;
    size_t pendingLigature = NoEntry;
    size_t pendingLam = count;
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (IsTransparent(unit))
            continue;
        size_t entry = EntryOf(unit);
        if (i == pendingLam) {
            entry = pendingLigature;
            pendingLam = count;
        } else if (const size_t ligature = LamAlefEntryOf(unit); ligature != NoEntry) {
            const size_t right = NextToTheRight(units, count, i);
            if (right < count && units[right] == Lam) {
                units[i] = ArabicRemovedUnit;
                ++removed;
                pendingLigature = ligature;
                pendingLam = right;
                left = Joining::None;
                continue;
            }
        }
        const Joining self = JoiningOf(entry);
        if (entry != NoEntry) {
            const size_t right = NextToTheRight(units, count, i);
            const Joining rightJoining = right < count ? JoiningOf(EntryOf(units[right])) : Joining::None;
            units[i] = ChooseForm(entry, JoinsBefore(left), JoinsAfter(rightJoining));
        }
        left = self;
    }
    return removed;
}

} // namespace ZandrivelCore
