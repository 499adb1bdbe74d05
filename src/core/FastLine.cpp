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
#include <vector>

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

void noteText(FastText &slot, bool &seen, element value)
{
    if (seen) {
        slot.kind = FastText::Duplicate;
        return;
    }
    seen = true;
    switch (value.type()) {
    case element_type::STRING:
        slot.kind = FastText::String;
        slot.text = value.get_string().value_unsafe();
        break;
    case element_type::NULL_VALUE:
        // Null reads as an absent member everywhere the record looks.
        slot.kind = FastText::Absent;
        break;
    default:
        slot.kind = FastText::Other;
        break;
    }
}

void noteNumber(FastNumber &slot, bool &seen, element value)
{
    if (seen) {
        slot.kind = FastNumber::Duplicate;
        return;
    }
    seen = true;
    switch (value.type()) {
    case element_type::INT64:
        slot.kind = FastNumber::Integer;
        slot.value = value.get_int64().value_unsafe();
        break;
    case element_type::NULL_VALUE:
        slot.kind = FastNumber::Absent;
        break;
    default:
        // Unsigned beyond 63 bits, fractions, strings and booleans convert in ways the
        // fast path does not follow.
        slot.kind = FastNumber::Other;
        break;
    }
}

// The whole body for the event reading: every member in line order for the filter, the
// fields it reads, and the date members.
void readBody(const simdjson::dom::object &body, FastLineFields &f, std::vector<FastMember> &members, FastText &time,
              FastNumber &unixTime, FastNumber &endTime)
{
    bool seen[13] = {};
    members.clear();
    for (const simdjson::dom::key_value_pair field : body) {
        const std::string_view key = field.key;
        FastMember &noted = members.emplace_back();
        noted.key = key;
        bool once = false;
        noteText(noted.value, once, field.value);
        switch (key.size()) {
        case 3:
            if (keyIs(key, "obj")) {
                noteText(f.labels[0], seen[0], field.value);
            }
            break;
        case 4:
            if (keyIs(key, "time")) {
                noteText(time, seen[1], field.value);
            } else if (keyIs(key, "subj")) {
                noteText(f.labels[2], seen[2], field.value);
            }
            break;
        case 7:
            if (keyIs(key, "name_en")) {
                noteText(f.nameEn, seen[3], field.value);
            } else if (keyIs(key, "name_ru")) {
                noteText(f.nameRu, seen[4], field.value);
            } else if (keyIs(key, "type_en")) {
                noteText(f.typeEn, seen[5], field.value);
            } else if (keyIs(key, "type_ru")) {
                noteText(f.typeRu, seen[6], field.value);
            } else if (keyIs(key, "obj_new")) {
                noteText(f.labels[1], seen[7], field.value);
            }
            break;
        case 8:
            if (keyIs(key, "unixtime")) {
                noteNumber(unixTime, seen[8], field.value);
            } else if (keyIs(key, "end_time")) {
                noteNumber(endTime, seen[9], field.value);
            }
            break;
        case 10:
            if (keyIs(key, "message_id")) {
                noteText(f.messageId, seen[10], field.value);
            }
            break;
        default:
            break;
        }
    }
    f.body = members.data();
    f.bodySize = members.size();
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
    if (last.year != 0 && std::memcmp(text.data(), last.text, sizeof last.text) == 0) {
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
}

bool readIsoDateTime(std::string_view text, IsoDateTime *parts)
{
    // yyyy-MM-ddThh:mm:ss is 19 characters.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
        return false;
    }
    CivilDay date;
    IsoDateTime &read = *parts;
    if (!civilDay(text, &date) || !digits(text, 11, 2, &read.hour) || !digits(text, 14, 2, &read.minute) || !digits(text, 17, 2, &read.second)) {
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
        if (pos + 6 != text.size() || (text[pos] != '+' && text[pos] != '-') || text[pos + 3] != ':' || !digits(text, pos + 1, 2, &offsetHours)
            || !digits(text, pos + 4, 2, &offsetMinutes) || offsetHours > 14 || offsetMinutes > 59) {
            return false;
        }
        read.zone = IsoDateTime::Zone::Offset;
        read.offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[pos] == '-' ? -1 : 1);
    }
    return true;
}

bool isoDateMsecs(std::string_view text, qint64 *msecs, bool *local)
{
    if (local) {
        *local = false;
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
    return true;
}
}

struct FastLineScanner::Private {
#ifdef KELV_HAVE_SIMDJSON
    simdjson::dom::parser parser;
    bool usable = false;
    std::vector<std::string_view> keys; // scratch for duplicate checks
    std::vector<FastMember> body; // the members of the last body read
#endif
};

FastLineScanner::FastLineScanner()
    : d(std::make_unique<Private>())
{
#ifdef KELV_HAVE_SIMDJSON
    d->usable = d->parser.allocate(64 * 1024, maxDepth) == simdjson::SUCCESS;
#endif
}

FastLineScanner::~FastLineScanner() = default;

