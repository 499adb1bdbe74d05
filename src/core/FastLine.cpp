#include "FastLine.h"

#include "Dictionary.h"
#include "Event.h"
#include "EventDecoder.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifdef KELV_HAVE_SIMDJSON
#include "SimdJsonTape.h"
#endif

using FastLine::digits;
using FastLine::keyIs;

namespace
{
// The dates a record may carry: years 1 to 9999 (the record parser refuses the rest).
constexpr qint64 earliestSeconds = -62135596800LL; // 0001-01-01T00:00:00Z
constexpr qint64 latestSeconds = 253402300799LL; // 9999-12-31T23:59:59Z

// Deeper lines go to the reference parse, whose own limit (1024) is then the only one.
constexpr size_t maxDepth = 64;

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

#ifdef KELV_HAVE_SIMDJSON
using simdjson::dom::element;
using simdjson::dom::element_type;

// A number member whose integer value the record's date may come from.
struct FastNumber {
    enum Kind : quint8 { Absent, Integer, Other, Duplicate };
    Kind kind = Absent;
    qint64 value = 0;
};

// A member's value as the readings note it, whichever of the two walks found it.
using NotedValue = SimdJsonTape::Scalar;

NotedValue notedValue(element value)
{
    NotedValue noted;
    switch (value.type()) {
    case element_type::STRING:
        noted.kind = NotedValue::String;
        noted.text = value.get_string().value_unsafe();
        break;
    case element_type::NULL_VALUE:
        noted.kind = NotedValue::Null;
        break;
    case element_type::INT64:
        noted.kind = NotedValue::Integer;
        noted.integer = value.get_int64().value_unsafe();
        break;
    default:
        break;
    }
    return noted;
}

void noteText(FastText &slot, bool &seen, const NotedValue &value)
{
    if (seen) {
        slot.kind = FastText::Duplicate;
        return;
    }
    seen = true;
    switch (value.kind) {
    case NotedValue::String:
        slot.kind = FastText::String;
        // Copied as its two words: the walks have just stored them one by one, and a single
        // wide load of both would wait for those stores to complete (no forwarding).
        slot.text = std::string_view(value.text.data(), value.text.size());
        break;
    case NotedValue::Null:
        // Null reads as an absent member everywhere the record looks.
        slot.kind = FastText::Absent;
        break;
    case NotedValue::False:
    case NotedValue::True:
    case NotedValue::Integer:
    case NotedValue::Other:
        slot.kind = FastText::Other;
        break;
    }
}

void noteNumber(FastNumber &slot, bool &seen, const NotedValue &value)
{
    if (seen) {
        slot.kind = FastNumber::Duplicate;
        return;
    }
    seen = true;
    switch (value.kind) {
    case NotedValue::Integer:
        slot.kind = FastNumber::Integer;
        slot.value = value.integer;
        break;
    case NotedValue::Null:
        slot.kind = FastNumber::Absent;
        break;
    case NotedValue::False:
    case NotedValue::True:
    case NotedValue::String:
    case NotedValue::Other:
        // Unsigned beyond 63 bits, fractions, strings and booleans convert in ways the
        // fast path does not follow.
        slot.kind = FastNumber::Other;
        break;
    }
}

// The top-level members the readings look at.
enum class TopKey : quint8 { Other, Message, Date, IsoDate, Priority };

TopKey topKeyOf(std::string_view key)
{
    switch (key.size()) {
    case 3:
        return keyIs(key, "MSG") ? TopKey::Message : TopKey::Other;
    case 4:
        return keyIs(key, "DATE") ? TopKey::Date : TopKey::Other;
    case 7:
        return keyIs(key, "ISODATE") ? TopKey::IsoDate : TopKey::Other;
    case 8:
        return keyIs(key, "PRIORITY") ? TopKey::Priority : TopKey::Other;
    default:
        return TopKey::Other;
    }
}

// The body members the readings look at; Time, UnixTime and EndTime are the date sources.
enum class BodyKey : quint8 { Other, Obj, Time, Subj, NameEn, NameRu, TypeEn, TypeRu, ObjNew, UnixTime, EndTime, MessageId, Count };

// The date members alone (Other for every other key): what the verdict's walk asks of a
// body key it could not pass over.
BodyKey dateKeyOf(std::string_view key)
{
    switch (key.size()) {
    case 4:
        return keyIs(key, "time") ? BodyKey::Time : BodyKey::Other;
    case 8:
        return keyIs(key, "unixtime") ? BodyKey::UnixTime : keyIs(key, "end_time") ? BodyKey::EndTime : BodyKey::Other;
    default:
        return BodyKey::Other;
    }
}

BodyKey bodyKeyOf(std::string_view key)
{
    switch (key.size()) {
    case 3:
        return keyIs(key, "obj") ? BodyKey::Obj : BodyKey::Other;
    case 4:
        return keyIs(key, "time") ? BodyKey::Time : keyIs(key, "subj") ? BodyKey::Subj : BodyKey::Other;
    case 7:
        return keyIs(key, "name_en") ? BodyKey::NameEn
            : keyIs(key, "name_ru")  ? BodyKey::NameRu
            : keyIs(key, "type_en")  ? BodyKey::TypeEn
            : keyIs(key, "type_ru")  ? BodyKey::TypeRu
            : keyIs(key, "obj_new")  ? BodyKey::ObjNew
                                     : BodyKey::Other;
    case 8:
        return keyIs(key, "unixtime") ? BodyKey::UnixTime : keyIs(key, "end_time") ? BodyKey::EndTime : BodyKey::Other;
    case 10:
        return keyIs(key, "message_id") ? BodyKey::MessageId : BodyKey::Other;
    default:
        return BodyKey::Other;
    }
}

bool isDateKey(BodyKey key)
{
    return key == BodyKey::Time || key == BodyKey::UnixTime || key == BodyKey::EndTime;
}

// MSG with exactly one member names the source and holds the body.
enum class Message : quint8 { Bad, One, Unsure };

// What a walk over the line noted besides the fields, for the verdicts.
struct LineNotes {
    FastText isoDate;
    FastText date;
    bool seenIsoDate = false;
    bool seenDate = false;
    bool seenPriority = false;
    Message message = Message::Bad;
    FastText time;
    FastNumber unixTime;
    FastNumber endTime;
    bool seenBody[size_t(BodyKey::Count)] = {};
};

void noteTopMember(FastLineFields &f, LineNotes &notes, TopKey key, const NotedValue &value)
{
    switch (key) {
    case TopKey::Date:
        noteText(notes.date, notes.seenDate, value);
        break;
    case TopKey::IsoDate:
        noteText(notes.isoDate, notes.seenIsoDate, value);
        break;
    case TopKey::Priority:
        noteText(f.priority, notes.seenPriority, value);
        break;
    case TopKey::Message:
    case TopKey::Other:
        break;
    }
}

void noteBodyMember(FastLineFields &f, LineNotes &notes, BodyKey key, const NotedValue &value)
{
    bool &seen = notes.seenBody[size_t(key)];
    switch (key) {
    case BodyKey::Obj:
        noteText(f.labels[0], seen, value);
        break;
    case BodyKey::Time:
        noteText(notes.time, seen, value);
        break;
    case BodyKey::Subj:
        noteText(f.labels[2], seen, value);
        break;
    case BodyKey::NameEn:
        noteText(f.nameEn, seen, value);
        break;
    case BodyKey::NameRu:
        noteText(f.nameRu, seen, value);
        break;
    case BodyKey::TypeEn:
        noteText(f.typeEn, seen, value);
        break;
    case BodyKey::TypeRu:
        noteText(f.typeRu, seen, value);
        break;
    case BodyKey::ObjNew:
        noteText(f.labels[1], seen, value);
        break;
    case BodyKey::UnixTime:
        noteNumber(notes.unixTime, seen, value);
        break;
    case BodyKey::EndTime:
        noteNumber(notes.endTime, seen, value);
        break;
    case BodyKey::MessageId:
        noteText(f.messageId, seen, value);
        break;
    case BodyKey::Other:
    case BodyKey::Count:
        break;
    }
}

// A body member in the event reading: every one in line order for the filter.
void noteEveryMember(std::vector<FastMember> &members, std::string_view key, const NotedValue &value)
{
    FastMember &noted = members.emplace_back();
    noted.key = key;
    bool once = false;
    noteText(noted.value, once, value);
}

// The line read by the structural walk. Declined: the walk cannot vouch for the line.
enum class Walked : quint8 { Read, EmptyTop, Declined };

namespace Walk
{
using namespace SimdJsonTape::Walk;

#ifdef __SSE2__
// A key of up to 8 bytes as one little-endian word, for comparing it in one step.
constexpr quint64 keyWord(std::string_view key)
{
    quint64 word = 0;
    for (size_t i = key.size(); i > 0; --i) {
        word = word << 8 | uchar(key[i - 1]);
    }
    return word;
}

// Whether the value at value is a plain integer that fills the text up to the next mark
// (after), as skipsInteger reads it: an optional "-", 1 to 15 digits, no leading zero,
// and nothing between the digits and the mark. Without a branch: the other readings of
// a number (more digits, white space before the mark) are left to the general reading.
inline bool plainInteger(const uint8_t *text, uint32_t value, uint32_t after)
{
    const uint8_t *at = text + value;
    const uint32_t negative = at[0] == '-';
    const uint32_t size = after - value - negative;
    // Sixteen bytes are readable: the line is followed by the parser's padding.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + negative));
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
    // Bit 16 stops the count of leading digits at the 16 bytes loaded.
    const uint32_t run = uint32_t(__builtin_ctz(~uint32_t(_mm_movemask_epi8(isDigit))));
    const bool leadingZero = at[negative] == '0' && (size != 1 || negative);
    return (run == size) & (size - 1 < 15) & !leadingZero;
}

// Passes over the ordinary members from at on: keys written without white space before
// their colons whose last four bytes are not "time" (as those of the three date keys
// are), with a string or a plain integer for value. Returns the position of the first
// member that is not ordinary, or the position past the object's "}" (*closed then true).
// A body's keys lie well inside the line, so the four bytes before a colon are the line's.
// Kept out of line: alone, the loop's values stay in registers.
Q_NEVER_INLINE Mark skipOrdinaryMembers(const uint8_t *text, Mark at, Mark end, bool *closed)
{
    // The opening quote of a key, its closing quote and the colon, as one word.
    constexpr uint32_t ordinaryShape = uint32_t('"') | uint32_t('"') << 8 | uint32_t(':') << 16;
    constexpr quint32 dateKeyEnd = quint32(keyWord("time"));
    // Key, colon, value and what follows it.
    while (end - at >= 4) {
        const uint32_t open = at[0];
        const uint32_t colon = at[1];
        const uint32_t value = at[2];
        const uint32_t after = at[3];
        const uint32_t shape = uint32_t(text[open]) | uint32_t(text[colon - 1]) << 8 | uint32_t(text[colon]) << 16;
        quint32 keyEnd = 0;
        std::memcpy(&keyEnd, text + colon - 5, sizeof keyEnd);
        if (shape != ordinaryShape || colon < open + 2 || keyEnd == dateKeyEnd) {
            return at;
        }
        if (text[value] != '"' && !plainInteger(text, value, after)) {
            return at;
        }
        const uint8_t next = text[after];
        if (next != ',') {
            *closed = next == '}';
            return *closed ? at + 4 : at;
        }
        at += 4;
    }
    return at;
}
#endif

// The body at a position (an object) for the verdict: its date members alone. A journal
// body is a long run of members whose values are strings and small integers, so the
// ordinary member is checked and passed over with a few loads and compares, and only the
// others (a date key, another kind of value, white space within a member) are read one by one.
Mark verdictBody(const uint8_t *text, Mark at, Mark end, FastLineFields &f, LineNotes &notes)
{
    ++at;
    if (at < end && text[*at] == '}') {
        return at + 1;
    }
    NotedValue noted;
    for (;;) {
#ifdef __SSE2__
        bool closed = false;
        at = skipOrdinaryMembers(text, at, end, &closed);
        if (closed) {
            return at;
        }
#endif
        if (!memberStart(text, at, end)) {
            return nullptr;
        }
        std::string_view key;
        if (!stringBefore(text, at[0], at[1], &key)) {
            return nullptr;
        }
        at += 2;
        if (const BodyKey bodyKey = dateKeyOf(key); bodyKey != BodyKey::Other) {
            at = Walk::value(text, at, end, 3, &noted);
            noteBodyMember(f, notes, bodyKey, noted);
        } else {
            at = skipValue(text, at, end, 3);
        }
        if (!nextMember(text, at, end)) {
            return at;
        }
    }
}

// The body at a position (an object): its date members, or with every, all members.
Mark body(const uint8_t *text, Mark at, Mark end, bool every, FastLineFields &f, LineNotes &notes,
          std::vector<FastMember> &members)
{
    if (!every) {
        return verdictBody(text, at, end, f, notes);
    }
    ++at;
    if (at < end && text[*at] == '}') {
        return at + 1;
    }
    NotedValue value;
    do {
        std::string_view key;
        if (!memberKey(text, at, end, &key)) {
            return nullptr;
        }
        at = Walk::value(text, at + 2, end, 3, &value);
        noteEveryMember(members, key, value);
        noteBodyMember(f, notes, bodyKeyOf(key), value);
    } while (nextMember(text, at, end));
    return at;
}

// The value of MSG at a position (an object): its single source and that one's body.
// More sources than one (repeated or not) are the document's to judge.
Mark message(const uint8_t *text, Mark at, Mark end, FastLineScanner::Reading reading, FastLineFields &f,
             LineNotes &notes, std::vector<FastMember> &members)
{
    ++at;
    if (at < end && text[*at] == '}') {
        notes.message = Message::Bad;
        return at + 1;
    }
    std::string_view source;
    if (!memberKey(text, at, end, &source)) {
        return nullptr;
    }
    at += 2;
    // The summary reads nothing of the body: it is passed over as the verdict's walk does,
    // which is quicker than a walk over any value.
    const bool every = reading & FastLineScanner::EventReading;
    if (text[*at] == '{') {
        if (every) {
            members.clear();
        }
        at = body(text, at, end, every, f, notes, members);
        if (every) {
            f.body = members.data();
            f.bodySize = members.size();
        }
    } else {
        at = skipValue(text, at, end, 2);
    }
    if (!at || at >= end || text[*at] != '}') {
        return nullptr;
    }
    f.sourceKey = source;
    notes.message = Message::One;
    return at + 1;
}
}

Walked walkLine(const uint8_t *text, const uint32_t *marks, uint32_t count, FastLineScanner::Reading reading,
                FastLineFields &f, LineNotes &notes, std::vector<FastMember> &members)
{
    using SimdJsonTape::Walk::Mark;
    const Mark end = marks + count;
    if (count < 2 || text[marks[0]] != '{') {
        return Walked::Declined;
    }
    if (text[marks[1]] == '}') {
        return count == 2 ? Walked::EmptyTop : Walked::Declined;
    }
    Mark at = marks + 1;
    bool seenMessage = false;
    NotedValue value;
    do {
        std::string_view key;
        if (!Walk::memberKey(text, at, end, &key)) {
            return Walked::Declined;
        }
        at += 2;
        const TopKey topKey = topKeyOf(key);
        switch (topKey) {
        case TopKey::Other:
            at = Walk::skipValue(text, at, end, 1);
            break;
        case TopKey::Message:
            // A repeated MSG: the Qt parser keeps the last, the document reading sorts it out.
            if (std::exchange(seenMessage, true)) {
                return Walked::Declined;
            }
            at = text[*at] == '{' ? Walk::message(text, at, end, reading, f, notes, members) : Walk::skipValue(text, at, end, 1);
            break;
        case TopKey::Date:
        case TopKey::IsoDate:
        case TopKey::Priority:
            at = Walk::value(text, at, end, 1, &value);
            noteTopMember(f, notes, topKey, value);
            break;
        }
    } while (Walk::nextMember(text, at, end));
    return at == end ? Walked::Read : Walked::Declined;
}

// The same from the document.
Walked readDocument(element root, FastLineScanner::Reading reading, FastLineFields &f, LineNotes &notes,
                    std::vector<FastMember> &members, std::vector<std::string_view> &keys)
{
    simdjson::dom::object top;
    if (root.get_object().get(top) != simdjson::SUCCESS || top.size() == 0) {
        // An array, a scalar or {}: the record parser sees an empty object (or nothing).
        return Walked::EmptyTop;
    }
    element message;
    bool seenMessage = false;
    bool messageTwice = false;
    for (const simdjson::dom::key_value_pair field : top) {
        const TopKey key = topKeyOf(field.key);
        if (key == TopKey::Message) {
            messageTwice = seenMessage;
            seenMessage = true;
            message = field.value;
        } else if (key != TopKey::Other) {
            noteTopMember(f, notes, key, notedValue(field.value));
        }
    }

    simdjson::dom::object messageObject;
    if (messageTwice) {
        notes.message = Message::Unsure;
    } else if (seenMessage && message.get_object().get(messageObject) == simdjson::SUCCESS) {
        const size_t count = messageObject.size();
        if (count == 1) {
            notes.message = Message::One;
        } else if (count > 1) {
            // Repeated keys collapse into one member for the Qt parser.
            keys.clear();
            for (const simdjson::dom::key_value_pair member : messageObject) {
                keys.push_back(member.key);
            }
            std::sort(keys.begin(), keys.end());
            if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
                notes.message = Message::Unsure;
            }
        }
    }
    if (notes.message != Message::One) {
        return Walked::Read;
    }
    const simdjson::dom::object::iterator member = messageObject.begin();
    f.sourceKey = member.key();
    simdjson::dom::object body;
    if (!(reading & (FastLineScanner::EventReading | FastLineScanner::VerdictReading))
        || member.value().get_object().get(body) != simdjson::SUCCESS) {
        return Walked::Read;
    }
    if (reading & FastLineScanner::EventReading) {
        members.clear();
        for (const simdjson::dom::key_value_pair field : body) {
            const NotedValue value = notedValue(field.value);
            noteEveryMember(members, field.key, value);
            noteBodyMember(f, notes, bodyKeyOf(field.key), value);
        }
        f.body = members.data();
        f.bodySize = members.size();
    } else {
        // The date members alone; every one is still looked at, since a repeated key
        // makes the date unsure (the Qt parser keeps the last).
        for (const simdjson::dom::key_value_pair field : body) {
            const BodyKey key = bodyKeyOf(field.key);
            if (isDateKey(key)) {
                noteBodyMember(f, notes, key, notedValue(field.value));
            }
        }
    }
    return Walked::Read;
}

