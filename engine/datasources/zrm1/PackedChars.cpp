/*
 * Unpacks a 64-bit key into text from the top 16 bits down: 0x00410042 gives "AB", and 0 gives a
 * single zero unit.
 */
#include "datasources/zrm1/PackedChars.h"

namespace ZandrivelCore {

String StringFromPackedChars(uint64_t value) {
    char16_t units[4];
    size_t count = 0;
    bool started = false;
    for (int shift = 48; shift >= 0; shift -= 16) {
        char16_t unit = char16_t(value >> shift);
        started = started || unit != 0 || shift == 0;
        if (started)
            units[count++] = unit;
    }
    return String(units, count);
}

} // namespace ZandrivelCore
