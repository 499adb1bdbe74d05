#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The keyword search of a filter pack: whether a keyword occurs in a text, optionally only
// as a whole word. A whole word is bounded on each side by the start or end of the text or
// by a character that is neither a basic Latin or Cyrillic letter nor a digit.
// Letter case, when it does not matter, is compared per UTF-16 unit as the search has
// always compared it: by case folding (QChar::toCaseFolded); for a whole word by lower
// case (QChar::toLower) at the place of the word, and the keyword must also occur folded
// somewhere in the text. So "ſ" counts as "s" in a plain search but not in a whole word.
// Preparing and each test are linear in the keyword and the text (Knuth-Morris-Pratt), so
// a long keyword costs no more than reading it. Immutable once built: any thread may test.
class KeywordSearch
{
public:
    KeywordSearch() = default;
    KeywordSearch(const QString &keyword, Qt::CaseSensitivity caseSensitivity, bool wholeWord);

    bool hits(QStringView text) const;

    const QString &keyword() const
    {
        return m_keyword;
    }
    Qt::CaseSensitivity caseSensitivity() const
    {
        return m_caseSensitivity;
    }
    bool wholeWord() const
    {
        return m_wholeWord;
    }

    // Whether the unit c bounds a whole word when letter case matters.
    static bool isBoundary(char16_t c);

private:
    enum class Units : quint8 { AsIs, Folded, Lowered };

    // One form of the keyword with its failure table.
    struct Needle {
        Units units = Units::AsIs;
        std::u16string text; // the keyword's units in this form
        std::vector<int> border; // longest proper border of each prefix of text

        Needle() = default;
        Needle(const QString &keyword, Units form);
        static char16_t unit(QChar c, Units form);
        // Whether the needle occurs in text; for a whole word, only between boundaries.
        bool occursIn(QStringView text, bool wholeWord) const;
        bool standsAlone(QStringView text, qsizetype start) const;
        bool bounds(QChar c) const;
    };

    QString m_keyword; // as entered
    Needle m_needle; // decides
    Needle m_sieve; // must also occur (folded) where a whole word ignores case
    bool m_useSieve = false;
    Qt::CaseSensitivity m_caseSensitivity = Qt::CaseSensitive;
    bool m_wholeWord = false;
};