// A date member: certainly no date (the record goes on to the next source), a date, or unsure.
enum class DateSource : quint8 { None, Date, Unsure };

DateSource isoSource(const FastText &member, qint64 *msecs, bool *local = nullptr)
{
    switch (member.kind) {
    case FastText::Absent:
    case FastText::Other: // read as text, a non-string is empty
        return DateSource::None;
    case FastText::Duplicate:
        return DateSource::Unsure;
    case FastText::String:
        break;
    }
    // QDateTime wants at least "yyyy-MM-dd"; fewer bytes are fewer characters too.
    if (member.text.size() < 10) {
        return DateSource::None;
    }
    return FastLine::isoDateMsecs(member.text, msecs, local) ? DateSource::Date : DateSource::Unsure;
}

DateSource secondsSource(const FastNumber &member, bool isUnsigned, qint64 *msecs)
{
    switch (member.kind) {
    case FastNumber::Absent:
        return DateSource::None;
    case FastNumber::Other:
    case FastNumber::Duplicate:
        return DateSource::Unsure;
    case FastNumber::Integer:
        break;
    }
    // -1 is the "no value" of the parameter kind.
    if (member.value == -1) {
        return DateSource::None;
    }
    const qint64 lowest = isUnsigned ? 0 : earliestSeconds;
    if (member.value < lowest || member.value > latestSeconds) {
        return DateSource::Unsure;
    }
    *msecs = member.value * 1000;
    return DateSource::Date;
}

