#pragma once

#include "Event.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The fast line test of the scans: what the index, summary and filtering scans need to
// know about one journal line, read with a SIMD JSON parser instead of building the
// Event. Every answer is either certain, meaning the reference parse (Event::fromJsonLine
// over the Qt JSON parser) gives the same, or Unsure, and the caller then asks the
// reference parse. Anything the two parsers might read differently (escapes in keys that
// matter, duplicate keys, numbers Qt cannot represent, unusual date forms, deep nesting,
// invalid UTF-8) is Unsure.
namespace FastLine
{
enum class Verdict : quint8 {
    NotEvent, // the reference parse rejects the line
    Event, // the reference parse accepts the line
    Unsure, // only the reference parse can tell
};

// Whether the fast readings are switched off is EventDecoder::referenceOnly(), one
// switch for the scanners and the record reading alike.

// A key compared as raw bytes: a fixed-size comparison the compiler turns into a load or two.
template<size_t N>
inline bool keyIs(std::string_view key, const char (&literal)[N])
{
    return key.size() == N - 1 && std::memcmp(key.data(), literal, N - 1) == 0;
}

// The decimal number of count digits at from; false when one is not a digit.
inline bool digits(std::string_view text, size_t from, size_t count, int *value)
{
    int v = 0;
    for (size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// An ISO 8601 date-time in the forms journals carry, as its parts: "yyyy-MM-ddThh:mm:ss"
// (or a space for the "T"), an optional fraction of 1 to 3 digits, then nothing (local
// time), "Z" or "+hh:mm"/"-hh:mm" up to 14 hours; a real date of years 1 to 9999 and a
// time before 24:00. Every fast reading of a date goes through readIsoDateTime, which is
// false for any other text (the reference reading, QDateTime, then decides; parts then
// holds nothing of use).
struct IsoDateTime {
    enum class Zone : quint8 { Local, Utc, Offset };
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    Zone zone = Zone::Local;
    int offsetSeconds = 0; // east of UTC, for Zone::Offset
    qint64 days = 0; // from 1970-01-01 to the date
};
bool readIsoDateTime(std::string_view text, IsoDateTime *parts);

// Milliseconds since the epoch of an ISO 8601 date-time in the forms journals carry:
// "yyyy-MM-ddThh:mm:ss" (or a space for the "T"), an optional fraction of 1 to 3
// digits, then nothing (local time), "Z" or "+hh:mm"/"-hh:mm" up to 14 hours. Returns
// false for any other text, including many that QDateTime would still accept.
// local tells whether the text had no offset (a date-time in the local time zone).
bool isoDateMsecs(std::string_view text, qint64 *msecs, bool *local = nullptr);

// The date of the proleptic Gregorian calendar (QDate's own) that lies days after
// 1970-01-01: the other way round of the days that readIsoDateTime gives.
void civilFromDays(qint64 days, int *year, int *month, int *day);

// The summary's reading of one line the slow way, with the Qt parser: the fallback of the
// summary count where the fast reading is unsure, and the reference it must agree with.
struct ReferenceSummary {
    bool counted = false; // a known priority, a single-member MSG and a valid ISODATE
    Event::Priority priority = Event::NoPriority;
    QString source; // the MSG key as written (not mapped to "unrecognized")
    qint64 msecs = 0; // the ISODATE instant
};
ReferenceSummary referenceSummary(const QByteArray &line);

// Lines longer than this are always left to the reference parse.
inline constexpr qsizetype MaxLineSize = 16 * 1024 * 1024;

// Readable bytes after a line that scan() may parse in place (any content): with fewer,
// the line is copied into the scanner's own padded buffer first.
inline constexpr qsizetype Padding = 64;
}

// A member of the line read as text: absent or null, a string, of another JSON type, or
// present more than once (the Qt parser keeps the last one; the fast path does not guess).
struct FastText {
    enum Kind : quint8 { Absent, String, Other, Duplicate };
    Kind kind = Absent;
    std::string_view text; // decoded UTF-8 when kind is String; points into the scanner
};

// One member of the message body as the event reading saw it.
struct FastMember {
    std::string_view key;
    FastText value; // String or Other (Absent for null); never Duplicate here
};

// What one scan found. Meaningful only while the scanner is not used again.
struct FastLineFields {
    // Whether the line is an event, and when it is, its date (the first valid of the
    // five date sources) as milliseconds since the epoch.
    FastLine::Verdict event = FastLine::Verdict::Unsure;
    qint64 eventMsecs = 0;
    bool eventLocal = false; // the date was written without an offset (Qt keeps it as local time)

    // What the summary count reads: priority word, single MSG key and ISODATE.
    enum class Summary : quint8 { Skip, Count, Unsure };
    Summary summary = Summary::Unsure;
    qint32 summaryPriority = 0; // Event::Priority, 1..8 when counted
    qint64 summaryMsecs = 0; // the ISODATE instant when counted

    std::string_view sourceKey; // the single MSG key, when MSG has exactly one member
    FastText priority; // top "PRIORITY"
    // Body members the filter reads.
    FastText messageId;
    FastText nameEn;
    FastText nameRu;
    FastText typeEn;
    FastText typeRu;
    // The access-label members "obj", "obj_new", "subj" whose display text comes from
    // the access-control library.
    FastText labels[3];
    // Every body member in line order, repeated keys included (event reading only).
    const FastMember *body = nullptr;
    size_t bodySize = 0;
};

// One per thread: holds the SIMD parser's buffers, reused from line to line.
class FastLineScanner
{
public:
    FastLineScanner();
    ~FastLineScanner();
    FastLineScanner(const FastLineScanner &) = delete;
    FastLineScanner &operator=(const FastLineScanner &) = delete;

    // What a scan works out: the event verdict with the body fields, the summary's
    // reading, or both. VerdictReading is the event verdict with its date alone (the
    // index needs no more): the body fields then stay unset. What is not asked for stays
    // Unsure.
    enum Reading : quint8 { EventReading = 1, SummaryReading = 2, AllReadings = 3, VerdictReading = 4 };

    // Reads one line ("\n" may be included) and returns whether it is an event. With the
    // reference path forced every answer is Unsure. padded: FastLine::Padding bytes after
    // the line are readable, so it is parsed where it lies.
    FastLine::Verdict scan(const char *data, qsizetype size, Reading reading = AllReadings, bool padded = false);
    // The fields of the last scan.
    const FastLineFields &fields() const { return m_fields; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    FastLineFields m_fields;
};

// The names the summary counts under, as small numbers: a MSG key that the dictionary
// lists is its own name, any other key counts under the stand-in, number 0. Keys are
// cached, so a line costs one lookup without allocation. One per thread.
class FastSummarySources
{
public:
    explicit FastSummarySources(const QString &unrecognized);
    // The number of the name a MSG key counts under.
    int resolve(std::string_view key);
    int resolve(const QString &key);
    // The name of a number that resolve gave.
    const QString &name(int number) const
    {
        return m_names[size_t(number)];
    }
    int size() const
    {
        return int(m_names.size());
    }

private:
    int numberOfListed(const QString &text);

    std::vector<QString> m_names; // [0] is the stand-in
    QHash<QString, int> m_numbers; // listed names
    std::deque<std::string> m_keyBytes; // owns the bytes the keys of m_keys view
    std::unordered_map<std::string_view, int> m_keys;
};
