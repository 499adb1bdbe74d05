#include "FastLineFilter.h"

#include "EventLineTest.h"

#include "AuxParKind.h"
#include "AuxParRegistry.h"
#include "Dictionary.h"
#include "Event.h"
#include "FilterMatcher.h"
#include "Language.h"

#include <QCoreApplication>

// The access-control library that names the parts of a label; the engine asks it for
// one part at a time so that a label's text need not be built per line.
#include <vdq.h>

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// The keyword sieve handles keywords of letters only, Latin or Cyrillic: such a keyword
// cannot straddle the separators that join texts (": ", "; ", digits of dates and
// numbers), and the search folds their case character by character (QChar::toCaseFolded).
bool sieveableCharacter(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80) {
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    }
    return u >= 0x400 && u <= 0x4FF && c.isLetter();
}

QString foldedByCharacter(const QString &text)
{
    QString folded = text;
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
    QStringList texts = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("e"), QStringLiteral("E"),
                         QStringLiteral("T"),    QStringLiteral("Z"),     QStringLiteral("inf"), QStringLiteral("nan")};
    for (int priority = Event::Emergency; priority <= Event::Debug; ++priority) {
        texts << FilterMatcher::searchPriorityText(priority);
    }
    const Dictionary &dictionary = Dictionary::instance();
    for (const QString &name : dictionary.priorityNames()) {
        texts << name;
    }
    for (const QString &name : dictionary.signalNames()) {
        texts << name;
    }
    const AuxParRegistry &registry = AuxParRegistry::instance();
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
    std::unique_ptr<AuxPar> parameter(AuxParRegistry::instance().create(id));
    if (!parameter) {
        return QString();
    }
    parameter->value = QString::fromUtf8(value.data(), int(value.size()));
    return parameter->text();
}

constexpr size_t maxCachedTexts = 100000;
}

FastLineFilter::FastLineFilter(const FilterPack &pack)
    : m_pack(pack)
    , m_russian(Language::isRussian())
{
    const FilterPack &p = m_pack;
    m_timeNeedsEvent = (p.checkFrom && !p.from.isValid()) || (p.checkTo && !p.to.isValid());
    m_fromMsecs = p.from.isValid() ? p.from.toMSecsSinceEpoch() : 0;
    m_toMsecs = p.to.isValid() ? p.to.toMSecsSinceEpoch() : 0;
    const QByteArray id = p.id.toUtf8();
    m_idUtf8.assign(id.constData(), size_t(id.size()));
    // Lone surrogates do not survive UTF-8; such an ID is compared on the record.
    m_idNeedsEvent = QString::fromUtf8(id) != p.id;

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
    m_search = Search::NeedEvent;
    const QString &keyword = p.search;
    m_keywordSearch = KeywordSearch(keyword, p.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, p.wholeWord);
    const AuxParRegistry &registry = AuxParRegistry::instance();
    for (int id = 0; id < AuxParId::Count; ++id) {
        // host, source and undefined are not read from body members of their name.
        if (!AuxParRegistry::isFilterable(id) || id == AuxParId::Host || id == AuxParId::Source
            || id == AuxParId::Undefined || !AuxParKind::is(id, AuxParKind::Kind::String)) {
            continue;
        }
        const QByteArray key = registry.prototype(id)->key().toUtf8();
        m_textParameterKeys.emplace(key.constData(), size_t(key.size()));
    }
    if (keyword.isEmpty()) {
        return;
    }
    bool ascii = true;
    for (const QChar c : keyword) {
        if (!sieveableCharacter(c)) {
            return;
        }
        ascii = ascii && c.unicode() < 0x80;
    }
    m_caseSensitivity = p.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    m_foldedKeyword = p.caseSensitive ? keyword : foldedByCharacter(keyword);
    const QStringList synthesized = synthesizedTexts();
    for (const QString &text : synthesized) {
        if (keywordIn(text)) {
            return;
        }
    }
    if (p.caseSensitive) {
        const QByteArray utf8 = keyword.toUtf8();
        m_needle.assign(utf8.constData(), size_t(utf8.size()));
    } else if (ascii) {
        m_asciiFolded = true;
        const QByteArray lower = m_foldedKeyword.toLatin1();
        m_needle.assign(lower.constData(), size_t(lower.size()));
        // Characters beyond ASCII that fold onto the keyword's letters (the long s, the
        // Kelvin sign): a line holding one is left to the record.
        // The keyword is ASCII here: its letters are looked up, not searched, so that a
        // long keyword costs no more than reading it.
        std::bitset<0x80> letters;
        for (const QChar c : std::as_const(m_foldedKeyword)) {
            letters.set(c.unicode());
        }
        for (uint u = 0x80; u <= 0xFFFF; ++u) {
            const QChar c(static_cast<ushort>(u));
            const ushort folded = c.toCaseFolded().unicode();
            if (c.isSurrogate() || folded >= 0x80 || !letters.test(folded)) {
                continue;
            }
            const QByteArray encoded = QString(c).toUtf8();
            m_suspects.emplace_back(encoded.constData(), size_t(encoded.size()));
        }
    }
    m_search = Search::Sieve;

    // A label's text is the format with the three part names put in. When no piece of the
    // format holds the keyword and no letter stands next to a part, the keyword can only
    // be found inside one part, and parts are checked (and cached) one by one.
    const QString format =
        QCoreApplication::translate("QObject", "MAC level: %1, MIC level: %2, MAC categories: %3");
    const int first = format.indexOf(QLatin1String("%1"));
    const int second = format.indexOf(QLatin1String("%2"));
    const int third = format.indexOf(QLatin1String("%3"));
    if (first >= 0 && second > first && third > second && format.count(QLatin1Char('%')) == 3) {
        const QStringList pieces = {format.left(first), format.mid(first + 2, second - first - 2),
                                    format.mid(second + 2, third - second - 2), format.mid(third + 2)};
        bool separated = true;
        for (int i = 0; i < pieces.size() && separated; ++i) {
            const QString &piece = pieces.at(i);
            // Nothing comes before the first piece or after the last one; inner pieces
            // must keep two parts apart.
            const bool startsApart = i == 0 || (piece.isEmpty() ? i == 3 : !piece.front().isLetter());
            const bool endsApart = i == 3 || (piece.isEmpty() ? i == 0 : !piece.back().isLetter());
            separated = !keywordIn(piece) && startsApart && endsApart;
        }
        m_labelByParts = separated;
    }
}

