/*
 * Judges a filter against a line's pre-scanned fields and answers reject, accept, or need the full
 * record. The constructor works out from the filter pack the time bounds in milliseconds, the ID
 * in UTF-8, and whether parameter or group conditions always need the record. For a keyword made
 * only of letters it also builds a byte needle, plus suspect characters when the match ignores
 * case. decide() walks the conditions: any certain failure rejects, and anything it cannot settle
 * marks the line undecided. The keyword sieve can only reject, never accept. matchesLine() scans
 * the line, calls decide(), and falls back to Event::fromJsonLine and the matcher. Display texts
 * of sources and labels are cached per raw text.
 */
#include "FastLineFilter.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"
#include "Event.h"
#include "FilterMatcher.h"
#include "Language.h"

#include <QCoreApplication>

#include <cstring>
#include <memory>

namespace
{
// The keyword sieve handles keywords of letters only, Latin or Cyrillic: such a keyword
// cannot straddle the separators that join texts (": ", "; ", digits of dates and
// numbers), and QRegExp folds their case character by character (QChar::toCaseFolded).
bool sieveableCharacter(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80) {
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    }
    // Beyond ASCII, only letters of the Cyrillic block 0x400..0x4FF pass; an accented Latin letter
    // is refused, so a keyword holding one is left to the record.
    return u >= 0x400 && u <= 0x4FF && c.isLetter();
}

QString foldedByCharacter(const QString &text)
{
    QString folded = text;
    // Each code unit is folded on its own, so the folded text keeps the original length and
    // folding matches character by character.
    for (QChar &c : folded) {
        c = c.toCaseFolded();
    }
    return folded;
}

bool containsBytes(const char *data, qsizetype size, const std::string &needle)
{
    if (needle.empty()) {
        return true;
    }
    return memmem(data, size_t(size), needle.data(), needle.size()) != nullptr;
}

// Display texts that a record shows although its line does not hold them: priority
// words, yes/no words, signal names, and the letters that number and date texts use.
QStringList synthesizedTexts()
{
    // If the keyword is found in any of these texts, a line could match through its record without
    // holding the keyword, so the constructor gives up the sieve.
    QStringList texts = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("e"), QStringLiteral("E"),
                         QStringLiteral("T"),    QStringLiteral("Z"),     QStringLiteral("inf"), QStringLiteral("nan")};
    static const char *const priorityWords[] = {"emergency", "alert",  "critical",      "error",
                                                "warning",   "notice", "informational", "debug"};
    for (const char *word : priorityWords) {
        texts << QCoreApplication::translate("QObject", word);
    }
    const Dictionary &dictionary = Dictionary::instance();
    for (const QString &name : dictionary.priorityNames()) {
        texts << name;
    }
    for (const QString &name : dictionary.signalNames()) {
        texts << name;
    }
    const AuxParRegistry &registry = AuxParRegistry::instance();
    // Each boolean parameter adds its display text for both true and false; ids the registry
    // cannot create are skipped.
    for (const int id : {AuxParId::OnSudoBool, AuxParId::ResultBool, AuxParId::StateBool, AuxParId::SuccessBool}) {
        std::unique_ptr<AuxPar> parameter(registry.create(id));
        if (!parameter) {
            continue;
        }
        for (const bool value : {true, false}) {
            parameter->value = value;
            texts << parameter->text();
        }
    }
    return texts;
}

// Display text of a parameter of that id holding a string value.
QString displayText(int id, std::string_view value)
{
    // An id the registry cannot create gives an empty text, which holds no keyword, since the
    // sieve never runs with an empty one.
    std::unique_ptr<AuxPar> parameter(AuxParRegistry::instance().create(id));
    if (!parameter) {
        return QString();
    }
    parameter->value = QString::fromUtf8(value.data(), int(value.size()));
    return parameter->text();
}

// Bound on each of the source and label caches; reaching it empties the whole cache, so memory
// stays bounded on logs with many distinct texts.
constexpr size_t maxCachedTexts = 100000;
}

