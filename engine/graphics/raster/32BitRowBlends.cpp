#include "graphics/raster/32BitRowBlends.h"

#include "graphics/raster/32BitRasters.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZandrivelCore {

namespace {

void BlendCoveragePixel(uint8_t* pixel, uint32_t coverage, const TCoverageColour& colour) noexcept {
    if (coverage == 0 || (colour.leaveMatching && ReadPixelWord(pixel) == colour.leaveWord))
        return;
    if (coverage == 255)
        WritePixelWord(pixel, colour.fullWord);
    else
        BlendStraight(pixel, coverage, colour.blue, colour.green, colour.red);
}

void CompositePixel(uint8_t* pixel, const uint8_t* source) noexcept {
    if (source[0] == 0)
        return;
    if (source[0] == 255)
        std::memcpy(pixel, source, 4);
    else
        BlendPremultiplied(pixel, source[0], source[1], source[2], source[3]);
}

#if defined(__SSE2__)

// Mul8 in each 16-bit lane: a * b is at most 65025, so adding 255 stays below 65536.
__m128i Mul8Lanes(__m128i a, __m128i b) noexcept {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(255)), 8);
}

// a where the mask is set, b elsewhere.
__m128i Select(__m128i mask, __m128i a, __m128i b) noexcept {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The 16-bit lanes of one half of four pixels (source and target bytes, and the
// alpha of each pixel in all four of its lanes) blended as BlendPremultiplied
// does where the target's alpha is not 0: the sum is cut to its low byte as the
// scalar code's byte store cuts it.
__m128i SourceOverLanes(__m128i source, __m128i target, __m128i alpha) noexcept {
    const __m128i lowByte = _mm_set1_epi16(255);
    const __m128i kept = Mul8Lanes(target, _mm_sub_epi16(lowByte, alpha));
    return _mm_and_si128(_mm_add_epi16(source, kept), lowByte);
}

// Four premultiplied source pixels over four target pixels, alpha in every
// byte of its pixel given: where the target's alpha is 0 the source replaces it.
__m128i SourceOver(__m128i source, __m128i target, __m128i alpha) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = SourceOverLanes(_mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi8(target, zero),
                                        _mm_unpacklo_epi8(alpha, zero));
    const __m128i high = SourceOverLanes(_mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi8(target, zero),
                                         _mm_unpackhi_epi8(alpha, zero));
    const __m128i freeTarget = _mm_cmpeq_epi32(_mm_and_si128(target, _mm_set1_epi32(0xFF)), zero);
    return Select(freeTarget, source, _mm_packus_epi16(low, high));
}

// Four source pixels onto four target pixels.
void CompositeFour(uint8_t* at, __m128i from) noexcept {
    const __m128i zero = _mm_setzero_si128();
    __m128i alpha = _mm_and_si128(from, _mm_set1_epi32(0xFF));
    const __m128i empty = _mm_cmpeq_epi32(alpha, zero);
    if (_mm_movemask_epi8(empty) == 0xFFFF)
        return;
    const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    // Alpha 255 needs no case of its own: nothing of the target is kept.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), Select(empty, target, SourceOver(from, target, alpha)));
}

#endif

} // namespace

void BlendCoverageRowScalar(uint8_t* pixels, const uint8_t* coverage, size_t count,
                            const TCoverageColour& colour) noexcept {
    for (size_t i = 0; i < count; i++)
        BlendCoveragePixel(pixels + i * 4, coverage[i], colour);
}

void CompositeRowScalar(uint8_t* pixels, const uint8_t* source, size_t count) noexcept {
    for (size_t i = 0; i < count; i++)
        CompositePixel(pixels + i * 4, source + i * 4);
}

void BlendCoverageRow(uint8_t* pixels, const uint8_t* coverage, size_t count, const TCoverageColour& colour) noexcept {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Mul8(coverage, 255) is the coverage: the alpha lane of the straight colour is 255.
    const __m128i straight =
        _mm_setr_epi16(255, colour.blue, colour.green, colour.red, 255, colour.blue, colour.green, colour.red);
    const __m128i full = _mm_set1_epi32(int32_t(colour.fullWord));
    const __m128i leave = _mm_set1_epi32(int32_t(colour.leaveWord));
    const __m128i leaveAll = colour.leaveMatching ? _mm_set1_epi32(-1) : zero;
    for (; i + 4 <= count; i += 4) {
        uint32_t four;
        std::memcpy(&four, coverage + i, 4);
        // Most of a glyph's or halo's box is empty.
        if (four == 0)
            continue;
        uint8_t* at = pixels + i * 4;
        const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i alpha = _mm_cvtsi32_si128(int32_t(four));
        alpha = _mm_unpacklo_epi8(alpha, alpha);
        alpha = _mm_unpacklo_epi16(alpha, alpha);
        const __m128i source = _mm_packus_epi16(Mul8Lanes(_mm_unpacklo_epi8(alpha, zero), straight),
                                                Mul8Lanes(_mm_unpackhi_epi8(alpha, zero), straight));
        __m128i result = SourceOver(source, target, alpha);
        result = Select(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(-1)), full, result);
        const __m128i left =
            _mm_or_si128(_mm_cmpeq_epi32(alpha, zero), _mm_and_si128(leaveAll, _mm_cmpeq_epi32(target, leave)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), Select(left, target, result));
    }
#endif
    BlendCoverageRowScalar(pixels + i * 4, coverage + i, count - i, colour);
}

void CompositeRow(uint8_t* pixels, const uint8_t* source, size_t count) noexcept {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i alphaBytes = _mm_set1_epi32(0xFF);
    const auto load = [source](size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at * 4));
    };
    for (; i + 4 <= count; i += 4) {
        // The label bitmap is mostly free pixels between the labels: sixteen
        // of them are passed over at once.
        if (i % 16 == 0 && i + 16 <= count) {
            const __m128i any =
                _mm_or_si128(_mm_or_si128(load(i), load(i + 4)), _mm_or_si128(load(i + 8), load(i + 12)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alphaBytes), _mm_setzero_si128())) == 0xFFFF) {
                i += 12;
                continue;
            }
        }
        CompositeFour(pixels + i * 4, load(i));
    }
#endif
    CompositeRowScalar(pixels + i * 4, source + i * 4, count - i);
}

bool CoverageMeetsDrawnScalar(const uint8_t* pixels, const uint8_t* coverage, size_t count) noexcept {
    bool met = false;
    for (size_t i = 0; i < count; i++)
        met |= (coverage[i] != 0) & (ReadPixelWord(pixels + i * 4) != 0);
    return met;
}

bool CoverageMeetsDrawn(const uint8_t* pixels, const uint8_t* coverage, size_t count) noexcept {
    size_t i = 0;
    bool met = false;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i found = zero;
    for (; i + 4 <= count; i += 4) {
        uint32_t four;
        std::memcpy(&four, coverage + i, 4);
        __m128i covered = _mm_cvtsi32_si128(int32_t(four));
        covered = _mm_unpacklo_epi16(_mm_unpacklo_epi8(covered, zero), zero);
        const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i * 4));
        const __m128i either = _mm_or_si128(_mm_cmpeq_epi32(covered, zero), _mm_cmpeq_epi32(target, zero));
        found = _mm_or_si128(found, _mm_andnot_si128(either, _mm_set1_epi32(-1)));
    }
    met = _mm_movemask_epi8(found) != 0;
#endif
    return met || CoverageMeetsDrawnScalar(pixels + i * 4, coverage + i, count - i);
}

} // namespace ZandrivelCore
