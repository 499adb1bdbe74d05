#pragma once

#include "FastLine.h"
#include "FilterPack.h"
#include "KeywordSearch.h"

#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class FilterMatcher;

// The conditions of a filter pack that the fields of a line decide without the Event:
// time range, message ID, event types, names and priorities, plus a sieve for the
// keyword search that rules a line out when the keyword provably occurs in none of the
// texts the search would look at. Parameter and group conditions, and any search it
// cannot rule out, need the full record. A decision is only ever what FilterMatcher
// would say on the record, or NeedEvent.
//
// Not thread-safe (it caches display texts): one per worker thread.
class FastLineFilter
{
public:
    enum class Decision : quint8 { Reject, Accept, NeedEvent };

    explicit FastLineFilter(const FilterPack &pack);

    // For a line the scanner judged an event (fields.event == Verdict::Event); line is
    // the same bytes the scanner read.
    Decision decide(const FastLineFields &fields, const char *line, qsizetype size);

    // The filtering scan's whole test of one line: is it an event that matches the pack.
    // Decided from the line where possible, else by the record and matcher (the
    // matcher's pack must be this filter's). *event, when given, tells whether the line
    // is an event at all.
    // msecs and priority, when given, receive a matching event's date and priority.
    // padded: FastLine::Padding readable bytes follow the line, which is then parsed where
    // it lies instead of being copied.
    bool matchesLine(FastLineScanner &scanner, const FilterMatcher &matcher, const QByteArray &line, bool *event = nullptr, qint64 *msecs = nullptr,
                     qint32 *priority = nullptr, bool padded = false);

private:
    enum class Search : quint8 { Off, Sieve, NeedEvent };

    bool keywordIn(const QString &text) const;
    // escapes: the line holds a backslash.
    bool keywordInLine(const char *line, qsizetype size, bool escapes);
    // Whether the keyword occurs in the display text of a source key or access label; cached.
    bool keywordInSourceText(std::string_view key);
    bool keywordInLabelText(std::string_view label);
    // Whether the keyword occurs in the name of one part of a label (0 level, 1 integrity
    // level, 2 categories); cached by value.
    bool keywordInLabelPart(int part, quint64 value);
    // Whether the search hits a text that the record certainly shows with the same
    // content: message ID, name, type text or a text parameter of the body.
    bool searchHitsKnownText(const FastLineFields &fields);
    bool searchHits(std::string_view text);

    FilterPack m_pack;
    qint64 m_fromMsecs = 0;
    qint64 m_toMsecs = 0;
    bool m_timeNeedsEvent = false; // a bound whose comparison the fields cannot repeat
    std::string m_idUtf8;
    bool m_idNeedsEvent = false;
    bool m_conditionsNeedEvent = false; // parameter or group conditions
    bool m_russian = false;

    Search m_search = Search::Off;
    Qt::CaseSensitivity m_caseSensitivity = Qt::CaseInsensitive;
    QString m_foldedKeyword; // case-folded when the search ignores case
    std::string m_needle; // UTF-8 of the keyword; ASCII lower case when folded ASCII
    bool m_asciiFolded = false; // the raw line is searched with ASCII case folding
    std::vector<std::string> m_suspects; // UTF-8 of other characters that fold to the keyword's letters
    KeywordSearch m_keywordSearch; // the search exactly as the matcher makes it
    std::unordered_set<std::string> m_textParameterKeys; // body keys shown as their string value
    std::unordered_map<std::string, bool> m_sourceHits;
    std::unordered_map<std::string, bool> m_labelHits;
    struct LabelSlot {
        quint64 key = ~quint64(0); // no label packs to this
        bool hit = false;
    };
    static constexpr int packedLabelBits = 16;
    std::vector<LabelSlot> m_packedLabelHits; // labels of plain decimal fields, direct-mapped
    std::string m_folded; // scratch: the line in ASCII lower case
    bool m_labelByParts = false;
    std::vector<qint8> m_labelParts[3]; // by part value: -1 unknown, 0 no, 1 keyword found
};