#endif
}

namespace FastLine
{
ReferenceSummary referenceSummary(const QByteArray &line)
{
    ReferenceSummary reading;
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (document.isNull()) {
        return reading;
    }
    const QJsonObject top = document.object();
    const Event::Priority priority = Event::priorityFromString(top.value(QLatin1String("PRIORITY")).toString());
    if (!Dictionary::instance().hasPriority(priority)) {
        return reading;
    }
    const QJsonObject message = top.value(QLatin1String("MSG")).toObject();
    if (message.size() != 1) {
        return reading;
    }
    const QDateTime date = QDateTime::fromString(top.value(QLatin1String("ISODATE")).toString(), Qt::ISODate);
    if (!date.isValid()) {
        return reading;
    }
    reading.counted = true;
    reading.priority = priority;
    reading.source = message.constBegin().key();
    // Instants, whatever UTC offsets the texts carry.
    reading.msecs = date.toMSecsSinceEpoch();
    return reading;
}

namespace
{
// The calendar day of a "yyyy-MM-dd" text. Consecutive journal lines mostly share their
// day, so each thread keeps the last one it read.
struct CivilDay {
    char text[10] = {};
    int year = 0;
    int month = 0;
    int day = 0;
    qint64 days = 0; // since 1970-01-01
};

bool civilDay(std::string_view text, CivilDay *found)
{
    thread_local CivilDay last;
    static_assert(sizeof last.text == sizeof(quint64) + sizeof(quint16), "compared as two words");
    quint64 head = 0;
    quint16 tail = 0;
    std::memcpy(&head, text.data(), sizeof head);
    std::memcpy(&tail, text.data() + sizeof head, sizeof tail);
    quint64 lastHead = 0;
    quint16 lastTail = 0;
    std::memcpy(&lastHead, last.text, sizeof lastHead);
    std::memcpy(&lastTail, last.text + sizeof lastHead, sizeof lastTail);
    if (last.year != 0 && head == lastHead && tail == lastTail) {
        *found = last;
        return true;
    }
    CivilDay read;
    if (!digits(text, 0, 4, &read.year) || !digits(text, 5, 2, &read.month) || !digits(text, 8, 2, &read.day)
        || read.year < 1 || read.month < 1 || read.month > 12 || read.day < 1
        || read.day > daysInMonth(read.year, read.month)) {
        return false;
    }
    std::memcpy(read.text, text.data(), sizeof read.text);
    read.days = daysFromCivil(read.year, read.month, read.day);
    last = read;
    *found = read;
    return true;
}
// Two decimal digits at from; false when one is not a digit.
inline bool twoDigits(std::string_view text, size_t from, int *value)
{
    const unsigned tens = unsigned(uchar(text[from])) - '0';
    const unsigned ones = unsigned(uchar(text[from + 1])) - '0';
    *value = int(tens * 10 + ones);
    return tens <= 9 && ones <= 9;
}
}

bool readIsoDateTime(std::string_view text, IsoDateTime *parts)
{
    // yyyy-MM-ddThh:mm:ss is 19 characters.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
        return false;
    }
    CivilDay date;
    IsoDateTime &read = *parts;
    if (!civilDay(text, &date) || !twoDigits(text, 11, &read.hour) || !twoDigits(text, 14, &read.minute) || !twoDigits(text, 17, &read.second)) {
        return false;
    }
    // Hour 24 (the next day's midnight) and leap seconds are Qt's business.
    if (read.hour > 23 || read.minute > 59 || read.second > 59) {
        return false;
    }
    read.millisecond = 0;
    read.offsetSeconds = 0;
    read.year = date.year;
    read.month = date.month;
    read.day = date.day;
    read.days = date.days;
    size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        size_t count = 0;
        while (pos + 1 + count < text.size() && count < 4 && text[pos + 1 + count] >= '0' && text[pos + 1 + count] <= '9') {
            ++count;
        }
        // Longer fractions are rounded by Qt.
        if (count < 1 || count > 3) {
            return false;
        }
        int fraction = 0;
        digits(text, pos + 1, count, &fraction);
        read.millisecond = count == 1 ? fraction * 100 : count == 2 ? fraction * 10 : fraction;
        pos += 1 + count;
    }
    if (pos == text.size()) {
        read.zone = IsoDateTime::Zone::Local;
    } else if (pos + 1 == text.size() && text[pos] == 'Z') {
        read.zone = IsoDateTime::Zone::Utc;
    } else {
        int offsetHours = 0, offsetMinutes = 0;
        if (pos + 6 != text.size() || (text[pos] != '+' && text[pos] != '-') || text[pos + 3] != ':' || !twoDigits(text, pos + 1, &offsetHours)
            || !twoDigits(text, pos + 4, &offsetMinutes) || offsetHours > 14 || offsetMinutes > 59) {
            return false;
        }
        read.zone = IsoDateTime::Zone::Offset;
        read.offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[pos] == '-' ? -1 : 1);
    }
    return true;
}

