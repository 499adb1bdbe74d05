#pragma once

// What the record reading and the line scanners share of the SIMD parser: checks on its
// document, and the walk over its first stage's marks that spares the document for the
// common line. Include only where the SIMD parser is built in (KELV_HAVE_SIMDJSON).

#include <simdjson.h>

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// A value as the structural walk reads it: a string (its raw bytes), an integer within
// 64 bits, a literal, or Other (an object or an array).
struct Scalar {
    enum Kind : quint8 { Null, False, True, String, Integer, Other };
    Kind kind = Other;
    std::string_view text; // a String's bytes
    qint64 integer = 0; // an Integer
};

// The structural marks of the SIMD parser's first stage, walked without its second: for
// the common line (no escapes, integers only, shallow) checking the grammar and noting the
// members here costs far less than building the document. Whatever is out of the ordinary
// declines; the document is then built from the same marks. The walk accepts only lines
// that the second stage accepts too, and notes what the document would give.
//
// A position is a pointer into the marks; every reading returns the position after what
// it read, or null when it declines. The text has no backslash, so that every string
// reads as its raw bytes, and the parser's padding after it.
namespace Walk
{
using Mark = const uint32_t *;

// Deeper lines are left to the document; the limit of the parser is far above.
constexpr size_t maxDepth = 32;

inline bool isSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What may follow a number or a literal (the grammar checks the rest).
inline bool endsScalar(uint8_t c)
{
    return isSpace(c) || c == ',' || c == '}' || c == ']';
}

// The string whose opening quote is at open and whose next mark is at next: the first
// stage found its closing quote, and only white space lies between that and the mark.
inline bool stringBefore(const uint8_t *text, uint32_t open, uint32_t next, std::string_view *string)
{
    uint32_t end = next;
    if (text[end - 1] != '"') {
        while (end > open + 1 && isSpace(text[end - 1])) {
            --end;
        }
        if (text[end - 1] != '"') {
            return false;
        }
    }
    if (end < open + 2) {
        return false;
    }
    *string = std::string_view(reinterpret_cast<const char *>(text) + open + 1, end - open - 2);
    return true;
}

// Plain integers of up to 18 digits, which the document holds as 64-bit integers;
// fractions, exponents, "-0" and longer numbers are the document's to read.
inline bool integer(const uint8_t *at, Scalar *value)
{
    const bool negative = *at == '-';
    const uint8_t *digits = at + (negative ? 1 : 0);
    quint64 number = 0;
    size_t count = 0;
    while (count < 19 && digits[count] >= '0' && digits[count] <= '9') {
        number = number * 10 + quint64(digits[count] - '0');
        ++count;
    }
    if (count == 0 || count > 18 || (digits[0] == '0' && (count > 1 || negative)) || !endsScalar(digits[count])) {
        return false;
    }
    value->kind = Scalar::Integer;
    value->integer = negative ? -qint64(number) : qint64(number);
    return true;
}

inline Mark container(const uint8_t *text, Mark at, Mark end, size_t depth);

inline Mark otherValue(const uint8_t *text, Mark at, Mark end, size_t depth, Scalar *value);

// The value at a position that is not the last mark (a container's close follows).
inline Mark value(const uint8_t *text, Mark at, Mark end, size_t depth, Scalar *value)
{
    if (text[*at] == '"') {
        value->kind = Scalar::String;
        return stringBefore(text, *at, at[1], &value->text) ? at + 1 : nullptr;
    }
    return otherValue(text, at, end, depth, value);
}

// Any value but a string.
inline Mark otherValue(const uint8_t *text, Mark at, Mark end, size_t depth, Scalar *value)
{
    const uint8_t *first = text + *at;
    switch (*first) {
    case '{':
    case '[':
        value->kind = Scalar::Other;
        return container(text, at, end, depth + 1);
    case 't':
        value->kind = Scalar::True;
        return std::memcmp(first, "true", 4) == 0 && endsScalar(first[4]) ? at + 1 : nullptr;
    case 'f':
        value->kind = Scalar::False;
        return std::memcmp(first, "false", 5) == 0 && endsScalar(first[5]) ? at + 1 : nullptr;
    case 'n':
        value->kind = Scalar::Null;
        return std::memcmp(first, "null", 4) == 0 && endsScalar(first[4]) ? at + 1 : nullptr;
    default:
        return integer(first, value) ? at + 1 : nullptr;
    }
}

// The members of the object at a position, each handed to onMember(key, position of its
// value), which returns the position after the value.
template<typename OnMember>
inline Mark object(const uint8_t *text, Mark at, Mark end, OnMember &&onMember)
{
    ++at;
    if (at < end && text[*at] == '}') {
        return at + 1;
    }
    for (;;) {
        // Key, colon, value and what follows it are four marks at least.
        if (end - at < 4 || text[at[0]] != '"' || text[at[1]] != ':') {
            return nullptr;
        }
        std::string_view key;
        if (!stringBefore(text, at[0], at[1], &key)) {
            return nullptr;
        }
        at = onMember(key, at + 2);
        if (!at || at >= end) {
            return nullptr;
        }
        const uint8_t next = text[*at++];
        if (next == '}') {
            return at;
        }
        if (next != ',') {
            return nullptr;
        }
    }
}

inline Mark container(const uint8_t *text, Mark at, Mark end, size_t depth)
{
    if (depth > maxDepth) {
        return nullptr;
    }
    Scalar ignored;
    if (text[*at] == '{') {
        return object(text, at, end, [&](std::string_view, Mark member) {
            return value(text, member, end, depth, &ignored);
        });
    }
    ++at;
    if (at < end && text[*at] == ']') {
        return at + 1;
    }
    for (;;) {
        if (end - at < 2 || !(at = value(text, at, end, depth, &ignored))) {
            return nullptr;
        }
        const uint8_t next = text[*at++];
        if (next == ']') {
            return at;
        }
        if (next != ',') {
            return nullptr;
        }
    }
}

// Whether a member starts at a position: a key and its colon, four marks at least before
// the end (key, colon, value and what follows the value).
inline bool memberStart(const uint8_t *text, Mark at, Mark end)
{
    return end - at >= 4 && text[at[0]] == '"' && text[at[1]] == ':' && at[1] >= at[0] + 2;
}

inline bool memberKey(const uint8_t *text, Mark at, Mark end, std::string_view *key)
{
    return memberStart(text, at, end) && stringBefore(text, at[0], at[1], key);
}

// After a member: true with the position past a ",", false at the close (past it) or on
// anything else (null).
inline bool nextMember(const uint8_t *text, Mark &at, Mark end)
{
    if (!at || at >= end) {
        at = nullptr;
        return false;
    }
    const uint8_t next = text[*at++];
    if (next == ',') {
        return true;
    }
    if (next != '}') {
        at = nullptr;
    }
    return false;
}

// A plain integer whose value nobody reads: the checks of integer() without the sum.
inline bool skipsInteger(const uint8_t *at)
{
    const uint8_t *digits = at + (*at == '-' ? 1 : 0);
    size_t count = 0;
    while (count < 19 && uint8_t(digits[count] - '0') <= 9) {
        ++count;
    }
    return count != 0 && count <= 18 && (digits[0] != '0' || (count == 1 && digits == at)) && endsScalar(digits[count]);
}

// A value whose text nobody reads.
inline Mark skipValue(const uint8_t *text, Mark at, Mark end, size_t depth)
{
    const uint8_t first = text[*at];
    if (first == '"') {
        return at + 1;
    }
    // Numbers are most of the other values of a journal line.
    if (uint8_t(first - '0') <= 9 || first == '-') {
        return skipsInteger(text + *at) ? at + 1 : nullptr;
    }
    Scalar ignored;
    return otherValue(text, at, end, depth, &ignored);
}
}
}