FastLineFilter::FastLineFilter(const FilterPack &pack)
    : m_pack(pack)
    , m_russian(Language::isRussian())
{
    const FilterPack &p = m_pack;
    // A bound that is checked but invalid cannot be compared in milliseconds, so time is then left
    // to the record.
    m_timeNeedsEvent = (p.checkFrom && !p.from.isValid()) || (p.checkTo && !p.to.isValid());
    // The 0 given for an invalid bound is never compared: decide() defers time whenever a checked
    // bound is invalid.
    m_fromMsecs = p.from.isValid() ? p.from.toMSecsSinceEpoch() : 0;
    m_toMsecs = p.to.isValid() ? p.to.toMSecsSinceEpoch() : 0;
    const QByteArray id = p.id.toUtf8();
    m_idUtf8.assign(id.constData(), size_t(id.size()));
    // Lone surrogates do not survive UTF-8; such an ID is compared on the record.
    m_idNeedsEvent = QString::fromUtf8(id) != p.id;

    // The fields hold no parameter or group values, so one filterable parameter id in range, or
    // one set group, sends every surviving line to the record.
    for (auto it = p.parameterValues.cbegin(); it != p.parameterValues.cend(); ++it) {
        if (it.key() >= 0 && it.key() < AuxParId::Count && AuxParRegistry::isFilterable(it.key())) {
            m_conditionsNeedEvent = true;
        }
    }
    for (auto it = p.groupValues.cbegin(); it != p.groupValues.cend(); ++it) {
        if (it.key().group) {
            m_conditionsNeedEvent = true;
        }
    }

    if (!p.checkSearch) {
        return;
    }
    // Search starts as NeedEvent, and each early return below leaves it there; it becomes Sieve
    // only after every step passes.
    m_search = Search::NeedEvent;
    const QString &keyword = p.search;
    if (keyword.isEmpty()) {
        return;
    }
    // ascii stays true only if every letter is below 0x80, which allows the byte-level case
    // folding in keywordInLine.
    bool ascii = true;
    for (const QChar c : keyword) {
        if (!sieveableCharacter(c)) {
            return;
        }
        ascii = ascii && c.unicode() < 0x80;
    }
    m_caseSensitivity = p.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    m_foldedKeyword = p.caseSensitive ? keyword : foldedByCharacter(keyword);
    // Example: keyword "err" is inside "error", so a line without it might still match through a
    // priority word, and the search stays with the record.
    const QStringList synthesized = synthesizedTexts();
    for (const QString &text : synthesized) {
        if (keywordIn(text)) {
            return;
        }
    }
    // Case-sensitive keywords are matched as raw UTF-8 bytes. Case-insensitive Cyrillic keywords
    // get no needle, and keywordInLine folds the decoded line instead.
    if (p.caseSensitive) {
        const QByteArray utf8 = keyword.toUtf8();
        m_needle.assign(utf8.constData(), size_t(utf8.size()));
    } else if (ascii) {
        m_asciiFolded = true;
        // Every character is ASCII here, so Latin-1 gives one byte per letter, already lower case
        // after folding.
        const QByteArray lower = m_foldedKeyword.toLatin1();
        m_needle.assign(lower.constData(), size_t(lower.size()));
        // Characters beyond ASCII that fold onto the keyword's letters (the long s, the
        // Kelvin sign): a line holding one is left to the record.
        for (uint u = 0x80; u <= 0xFFFF; ++u) {
            const QChar c(static_cast<ushort>(u));
            if (c.isSurrogate() || !m_foldedKeyword.contains(c.toCaseFolded())) {
                continue;
            }
            const QByteArray encoded = QString(c).toUtf8();
            m_suspects.emplace_back(encoded.constData(), size_t(encoded.size()));
        }
    }
    m_search = Search::Sieve;
}

bool FastLineFilter::keywordIn(const QString &text) const
{
    // Under case sensitivity m_foldedKeyword holds the keyword unfolded, so a plain contains is
    // enough.
    if (m_caseSensitivity == Qt::CaseSensitive) {
        return text.contains(m_foldedKeyword);
    }
    return foldedByCharacter(text).contains(m_foldedKeyword);
}