void civilFromDays(qint64 days, int *year, int *month, int *day)
{
    days += 719468; // from 0000-03-01, so that a leap day ends its year
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    *day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    *month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    *year = int(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

bool isoDateMsecs(std::string_view text, qint64 *msecs, bool *local)
{
    if (local) {
        *local = false;
    }
    // Consecutive lines mostly fall in one minute of one offset: a text that differs from
    // the last one read only in its seconds is that minute plus the seconds. Only texts
    // with an offset and no fraction, whose instant is plain arithmetic on the fields.
    struct Minute {
        quint64 head = 0; // "yyyy-MM-"
        quint64 middle = 0; // "ddThh:mm"
        quint64 tail = 0; // the zone after the seconds, "Z" or "+hh:mm"
        size_t size = 0; // 0: nothing held
        qint64 msecs = 0; // of the minute's first second
    };
    thread_local Minute last;
    const size_t size = text.size();
    const bool cacheable = size == 20 || size == 25;
    quint64 head = 0, middle = 0, tail = 0;
    if (cacheable) {
        std::memcpy(&head, text.data(), sizeof head);
        std::memcpy(&middle, text.data() + 8, sizeof middle);
        if (size == 25) {
            quint32 zone = 0;
            quint32 zoneEnd = 0;
            std::memcpy(&zone, text.data() + 19, sizeof zone);
            std::memcpy(&zoneEnd, text.data() + 21, sizeof zoneEnd);
            tail = zone | quint64(zoneEnd) << 32;
        } else {
            tail = uchar(text[19]);
        }
        int second = 0;
        if (size == last.size && head == last.head && middle == last.middle && tail == last.tail && text[16] == ':'
            && twoDigits(text, 17, &second) && second <= 59) {
            *msecs = last.msecs + second * 1000;
            return true;
        }
    }
    IsoDateTime date;
    if (!readIsoDateTime(text, &date)) {
        return false;
    }
    if (date.zone == IsoDateTime::Zone::Local) {
        // Local time: the zone's rules (gaps, offsets) are Qt's business.
        const QDateTime localDate(QDate(date.year, date.month, date.day), QTime(date.hour, date.minute, date.second, date.millisecond), Qt::LocalTime);
        if (!localDate.isValid()) {
            return false;
        }
        *msecs = localDate.toMSecsSinceEpoch();
        if (local) {
            *local = true;
        }
        return true;
    }
    const qint64 wallMsecs = (date.days * 86400 + date.hour * 3600 + date.minute * 60 + date.second) * 1000 + date.millisecond;
    *msecs = wallMsecs - qint64(date.offsetSeconds) * 1000;
    if (cacheable && date.millisecond == 0 && text[19] != '.') {
        last = {head, middle, tail, size, *msecs - date.second * 1000};
    }
    return true;
}
}

struct FastLineScanner::Private {
#ifdef KELV_HAVE_SIMDJSON
    simdjson::dom::parser parser;
    bool usable = false;
    size_t capacity = 0; // of the parser and its document: longer lines go through parse()
    std::vector<std::string_view> keys; // scratch for duplicate checks
    std::vector<FastMember> body; // the members of the last body read
    // An unpadded line with the parser's padding after it; grows only (a resize would fill).
    std::unique_ptr<uint8_t[]> copy;
    size_t copyCapacity = 0;
    LineNotes notes; // of the line being read; all zero is blank
#endif
};

FastLineScanner::FastLineScanner()
    : d(std::make_unique<Private>())
{
#ifdef KELV_HAVE_SIMDJSON
    constexpr size_t initialCapacity = 64 * 1024;
    d->usable = d->parser.allocate(initialCapacity, maxDepth) == simdjson::SUCCESS
        && d->parser.doc.allocate(initialCapacity) == simdjson::SUCCESS;
    d->capacity = d->usable ? initialCapacity : 0;
#endif
}

FastLineScanner::~FastLineScanner() = default;

namespace
{
// Sets every byte of a plain object to zero with vector stores. Both the fields and the
// notes are cleared once per line, and the compiler's own fill of objects this size is a
// "rep stos", whose start-up costs more than the fill itself. The zero is hidden from the
// optimiser, which would turn the stores back into that fill.
template<typename T>
void zeroFill(T &object)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(quint64) == 0, "filled in whole words");
    char *bytes = reinterpret_cast<char *>(&object);
    size_t i = 0;
#ifdef __SSE2__
    __m128i zero = _mm_setzero_si128();
    asm("" : "+x"(zero));
#pragma GCC unroll 32
    for (; i + sizeof zero <= sizeof(T); i += sizeof zero) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes + i), zero);
    }
