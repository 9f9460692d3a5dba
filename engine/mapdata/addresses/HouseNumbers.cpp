/*
 * Reads the number at the head of a house-number text and finds where a number would lie along a
 * street from numbered buildings beside it. A position between two neighbouring samples is
 * preferred; only when no pair encloses the number is the whole list checked for a single
 * direction and extended past one of its ends. The samples are taken in the order given, as
 * nothing here sorts them.
 */
#include "mapdata/addresses/HouseNumbers.h"

#include "foundation/text/HouseNumber.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// Map units a number step takes along the street (5 m).
constexpr double KStepUnits = 160;

enum class Run {
    Rising,
    Falling,
    Neither,
};

Run RunOf(const HouseNumberSamples& samples) {
    bool rising = true;
    bool falling = true;
    for (size_t i = 1; i < samples.size(); ++i) {
        rising = rising && samples[i - 1].number < samples[i].number;
        falling = falling && samples[i - 1].number > samples[i].number;
    }
    // Equal neighbours clear both flags, so 4, 4, 6 is Neither and is not extended.
    return rising ? Run::Rising : falling ? Run::Falling : Run::Neither;
}

} // namespace

std::optional<int32_t> ReadHouseNumber(const MString& text) noexcept {
    THouseNumber number;
    for (size_t i = 0; i < text.Length() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number.AppendDigit(text[i] - u'0');
    return number.Value();
}

double EstimateHouseNumberPosition(const HouseNumberSamples& samples, int32_t number,
                                   std::shared_ptr<const String>& layer) {
    if (samples.size() < 2)
        return -1;
    // Differences of numbers up to 2^31 - 1 and their steps need 64 bits.
    const int64_t wanted = number;
    for (size_t i = 1; i < samples.size(); ++i) {
        const THouseNumberSample& a = samples[i - 1];
        const THouseNumberSample& b = samples[i];
        if ((a.number < wanted && wanted < b.number) || (a.number > wanted && wanted > b.number)) {
            layer = a.layer;
            // For 14 between 10 at 1000 and 20 at 3000 the share is 0.4 and the position 1800; in
            // a falling pair both differences are negative, so the share stays positive.
            const double share = double(wanted - a.number) / double(int64_t(b.number) - a.number);
            return a.position + share * (b.position - a.position);
        }
    }
    const Run run = RunOf(samples);
    if (run == Run::Neither)
        return -1;
    const bool rising = run == Run::Rising;
    const int64_t first = samples.front().number;
    const int64_t last = samples.back().number;
    // With samples 10 to 20, number 7 lies 3 steps ahead, 480 units before the first.
    const int64_t before = rising ? first - wanted : wanted - first;
    if (before > 0)
        return std::max(0.0, samples.front().position - KStepUnits * double(before));
    const int64_t beyond = rising ? wanted - last : last - wanted;
    if (beyond > 0)
        return samples.back().position + KStepUnits * double(beyond);
    return -1;
}

} // namespace ZandrivelCore