bool FastLineFilter::keywordInLine(const char *line, qsizetype size) const
{
    // Without ASCII folding there are two paths: case-sensitive keywords compare raw UTF-8 bytes,
    // and Cyrillic insensitive ones decode and fold the whole line.
    if (!m_asciiFolded) {
        if (m_caseSensitivity == Qt::CaseSensitive) {
            return containsBytes(line, size, m_needle);
        }
        return keywordIn(QString::fromUtf8(line, int(size)));
    }
    // A line with any suspect character counts as a possible hit, leaving the verdict to the
    // record.
    for (const std::string &suspect : m_suspects) {
        if (containsBytes(line, size, suspect)) {
            return true;
        }
    }
    // Compare with ASCII case folding; bytes beyond ASCII never equal a needle byte.
    const auto *bytes = reinterpret_cast<const unsigned char *>(line);
    const auto *needle = reinterpret_cast<const unsigned char *>(m_needle.data());
    const size_t length = m_needle.size();
    // The needle is lower case, so the first byte is tried in both cases; the keyword is never
    // empty here, so needle[0] exists.
    const unsigned char first = needle[0];
    const unsigned char firstUpper = first >= 'a' && first <= 'z' ? first - 32 : first;
    // Example: needle "err", line "ERROR": at i = 0, 'E' equals firstUpper, then 'R' and 'R' lower
    // to 'r', j reaches 3, and the line is a hit. The bound i + length <= size keeps every read
    // inside the line.
    for (qsizetype i = 0; i + qsizetype(length) <= size; ++i) {
        const unsigned char c = bytes[i];
        if (c != first && c != firstUpper) {
            continue;
        }
        size_t j = 1;
        for (; j < length; ++j) {
            unsigned char b = bytes[i + qsizetype(j)];
            b = b >= 'A' && b <= 'Z' ? b + 32 : b;
            if (b != needle[j]) {
                break;
            }
        }
        if (j == length) {
            return true;
        }
    }
    return false;
}

bool FastLineFilter::keywordInSourceText(std::string_view key)
{
    // Results are keyed by the raw source text, so repeated sources skip building a parameter and
    // folding its display text.
    std::string cacheKey(key);
    const auto found = m_sourceHits.find(cacheKey);
    if (found != m_sourceHits.end()) {
        return found->second;
    }
    const bool hit = keywordIn(displayText(AuxParId::Source, key));
    if (m_sourceHits.size() >= maxCachedTexts) {
        m_sourceHits.clear();
    }
    m_sourceHits.emplace(std::move(cacheKey), hit);
    return hit;
}

bool FastLineFilter::keywordInLabelText(std::string_view label)
{
    std::string cacheKey(label);
    const auto found = m_labelHits.find(cacheKey);
    if (found != m_labelHits.end()) {
        return found->second;
    }
    // All three label parameters share one display form.
    const bool hit = keywordIn(displayText(AuxParId::Subj, label));
    if (m_labelHits.size() >= maxCachedTexts) {
        m_labelHits.clear();
    }
    m_labelHits.emplace(std::move(cacheKey), hit);
    return hit;
}