#endif
    for (; i < sizeof(T); i += sizeof(quint64)) {
        const quint64 word = 0;
        std::memcpy(bytes + i, &word, sizeof word);
    }
}

// Every field back to its default: all zero but the two verdicts.
void resetFields(FastLineFields &f)
{
    zeroFill(f);
    f.event = FastLine::Verdict::Unsure;
    f.summary = FastLineFields::Summary::Unsure;
}

#ifdef KELV_HAVE_SIMDJSON
// Whether the Qt parser could read the line as an object at all: it wants "{" after
// JSON white space, or a byte order mark first (left to the parsers).
bool mayBeObject(const char *data, qsizetype size)
{
    qsizetype i = 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\n' || data[i] == '\r')) {
        ++i;
    }
    return i < size && (data[i] == '{' || uchar(data[0]) == 0xEF);
}

// The verdicts from what a walk noted.
FastLine::Verdict conclude(FastLineFields &f, const LineNotes &notes, FastLineScanner::Reading reading)
{
    using FastLine::Verdict;
    using Summary = FastLineFields::Summary;
    // Is it an event: the structural checks, then the five date sources in order.
    const bool verdictWanted = reading & (FastLineScanner::EventReading | FastLineScanner::VerdictReading);
    switch (verdictWanted ? notes.message : Message::Unsure) {
    case Message::Bad:
        f.event = Verdict::NotEvent;
        break;
    case Message::Unsure:
        f.event = Verdict::Unsure;
        break;
    case Message::One: {
        qint64 msecs = 0;
        bool local = false;
        DateSource source = isoSource(notes.time, &msecs, &local);
        if (source == DateSource::None) {
            source = secondsSource(notes.unixTime, true, &msecs);
        }
        if (source == DateSource::None) {
            source = secondsSource(notes.endTime, false, &msecs);
        }
        if (source == DateSource::None) {
            source = isoSource(notes.isoDate, &msecs, &local);
        }
        if (source == DateSource::None) {
            // A syslog date is read in the current year and local time: left to Qt.
            source = notes.date.kind == FastText::String || notes.date.kind == FastText::Duplicate ? DateSource::Unsure
                                                                                                    : DateSource::None;
        }
        f.event = source == DateSource::Date ? Verdict::Event
            : source == DateSource::None     ? Verdict::NotEvent
                                             : Verdict::Unsure;
        f.eventMsecs = msecs;
        f.eventLocal = source == DateSource::Date && local;
        break;
    }
    }

    if (!(reading & FastLineScanner::SummaryReading)) {
        return f.event;
    }
    // The summary: a known priority word, one MSG member and a valid ISODATE, all
    // required; any certain failure skips the line whatever else is unsure.
    bool summaryUnsure = false;
    bool summarySkip = false;
    switch (f.priority.kind) {
    case FastText::Absent:
    case FastText::Other:
        summarySkip = true;
        break;
    case FastText::Duplicate:
        summaryUnsure = true;
        break;
    case FastText::String:
        f.summaryPriority = Event::priorityFromUtf8(f.priority.text.data(), int(f.priority.text.size()));
        summarySkip = f.summaryPriority < Event::Emergency || f.summaryPriority > Event::Debug;
        break;
    }
    summarySkip = summarySkip || notes.message == Message::Bad;
    summaryUnsure = summaryUnsure || notes.message == Message::Unsure;
    switch (isoSource(notes.isoDate, &f.summaryMsecs)) {
    case DateSource::None:
        summarySkip = true;
        break;
    case DateSource::Unsure:
        summaryUnsure = true;
        break;
    case DateSource::Date:
        break;
    }
    f.summary = summarySkip ? Summary::Skip : summaryUnsure ? Summary::Unsure : Summary::Count;
    return f.event;
}
#endif
}

