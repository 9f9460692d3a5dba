/*
 * Turns a signed integer into decimal text with the separators of a locale and an optional unit.
 * The sign is written first, then the digits of the magnitude, with the separator and the group
 * size looked up independently in small locale tables. Numbers below five digits skip both
 * lookups.
 */
#include "api/legend/FormatNumberWithGrouping.h"

#include <algorithm>
#include <array>
#include <string>

namespace ZandrivelCore {

namespace {

constexpr std::string_view KGroupingThinSpace = "\u2009";

constexpr std::array<std::string_view, 10> KGroupingCommaLocales = {"bn-BD", "es-MX", "fa-IR", "he-IL", "hi-IN",
                                                                    "ja-JP", "km-KH", "ko-KR", "ms-MY", "th-TH"};
constexpr std::array<std::string_view, 14> KGroupingDotLocales = {"da-DK", "de-AT", "de-DE", "el-GR", "es-CL",
                                                                  "es-CO", "es-UY", "id-ID", "it-IT", "ro-RO",
                                                                  "sl-SI", "sr-RS", "tr-TR", "vi-VN"};
// Sets the group size only; the separator is chosen apart from it. Thus hi-IN gets commas from its
// own list and en-IN from the "en" prefix, while ne-NP and ur-PK get the thin space.
constexpr std::array<std::string_view, 6> KGroupingIndianLocales = {"bn-BD", "en-IN", "en-PK",
                                                                    "hi-IN", "ne-NP", "ur-PK"};

template <size_t N>
bool GroupingListHas(const std::array<std::string_view, N>& list, std::string_view locale) {
    return std::find(list.begin(), list.end(), locale) != list.end();
}

std::string_view GroupingSeparatorFor(std::string_view locale) {
    // Only the exact name en-CA leaves the English rule; it matches no later test and ends with
    // the thin space.
    if ((locale.starts_with("en") && locale != "en-CA") || locale.starts_with("zh") ||
        GroupingListHas(KGroupingCommaLocales, locale))
        return ",";
    if (locale.starts_with("bs") || locale.starts_with("nl") || GroupingListHas(KGroupingDotLocales, locale))
        return ".";
    return KGroupingThinSpace;
}

} // namespace

String FormatNumberWithGrouping(int64_t number, std::string_view locale, std::string_view unit) {
    // The magnitude as unsigned, so that the most negative value has one too.
    const uint64_t magnitude = number < 0 ? 0 - uint64_t(number) : uint64_t(number);
    const std::string digits = std::to_string(magnitude);
    std::string text;
    if (number < 0)
        text += '-';
    // 9999 stays as it is, 10000 becomes 10,000 with a comma locale.
    if (magnitude < 10000) {
        text += digits;
    } else {
        const std::string_view separator = GroupingSeparatorFor(locale);
        const size_t groupSize = GroupingListHas(KGroupingIndianLocales, locale) ? 2 : 3;
        for (size_t i = 0; i < digits.size(); ++i) {
            const size_t remaining = digits.size() - i;
            // The last three digits always form one group; groupSize applies to the left of them.
            // 1234567 is split where 6 and 3 digits remain for size 3 (1,234,567), and where 5 and
            // 3 remain for size 2 (12,34,567). The test on i prevents a leading separator.
            if (i > 0 && remaining >= 3 && (remaining - 3) % groupSize == 0)
                text += separator;
            text += digits[i];
        }
    }
    if (!unit.empty()) {
        text += ' ';
        text += unit;
        // The signed number is compared, so 0 and -1 take the "s" too.
        if (number != 1)
            text += 's';
    }
    return String(text);
}

} // namespace ZandrivelCore
