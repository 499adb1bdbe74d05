#pragma once

// Checks on the SIMD parser's document that the record reading and the line scanners
// share. Include only where the SIMD parser is built in (KELV_HAVE_SIMDJSON).

#include <simdjson.h>

#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace SimdJsonTape
{
// Whether any tape word has the double type tag in its top byte, payload words of
// numbers included: a cheap, data-parallel pre-test, since most lines hold no double.
// A payload that merely looks like a tag only costs the exact walk in hasZeroDouble.
inline bool mayHoldDouble(const uint64_t *tape, size_t from, size_t end)
{
    size_t i = from;
    bool found = false;
#ifdef __SSE2__
    // Four words at a time, compared as 32-bit halves: the top byte of each high half is
    // the tag (a low half that matches is one more harmless false alarm).
    const __m128i tag = _mm_set1_epi32('d');
    __m128i hits = _mm_setzero_si128();
    __m128i moreHits = _mm_setzero_si128();
    for (; i + 4 <= end; i += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tape + i));
        const __m128i moreWords = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tape + i + 2));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi32(_mm_srli_epi32(words, 24), tag));
        moreHits = _mm_or_si128(moreHits, _mm_cmpeq_epi32(_mm_srli_epi32(moreWords, 24), tag));
    }
    found = _mm_movemask_epi8(_mm_or_si128(hits, moreHits)) != 0;
#endif
    for (; i < end; ++i) {
        found |= (tape[i] >> 56) == uint64_t('d');
    }
    return found;
}

// The Qt parser refuses a number that underflows to zero (1e-400), which the SIMD parser
// reads as 0.0; a zero double anywhere in the document leaves the line to the reference.
inline bool hasZeroDouble(const simdjson::dom::document &document)
{
    const uint64_t *tape = document.tape.get();
    const size_t end = size_t(tape[0] & simdjson::internal::JSON_VALUE_MASK);
    if (!mayHoldDouble(tape, 1, end)) {
        return false;
    }
    for (size_t i = 1; i < end;) {
        const auto type = char(tape[i] >> 56);
        if (type == 'd') {
            // Both zeros: the sign bit shifted out.
            if ((tape[i + 1] << 1) == 0) {
                return true;
            }
            i += 2;
        } else if (type == 'l' || type == 'u') {
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}
}