FastLine::Verdict FastLineScanner::scan(const char *data, qsizetype size, Reading reading, bool padded)
{
    using FastLine::Verdict;
    using Summary = FastLineFields::Summary;
    resetFields(m_fields);
#ifdef KELV_HAVE_SIMDJSON
    static_assert(FastLine::Padding >= qsizetype(simdjson::SIMDJSON_PADDING), "the SIMD parser reads further");
    if (!d->usable || size < 0 || size > FastLine::MaxLineSize || EventDecoder::referenceOnly()) {
        return Verdict::Unsure;
    }
    FastLineFields &f = m_fields;
    // Blank lines and plain text need no parser.
    if (!mayBeObject(data, size)) {
        f.event = Verdict::NotEvent;
        f.summary = Summary::Skip;
        return f.event;
    }
    LineNotes &notes = d->notes;
    zeroFill(notes);
    simdjson::dom::element root;
    if (size_t(size) > d->capacity) {
        // The parser grows its buffers for the long line; parse() does all of it.
        if (d->parser.parse(data, size_t(size), !padded).get(root) != simdjson::SUCCESS) {
            return Verdict::Unsure;
        }
    } else {
        const uint8_t *text = reinterpret_cast<const uint8_t *>(data);
        if (!padded) {
            if (d->copyCapacity < size_t(size) + simdjson::SIMDJSON_PADDING) {
                d->copyCapacity = std::max(size_t(size) + simdjson::SIMDJSON_PADDING, 2 * d->copyCapacity);
                d->copy = std::make_unique<uint8_t[]>(d->copyCapacity);
            }
            std::memcpy(d->copy.get(), data, size_t(size));
            std::memset(d->copy.get() + size, 0, simdjson::SIMDJSON_PADDING);
            text = d->copy.get();
        }
        simdjson::internal::dom_parser_implementation &stages = *d->parser.implementation;
        if (stages.stage1(text, size_t(size), simdjson::stage1_mode::regular) != simdjson::SUCCESS) {
            return Verdict::Unsure;
        }
        // Without a backslash every string is its own raw bytes: the common line is read
        // from the marks alone.
        if (!std::memchr(text, '\\', size_t(size))) {
            switch (walkLine(text, stages.structural_indexes.get(), stages.n_structural_indexes, reading, f, notes, d->body)) {
            case Walked::Read:
                return conclude(f, notes, reading);
            case Walked::EmptyTop:
                f.event = Verdict::NotEvent;
                f.summary = Summary::Skip;
                return f.event;
            case Walked::Declined:
                resetFields(f);
                zeroFill(notes);
                break;
            }
        }
        if (stages.stage2(d->parser.doc) != simdjson::SUCCESS) {
            return Verdict::Unsure;
        }
        root = d->parser.doc.root();
    }
    if (SimdJsonTape::hasZeroDouble(d->parser.doc)) {
        return Verdict::Unsure;
    }
    switch (readDocument(root, reading, f, notes, d->body, d->keys)) {
    case Walked::Read:
        return conclude(f, notes, reading);
    case Walked::EmptyTop:
    case Walked::Declined:
        break;
    }
    f.event = Verdict::NotEvent;
    f.summary = Summary::Skip;
    return f.event;
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
    Q_UNUSED(reading)
    Q_UNUSED(padded)
    return FastLine::Verdict::Unsure;
#endif
}


FastSummarySources::FastSummarySources(const QString &unrecognized)
    : m_names{unrecognized}
{
}

int FastSummarySources::numberOfListed(const QString &text)
{
    if (!Dictionary::instance().hasSource(text)) {
        return 0;
    }
    const auto found = m_numbers.constFind(text);
    if (found != m_numbers.constEnd()) {
        return *found;
    }
    m_names.push_back(text);
    const int number = int(m_names.size() - 1);
    m_numbers.insert(text, number);
    return number;
}

int FastSummarySources::resolve(std::string_view key)
{
    const auto found = m_keys.find(key);
    if (found != m_keys.end()) {
        return found->second;
    }
    // Bounded: a journal with endless distinct keys only costs dictionary lookups again.
    if (m_keys.size() >= 10000) {
        m_keys.clear();
        m_keyBytes.clear();
    }
    const int number = numberOfListed(QString::fromUtf8(key.data(), int(key.size())));
    const std::string &bytes = m_keyBytes.emplace_back(key);
    m_keys.emplace(std::string_view(bytes), number);
    return number;
}

int FastSummarySources::resolve(const QString &key)
{
    return numberOfListed(key);
}