bool FastLineFilter::keywordIn(const QString &text) const
{
    if (m_caseSensitivity == Qt::CaseSensitive) {
        return text.contains(m_foldedKeyword);
    }
    return foldedByCharacter(text).contains(m_foldedKeyword);
}

namespace
{
// Whether the character that ends just before pos (or starts at pos) is certainly one
// that the whole-word pattern does not take as a boundary: a basic Latin letter, a
// digit, or a Cyrillic letter А..я. Anything else may be a boundary.
bool wordByteAt(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool cyrillicLetter(unsigned char lead, unsigned char next)
{
    return (lead == 0xD0 && next >= 0x90 && next <= 0xBF) || (lead == 0xD1 && next >= 0x80 && next <= 0x8F);
}

bool wordBefore(const unsigned char *bytes, qsizetype pos)
{
    if (pos >= 1 && wordByteAt(bytes[pos - 1])) {
        return true;
    }
    return pos >= 2 && cyrillicLetter(bytes[pos - 2], bytes[pos - 1]);
}

bool wordAfter(const unsigned char *bytes, qsizetype pos, qsizetype size)
{
    if (pos < size && wordByteAt(bytes[pos])) {
        return true;
    }
    return pos + 1 < size && cyrillicLetter(bytes[pos], bytes[pos + 1]);
}
}

bool FastLineFilter::keywordInLine(const char *line, qsizetype size, bool escapes)
{
    if (!m_asciiFolded && m_caseSensitivity != Qt::CaseSensitive) {
        return keywordIn(QString::fromUtf8(line, int(size)));
    }
    if (m_asciiFolded) {
        for (const std::string &suspect : m_suspects) {
            if (containsBytes(line, size, suspect)) {
                return true;
            }
        }
        // Search a lower-case copy; bytes beyond ASCII stay as they are.
        m_folded.resize(size_t(size));
        for (qsizetype i = 0; i < size; ++i) {
            const char c = line[i];
            m_folded[size_t(i)] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        }
        line = m_folded.data();
    }
    // Without escapes every searched text stands in the line as it is, between quotes or
    // separators, so a whole word there has no letter or digit right beside it.
    const bool wholeWordOnly = m_pack.wholeWord && !escapes;
    const auto *bytes = reinterpret_cast<const unsigned char *>(line);
    const size_t length = m_needle.size();
    const char *from = line;
    const char *const end = line + size;
    while (from < end) {
        const auto *hit = static_cast<const char *>(memmem(from, size_t(end - from), m_needle.data(), length));
        if (!hit) {
            return false;
        }
        const qsizetype at = hit - line;
        if (!wholeWordOnly || (!wordBefore(bytes, at) && !wordAfter(bytes, at + qsizetype(length), size))) {
            return true;
        }
        from = hit + 1;
    }
    return false;
}

bool FastLineFilter::keywordInSourceText(std::string_view key)
{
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

namespace
{
// A label of five plain decimal fields, the first three packed into one key: the display
// text depends on nothing else. False for anything the key cannot stand for exactly.
bool packedLabel(std::string_view label, quint64 *key)
{
    quint64 fields[5] = {};
    int field = 0;
    int digitsInField = 0;
    for (const char c : label) {
        if (c == ':') {
            if (digitsInField == 0 || ++field > 4) {
                return false;
            }
            digitsInField = 0;
        } else if (c >= '0' && c <= '9' && digitsInField < 6) {
            fields[field] = fields[field] * 10 + quint64(c - '0');
            ++digitsInField;
        } else {
            return false;
        }
    }
    if (field != 4 || digitsInField == 0) {
        return false;
    }
    *key = fields[0] | fields[1] << 20 | fields[2] << 40;
    return true;
}
}

bool FastLineFilter::keywordInLabelPart(int part, quint64 value)
{
    std::vector<qint8> &known = m_labelParts[part];
    if (value >= known.size()) {
        known.resize(size_t(value) + 1, -1);
    }
    qint8 &hit = known[size_t(value)];
    if (hit < 0) {
        char *text = part == 0 ? vdq_lev_get_text(int(value), nullptr)
            : part == 1        ? vdq_ilev_get_text(int(value), nullptr)
                               : vdq_cat_get_text(static_cast<long long>(value), nullptr);
        hit = text && keywordIn(QString::fromLocal8Bit(text)) ? 1 : 0;
        std::free(text);
    }
    return hit == 1;
}

bool FastLineFilter::keywordInLabelText(std::string_view label)
{
    quint64 packed = 0;
    if (m_labelByParts && packedLabel(label, &packed)) {
        const quint64 mask = (quint64(1) << 20) - 1;
        return keywordInLabelPart(0, packed & mask) || keywordInLabelPart(1, (packed >> 20) & mask)
            || keywordInLabelPart(2, packed >> 40);
    }
    if (packedLabel(label, &packed)) {
        // Direct-mapped: one probe, and a collision only costs the text again.
        if (m_packedLabelHits.empty()) {
            m_packedLabelHits.resize(size_t(1) << packedLabelBits);
        }
        LabelSlot &slot = m_packedLabelHits[size_t((packed * 0x9E3779B97F4A7C15ULL) >> (64 - packedLabelBits))];
        if (slot.key != packed) {
            slot.key = packed;
            slot.hit = keywordIn(displayText(AuxParId::Subj, label));
        }
        return slot.hit;
    }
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

bool FastLineFilter::searchHits(std::string_view text)
{
    const QString decoded = QString::fromUtf8(text.data(), int(text.size()));
    return m_keywordSearch.hits(decoded);
}

bool FastLineFilter::searchHitsKnownText(const FastLineFields &f)
{
    const FastText &name = m_russian ? f.nameRu : f.nameEn;
    for (const FastText *text : {&f.messageId, &name}) {
        if ((text->kind == FastText::String || text->kind == FastText::Absent) && searchHits(text->text)) {
            return true;
        }
    }
    for (size_t i = 0; i < f.bodySize; ++i) {
        const FastMember &member = f.body[i];
        if (member.value.kind != FastText::String
            || m_textParameterKeys.find(std::string(member.key)) == m_textParameterKeys.end()) {
            continue;
        }
        // A repeated key leaves the record only the last value: not worth the doubt.
        bool repeated = false;
        for (size_t j = 0; j < f.bodySize && !repeated; ++j) {
            repeated = j != i && f.body[j].key == member.key;
        }
        if (!repeated && searchHits(member.value.text)) {
            return true;
        }
    }
    return false;
}

FastLineFilter::Decision FastLineFilter::decide(const FastLineFields &f, const char *line, qsizetype size)
{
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
        if (p.priorities.isEmpty()) {
            return Decision::Reject;
        }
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

    undecided = undecided || m_conditionsNeedEvent;

    switch (m_search) {
    case Search::Off:
        break;
    case Search::NeedEvent:
        undecided = undecided || !searchHitsKnownText(f);
        break;
    case Search::Sieve: {
        // A \u escape can spell the keyword in the line without its letters showing.
        const bool escapes = std::memchr(line, '\\', size_t(size)) != nullptr;
        bool maybe = (escapes && containsBytes(line, size, std::string("\\u"))) || keywordInLine(line, size, escapes)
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
        undecided = undecided || !searchHitsKnownText(f);
        break;
    }
    }
    return undecided ? Decision::NeedEvent : Decision::Accept;
}

bool FastLineFilter::matchesLine(FastLineScanner &scanner, const FilterMatcher &matcher, const QByteArray &line, bool *event, qint64 *msecs,
                                 qint32 *priority, bool padded)
{
    qint32 ownPriority = 0;
    qint64 ownMsecs = 0;
    if (!msecs || !priority) {
        msecs = &ownMsecs;
        priority = &ownPriority;
    }
    bool isEvent = true;
    if (!event) {
        event = &isEvent;
    }
    *event = true;
    switch (scanner.scan(line.constData(), line.size(), FastLineScanner::EventReading, padded)) {
    case FastLine::Verdict::NotEvent:
        *event = false;
        return false;
    case FastLine::Verdict::Event:
        switch (decide(scanner.fields(), line.constData(), line.size())) {
        case Decision::Reject:
            return false;
        case Decision::Accept:
            if (EventLineTest::fastPriority(scanner.fields(), priority)) {
                *msecs = scanner.fields().eventMsecs;
                return true;
            }
            break;
        case Decision::NeedEvent:
            break;
        }
        break;
    case FastLine::Verdict::Unsure:
        break;
    }
    const std::unique_ptr<Event> record = Event::fromJsonLine(line);
    *event = record != nullptr;
    if (!record || !matcher.matches(*record)) {
        return false;
    }
    *msecs = record->dateTime().toMSecsSinceEpoch();
    *priority = record->priority();
    return true;
}