namespace
{
// Every field back to its default, member by member: assigning a fresh FastLineFields
// costs a block fill and a block copy per line, a visible share of a whole scan.
void resetFields(FastLineFields &f)
{
    f.event = FastLine::Verdict::Unsure;
    f.eventMsecs = 0;
    f.eventLocal = false;
    f.summary = FastLineFields::Summary::Unsure;
    f.summaryPriority = 0;
    f.summaryMsecs = 0;
    f.sourceKey = {};
    for (FastText *text : {&f.priority, &f.messageId, &f.nameEn, &f.nameRu, &f.typeEn, &f.typeRu, &f.labels[0],
                           &f.labels[1], &f.labels[2]}) {
        *text = FastText();
    }
    f.body = nullptr;
    f.bodySize = 0;
}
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
    simdjson::dom::element root;
    // Unpadded lines are copied by the parser into its own padded buffer.
    if (d->parser.parse(data, size_t(size), !padded).get(root) != simdjson::SUCCESS || SimdJsonTape::hasZeroDouble(d->parser.doc)) {
        return Verdict::Unsure;
    }
    FastLineFields &f = m_fields;
    simdjson::dom::object top;
    if (root.get_object().get(top) != simdjson::SUCCESS || top.size() == 0) {
        // An array, a scalar or {}: the record parser sees an empty object (or nothing).
        f.event = Verdict::NotEvent;
        f.summary = Summary::Skip;
        return f.event;
    }

    FastText isoDate;
    FastText date;
    element message;
    bool seenMessage = false, messageTwice = false, seenIso = false, seenDate = false, seenPriority = false;
    for (const simdjson::dom::key_value_pair field : top) {
        const std::string_view key = field.key;
        switch (key.size()) {
        case 3:
            if (keyIs(key, "MSG")) {
                messageTwice = seenMessage;
                seenMessage = true;
                message = field.value;
            }
            break;
        case 4:
            if (keyIs(key, "DATE")) {
                noteText(date, seenDate, field.value);
            }
            break;
        case 7:
            if (keyIs(key, "ISODATE")) {
                noteText(isoDate, seenIso, field.value);
            }
            break;
        case 8:
            if (keyIs(key, "PRIORITY")) {
                noteText(f.priority, seenPriority, field.value);
            }
            break;
        default:
            break;
        }
    }

    // MSG with exactly one member names the source and holds the body.
    enum class Message : quint8 { Bad, One, Unsure } messageState = Message::Bad;
    simdjson::dom::object messageObject;
    if (messageTwice) {
        messageState = Message::Unsure;
    } else if (seenMessage && message.get_object().get(messageObject) == simdjson::SUCCESS) {
        const size_t members = messageObject.size();
        if (members == 1) {
            messageState = Message::One;
        } else if (members > 1) {
            // Repeated keys collapse into one member for the Qt parser.
            d->keys.clear();
            for (const simdjson::dom::key_value_pair member : messageObject) {
                d->keys.push_back(member.key);
            }
            std::sort(d->keys.begin(), d->keys.end());
            if (std::adjacent_find(d->keys.begin(), d->keys.end()) != d->keys.end()) {
                messageState = Message::Unsure;
            }
        }
    }

    const bool verdictWanted = reading & (EventReading | VerdictReading);
    FastText time;
    FastNumber unixTime;
    FastNumber endTime;
    if (messageState == Message::One) {
        const simdjson::dom::object::iterator member = messageObject.begin();
        f.sourceKey = member.key();
        simdjson::dom::object body;
        if (verdictWanted && member.value().get_object().get(body) == simdjson::SUCCESS) {
            if (reading & EventReading) {
                readBody(body, f, d->body, time, unixTime, endTime);
            } else {
                // The date members alone; every one is still looked at, since a repeated
                // key makes the date unsure (the Qt parser keeps the last).
                bool seenTime = false, seenUnixTime = false, seenEndTime = false;
                for (const simdjson::dom::key_value_pair field : body) {
                    const std::string_view key = field.key;
                    if (key.size() == 4) {
                        if (keyIs(key, "time")) {
                            noteText(time, seenTime, field.value);
                        }
                    } else if (key.size() == 8) {
                        if (keyIs(key, "unixtime")) {
                            noteNumber(unixTime, seenUnixTime, field.value);
                        } else if (keyIs(key, "end_time")) {
                            noteNumber(endTime, seenEndTime, field.value);
                        }
                    }
                }
            }
        }
    }

    // Is it an event: the structural checks, then the five date sources in order.
    switch (verdictWanted ? messageState : Message::Unsure) {
    case Message::Bad:
        f.event = Verdict::NotEvent;
        break;
    case Message::Unsure:
        f.event = Verdict::Unsure;
        break;
    case Message::One: {
        qint64 msecs = 0;
        bool local = false;
        DateSource source = isoSource(time, &msecs, &local);
        if (source == DateSource::None) {
            source = secondsSource(unixTime, true, &msecs);
        }
        if (source == DateSource::None) {
            source = secondsSource(endTime, false, &msecs);
        }
        if (source == DateSource::None) {
            source = isoSource(isoDate, &msecs, &local);
        }
        if (source == DateSource::None) {
            // A syslog date is read in the current year and local time: left to Qt.
            source = date.kind == FastText::String || date.kind == FastText::Duplicate ? DateSource::Unsure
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

    if (!(reading & SummaryReading)) {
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
    summarySkip = summarySkip || messageState == Message::Bad;
    summaryUnsure = summaryUnsure || messageState == Message::Unsure;
    switch (isoSource(isoDate, &f.summaryMsecs)) {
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