FastLineFilter::Decision FastLineFilter::decide(const FastLineFields &f, const char *line, qsizetype size)
{
    // Fields of a line not read as an event settle nothing.
    if (f.event != FastLine::Verdict::Event) {
        return Decision::NeedEvent;
    }
    // The conditions are pure, so any certain failure decides, whatever else is undecided.
    const FilterPack &p = m_pack;
    bool undecided = false;

    if (p.checkFrom || p.checkTo) {
        // Two local date-times compare by wall clock in Qt, not by instant.
        if (m_timeNeedsEvent || f.eventLocal) {
            undecided = true;
        } else if ((p.checkFrom && f.eventMsecs < m_fromMsecs) || (p.checkTo && m_toMsecs < f.eventMsecs)) {
            return Decision::Reject;
        }
    }

    if (p.checkId) {
        // Only a string or absent ID is compared here; any other kind defers to the record.
        if (m_idNeedsEvent || (f.messageId.kind != FastText::String && f.messageId.kind != FastText::Absent)) {
            undecided = true;
        } else if (std::string_view(m_idUtf8) != f.messageId.text) {
            return Decision::Reject;
        }
    }

    if (p.checkEventTypes || p.checkTypeExcludes) {
        // The type text: type_ru when Russian and not empty, else type_en.
        bool known = true;
        std::string_view type;
        const bool russianType = m_russian && f.typeRu.kind == FastText::String && !f.typeRu.text.empty();
        if (russianType) {
            type = f.typeRu.text;
        } else if (m_russian && f.typeRu.kind != FastText::Absent && f.typeRu.kind != FastText::String) {
            known = false;
        } else if (f.typeEn.kind == FastText::String) {
            type = f.typeEn.text;
        } else if (f.typeEn.kind != FastText::Absent) {
            known = false;
        }
        // An empty type list rejects even when the type is unknown, since no type could be in it;
        // that is why this comes before the known check.
        if (p.checkEventTypes && p.eventTypes.isEmpty()) {
            return Decision::Reject;
        }
        if (!known) {
            undecided = true;
        } else {
            const QString text = QString::fromUtf8(type.data(), int(type.size()));
            if (p.checkEventTypes && !p.eventTypes.contains(text)) {
                return Decision::Reject;
            }
            if (p.checkTypeExcludes && text.indexOf(p.typeExcludes, 0, Qt::CaseInsensitive) >= 0) {
                return Decision::Reject;
            }
        }
    }

    if (p.checkNameContains || p.checkNameExcludes) {
        // The name follows the tab's language with no fallback, unlike the type.
        const FastText &name = m_russian ? f.nameRu : f.nameEn;
        if (name.kind != FastText::String && name.kind != FastText::Absent) {
            undecided = true;
        } else {
            const QString text = QString::fromUtf8(name.text.data(), int(name.text.size()));
            if (p.checkNameContains && !text.contains(p.nameContains, Qt::CaseInsensitive)) {
                return Decision::Reject;
            }
            if (p.checkNameExcludes && text.contains(p.nameExcludes, Qt::CaseInsensitive)) {
                return Decision::Reject;
            }
        }
    }

    if (p.checkPriorities) {
        // An empty priority set rejects every line.
        if (p.priorities.isEmpty()) {
            return Decision::Reject;
        }
        // A duplicated priority key defers to the record; any other non-string kind counts as
        // NoPriority.
        if (f.priority.kind == FastText::Duplicate) {
            undecided = true;
        } else {
            // A missing or non-text priority is no priority.
            const qint32 priority = f.priority.kind == FastText::String
                ? Event::priorityFromUtf8(f.priority.text.data(), int(f.priority.text.size()))
                : qint32(Event::NoPriority);
            if (!p.priorities.contains(priority)) {
                return Decision::Reject;
            }
        }
    }

    // Conditions the fields never hold are added only now, so every field check has already had
    // its chance to reject.
    undecided = undecided || m_conditionsNeedEvent;

    switch (m_search) {
    case Search::Off:
        break;
    case Search::NeedEvent:
        undecided = true;
        break;
    case Search::Sieve: {
        // A \u escape can spell the keyword in the line without its letters showing.
        bool maybe = containsBytes(line, size, std::string("\\u")) || keywordInLine(line, size)
            || keywordInSourceText(f.sourceKey);
        for (const FastText &label : f.labels) {
            if (maybe) {
                break;
            }
            if (label.kind == FastText::String) {
                maybe = keywordInLabelText(label.text);
            } else if (label.kind != FastText::Absent) {
                maybe = true;
            }
        }
        if (!maybe) {
            return Decision::Reject;
        }
        // A sieve hit never accepts: it only passes the line on so the record can settle the
        // search.
        undecided = true;
        break;
    }
    }
    // Accept only when every checked condition was settled from the fields alone.
    return undecided ? Decision::NeedEvent : Decision::Accept;
}

bool FastLineFilter::matchesLine(FastLineScanner &scanner, const FilterMatcher &matcher, const QByteArray &line)
{
    // Both an Unsure scan and a NeedEvent decision fall through to building the record below.
    switch (scanner.scan(line.constData(), line.size(), FastLineScanner::EventReading)) {
    case FastLine::Verdict::NotEvent:
        return false;
    case FastLine::Verdict::Event:
        switch (decide(scanner.fields(), line.constData(), line.size())) {
        case Decision::Reject:
            return false;
        case Decision::Accept:
            return true;
        case Decision::NeedEvent:
            break;
        }
        break;
    case FastLine::Verdict::Unsure:
        break;
    }
    // A line the record parser refuses is no match.
    const std::unique_ptr<Event> event = Event::fromJsonLine(line);
    return event && matcher.matches(*event);
}
