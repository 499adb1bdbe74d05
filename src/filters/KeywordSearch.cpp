/*
 * Tests texts for a keyword with the Knuth-Morris-Pratt method over one or two prepared forms of
 * it. The constructor picks the forms: units as entered when case matters, folded units for a
 * plain search ignoring case. A whole word ignoring case gets a lowered needle that decides and a
 * folded sieve that must occur first. Each Needle converts the keyword once into its units and a
 * border table, then converts each text unit on the fly while scanning.
 */
#include "KeywordSearch.h"

KeywordSearch::Needle::Needle(const QString &keyword, Units form)
    : units(form)
{
    text.reserve(size_t(keyword.size()));
    for (const QChar c : keyword)
        text.push_back(unit(c, form));
    // For "abab" the table becomes 0, 0, 1, 2: at i = 2 the a extends the border to 1, at i = 3
    // the b extends it to 2.
    border.assign(text.size(), 0);
    int k = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        // On a mismatch the match falls back to the next shorter border instead of restarting,
        // which keeps the work linear.
        while (k > 0 && text[i] != text[size_t(k)])
            k = border[size_t(k - 1)];
        if (text[i] == text[size_t(k)])
            ++k;
        border[i] = k;
    }
}

char16_t KeywordSearch::Needle::unit(QChar c, Units form)
{
    switch (form) {
    case Units::Folded:
        return c.toCaseFolded().unicode();
    case Units::Lowered:
        return c.toLower().unicode();
    case Units::AsIs:
        break;
    }
    return c.unicode();
}

bool KeywordSearch::Needle::bounds(QChar c) const
{
    if (units != Units::Lowered)
        return isBoundary(c.unicode());
    // Without regard to case a character belongs to a word when it, its lower or its upper
    // case does (the dotless i and the Kelvin sign do, the dotted capital I does not).
    return isBoundary(c.unicode()) && isBoundary(c.toLower().unicode()) && isBoundary(c.toUpper().unicode());
}

bool KeywordSearch::Needle::standsAlone(QStringView haystack, qsizetype start) const
{
    const qsizetype end = start + qsizetype(text.size());
    const bool leftApart = start == 0 || bounds(haystack[start - 1]);
    const bool rightApart = end == haystack.size() || bounds(haystack[end]);
    return leftApart && rightApart;
}

bool KeywordSearch::Needle::occursIn(QStringView haystack, bool wholeWord) const
{
    const qsizetype m = qsizetype(text.size());
    if (m == 0) {
        if (!wholeWord)
            return true;
        // An empty keyword as a whole word needs one position with boundaries on both sides: an
        // empty text passes at 0, while "ab" fails at 0, 1 and 2.
        for (qsizetype start = 0; start <= haystack.size(); ++start) {
            if (standsAlone(haystack, start))
                return true;
        }
        return false;
    }
    if (haystack.size() < m)
        return false;
    int k = 0;
    for (qsizetype i = 0; i < haystack.size(); ++i) {
        const char16_t c = unit(haystack[i], units);
        while (k > 0 && c != text[size_t(k)])
            k = border[size_t(k - 1)];
        if (c == text[size_t(k)])
            ++k;
        // A full match ends at i, so it starts at i + 1 - m: m = 3 and i = 5 give a start of 3.
        if (k == m) {
            if (!wholeWord || standsAlone(haystack, i + 1 - m))
                return true;
            // After a match rejected as a whole word the scan resumes from the border, so
            // overlapping later occurrences are still found.
            k = border[size_t(k - 1)];
        }
    }
    return false;
}

KeywordSearch::KeywordSearch(const QString &keyword, Qt::CaseSensitivity caseSensitivity, bool wholeWord)
    : m_keyword(keyword)
    , m_caseSensitivity(caseSensitivity)
    , m_wholeWord(wholeWord)
{
    if (caseSensitivity == Qt::CaseSensitive) {
        m_needle = Needle(keyword, Units::AsIs);
    } else if (!wholeWord) {
        m_needle = Needle(keyword, Units::Folded);
    } else {
        m_needle = Needle(keyword, Units::Lowered);
        m_sieve = Needle(keyword, Units::Folded);
        m_useSieve = true;
    }
}

bool KeywordSearch::isBoundary(char16_t c)
{
    if (c < 0x80)
        return !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
    // А to я: the basic Cyrillic capitals and small letters, without Ё and ё.
    return c < 0x0410 || c > 0x044F;
}

bool KeywordSearch::hits(QStringView text) const
{
    // The sieve is tested as a plain search, and a miss there ends the test before the whole-word
    // scan.
    if (m_useSieve && !m_sieve.occursIn(text, false))
        return false;
    return m_needle.occursIn(text, m_wholeWord);
}
