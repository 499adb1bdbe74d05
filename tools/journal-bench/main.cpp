// journal-bench: indexes, filters, dumps and summarises a journal with the viewer's own
// reading engine, for measurements and for comparing results with other tools.

#include "AsyncLoader.h"
#include "AuxParRegistry.h"
#include "Event.h"
#include "EventGenerator.h"
#include "EventWriters.h"
#include "EventsPrinter.h"
#include "FastLine.h"
#include "FilterPack.h"
#include "FilteringLogParser.h"
#include "JournalHistory.h"
#include "LogParser.h"
#include "SummaryParser.h"
#include "TimelineCounts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPrinter>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
constexpr int PageSize = 1000;
// The exit status when everything was read but a compressed file failed its check: what
// was printed may hold altered events, or lack some.
constexpr int DamagedExit = 3;

void fail(const QString &message)
{
    std::fprintf(stderr, "journal-bench: %s\n", qPrintable(message));
}

// Why path could not be read.
void failToOpen(AbstractLogParser &parser)
{
    const QString path = parser.path();
    const QString file = JournalHistory::mainLogOf(path);
    // A file of a history that cannot be opened is named with the system's reason.
    const QString failure = parser.failure();
    if (parser.scanLost()) {
        fail(QStringLiteral("cannot read %1").arg(failure));
    } else if (!failure.isEmpty()) {
        fail(QStringLiteral("cannot open %1").arg(failure));
    } else if (parser.notGzip()) {
        fail(QStringLiteral("%1 is not a gzip-compressed log").arg(file));
    } else {
        fail(QStringLiteral("cannot open %1").arg(file));
    }
}

// A line on stderr for every damaged compressed file the last reading met, with the
// events concerned when the parser keeps them (withEvents); status when there is none,
// DamagedExit otherwise.
int reportDamage(const AbstractLogParser &parser, int status, bool withEvents = true)
{
    const std::vector<AbstractLogParser::DamagedEvents> damaged = parser.damagedEvents();
    for (const AbstractLogParser::DamagedEvents &part : damaged) {
        QString what;
        if (!withEvents) {
            what = part.cut ? QStringLiteral("its events may be altered, and the rest of the file cannot be read") : QStringLiteral("its events may be altered");
        } else if (part.last >= part.first) {
            what = QStringLiteral("events %1-%2 may be altered").arg(part.first).arg(part.last);
            if (part.cut) {
                what += QStringLiteral(", and the file's later events are lost");
            }
        } else if (part.cut) {
            what = QStringLiteral("the file's events after %1 are lost").arg(part.last);
        } else {
            what = QStringLiteral("its events may be altered");
        }
        fail(QStringLiteral("damaged: %1: %2: %3").arg(part.path, QLatin1String(LogSource::damageName(part.kind)), what));
    }
    return damaged.empty() || status != 0 ? status : DamagedExit;
}

char *writeDigits(char *to, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10) {
        to[i] = char('0' + value % 10);
    }
    return to + width;
}

// An offset from UTC in seconds as "+hh:mm" or "-hh:mm".
char *writeOffset(char *to, int offset)
{
    *to++ = offset < 0 ? '-' : '+';
    to = writeDigits(to, std::abs(offset) / 3600, 2);
    *to++ = ':';
    return writeDigits(to, std::abs(offset) / 60 % 60, 2);
}

// What toString(Qt::ISODate) gives, into place (at most 25 bytes), for the common forms;
// null for any other, which Qt's general formatter then writes.
char *writeIsoDate(char *to, const QDateTime &dateTime)
{
    if (!dateTime.isValid()) {
        return nullptr;
    }
    const Qt::TimeSpec spec = dateTime.timeSpec();
    FastLine::IsoDateTime parts;
    int offset = 0;
    if (spec == Qt::UTC || spec == Qt::OffsetFromUTC) {
        // From the instant: cheaper than the date and time objects Qt would make of it.
        offset = spec == Qt::OffsetFromUTC ? dateTime.offsetFromUtc() : 0;
        const qint64 msecs = dateTime.toMSecsSinceEpoch() + qint64(offset) * 1000;
        constexpr qint64 msecsPerDay = 86400000;
        qint64 days = msecs / msecsPerDay;
        qint64 rest = msecs % msecsPerDay;
        if (rest < 0) {
            rest += msecsPerDay;
            --days;
        }
        FastLine::civilFromDays(days, &parts.year, &parts.month, &parts.day);
        const int seconds = int(rest / 1000);
        parts.hour = seconds / 3600;
        parts.minute = seconds / 60 % 60;
        parts.second = seconds % 60;
    } else if (spec == Qt::LocalTime) {
        // The parts at once: each of year(), month() and day() works out the whole date.
        dateTime.date().getDate(&parts.year, &parts.month, &parts.day);
        const QTime time = dateTime.time();
        parts.hour = time.hour();
        parts.minute = time.minute();
        parts.second = time.second();
    } else {
        return nullptr;
    }
    if (parts.year < 1000 || parts.year > 9999 || offset % 60 != 0) {
        return nullptr;
    }
    to = writeDigits(to, parts.year, 4);
    *to++ = '-';
    to = writeDigits(to, parts.month, 2);
    *to++ = '-';
    to = writeDigits(to, parts.day, 2);
    *to++ = 'T';
    to = writeDigits(to, parts.hour, 2);
    *to++ = ':';
    to = writeDigits(to, parts.minute, 2);
    *to++ = ':';
    to = writeDigits(to, parts.second, 2);
    if (spec == Qt::UTC) {
        *to++ = 'Z';
    } else if (spec == Qt::OffsetFromUTC) {
        to = writeOffset(to, offset);
    }
    return to;
}

// --- One line of the dump, written through a pointer into room made at the end of the
// output (one resize a line rather than an append a piece) ---

// Bytes that the UTF-8 form of text takes at most.
size_t fieldBound(const QString &text)
{
    return size_t(text.size()) * 3;
}

// A field of a line into place, as UTF-8; to has fieldBound(text) bytes of room. One line
// per event: a field never holds a tab or a line break of its own. (In UTF-8 these three
// bytes stand for nothing else.)
char *writeField(char *to, const QString &text)
{
    const ushort *chars = text.utf16();
    const int size = text.size();
    char *const start = to;
    int i = 0;
#ifdef __SSE2__
    // Eight characters at a time while they are printable ASCII (no tab or line break).
    const __m128i last = _mm_set1_epi16(0x7F);
    const __m128i space = _mm_set1_epi16(0x20);
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
        const __m128i beyond = _mm_or_si128(_mm_subs_epu16(units, last), _mm_cmplt_epi16(units, space));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm_packus_epi16(units, units));
        to += 8;
    }
#endif
    for (; i < size; ++i) {
        const ushort c = chars[i];
        if (c < 0x80) {
            *to++ = c == '\t' || c == '\n' || c == '\r' ? ' ' : char(c);
        } else if (c < 0x800) {
            *to++ = char(0xC0 | c >> 6);
            *to++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *to++ = char(0xE0 | c >> 12);
            *to++ = char(0x80 | (c >> 6 & 0x3F));
            *to++ = char(0x80 | (c & 0x3F));
        } else {
            // Surrogates, paired or not: as QString::toUtf8 writes them (at most three
            // bytes a character too).
            const QByteArray bytes = text.toUtf8();
            to = start;
            for (const char byte : bytes) {
                *to++ = byte == '\t' || byte == '\n' || byte == '\r' ? ' ' : byte;
            }
            return to;
        }
    }
    return to;
}

QByteArray field(const QString &text)
{
    QByteArray out(int(fieldBound(text)), Qt::Uninitialized);
    out.truncate(int(writeField(out.data(), text) - out.data()));
    return out;
}

char *writeNumber(char *to, int value)
{
    char digits[12];
    char *const end = digits + sizeof digits;
    char *first = end;
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        *--first = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *--first = '-';
    }
    const size_t size = size_t(end - first);
    std::memcpy(to, first, size);
    return to + size;
}

// value.toString() of a parameter (empty without one), borrowed where the value already
// is a string.
const QString &valueText(const AuxPar *parameter, QString &spare)
{
    if (parameter && parameter->value.userType() == QMetaType::QString) {
        return *static_cast<const QString *>(parameter->value.constData());
    }
    spare = parameter ? parameter->value.toString() : QString();
    return spare;
}

// One line of the dump after its number (from the tab on), appended to out.
void formatEvent(const Event &event, std::string &out)
{
    // The source is the raw value; the type and the undefined text are string parameters,
    // whose text() is value.toString().
    QString spareSource;
    QString spareType;
    QString spareUndefined;
    const QString &messageId = event.messageId();
    const QString &source = valueText(event.parameter(AuxParId::Source), spareSource);
    const QString &type = valueText(event.typeParameter(), spareType);
    const QString &undefined = valueText(event.parameter(AuxParId::Undefined), spareUndefined);
    char date[32];
    const char *const dateEnd = writeIsoDate(date, event.dateTime());
    const QString otherDate = dateEnd ? QString() : event.dateTime().toString(Qt::ISODate);
    // Two numbers, the date, four fields, six tabs and the line break.
    const size_t bound =
        2 * 11 + sizeof date + fieldBound(otherDate) + fieldBound(messageId) + fieldBound(source) + fieldBound(type) + fieldBound(undefined) + 7;
    const size_t from = out.size();
    out.resize(from + bound);
    char *to = &out[from];
    *to++ = '\t';
    to = writeNumber(to, int(event.priority()));
    *to++ = '\t';
    if (dateEnd) {
        const size_t dateSize = size_t(dateEnd - date);
        to = static_cast<char *>(std::memcpy(to, date, dateSize)) + dateSize;
    } else {
        to = writeField(to, otherDate);
    }
    *to++ = '\t';
    to = writeField(to, messageId);
    *to++ = '\t';
    to = writeField(to, source);
    *to++ = '\t';
    to = writeField(to, type);
    *to++ = '\t';
    to = writeField(to, undefined);
    *to++ = '\n';
    out.resize(size_t(to - out.data()));
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Indexes and reports the index time and the lines that are not events; false when the
// file cannot be read.
bool countAndReport(AbstractLogParser &parser, int &count)
{
    QElapsedTimer timer;
    timer.start();
    count = parser.count();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (count < 0) {
        failToOpen(parser);
        return false;
    }
    std::fprintf(stderr, "seconds %.3f\nunread lines %lld\n", seconds, static_cast<long long>(parser.unreadLines()));
    return true;
}

// The dump's text, made while the index scan reads the log: each range's records are
// formatted on the range's worker, without their numbers, and written out in
// file order as soon as every range before them is written, numbered then. The range
// being written next goes out as it grows, so that the text held stays small whatever
// the size of the log.
class DumpWriter : public AbstractLogParser::IndexedLines
{
public:
    void indexed(qint64 from, const Event &event) override
    {
        if (m_restarted.load(std::memory_order_relaxed)) {
            return;
        }
        Range *const range = rangeAt(from);
        if (!range) {
            return;
        }
        formatEvent(event, range->text);
        range->ends.push_back(range->text.size());
        if (range->text.size() >= FlushBytes && m_next.load(std::memory_order_acquire) == from) {
            std::lock_guard<std::mutex> lock(m_mutex);
            write(*range);
        }
    }

    void rangeRead(qint64 from, qint64 to) override
    {
        t_current = {};
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_ranges.find(from);
        if (it == m_ranges.end()) {
            // No event in it: nothing to write, but it is done.
            if (from < m_next.load(std::memory_order_relaxed) || m_restarted.load()) {
                m_restarted = true;
                return;
            }
            m_ranges[from].to = to;
        } else {
            it->second.to = to;
        }
        // Every range whose turn it is.
        for (auto next = m_ranges.begin(); next != m_ranges.end() && next->first == m_next.load(std::memory_order_relaxed) && next->second.to >= 0;
             next = m_ranges.erase(next)) {
            write(next->second);
            m_next.store(next->second.to, std::memory_order_release);
        }
    }

    // Whether the scan started over: what was written may lack events or repeat them.
    bool restarted() const
    {
        return m_restarted.load();
    }

private:
    static constexpr size_t FlushBytes = 1 << 20;

    struct Range {
        qint64 to = -1; // set once the range is read
        std::string text; // the lines without their numbers
        std::vector<size_t> ends; // where each line ends in text
    };

    // The range starting at from, remembered per thread: a worker reads one range at a
    // time. Null once the scan started over.
    Range *rangeAt(qint64 from)
    {
        if (t_current.writer == this && t_current.from == from) {
            return t_current.range;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_restarted.load(std::memory_order_relaxed)) {
            return nullptr;
        }
        const auto it = m_ranges.find(from);
        if (from < m_next.load(std::memory_order_relaxed) || (it != m_ranges.end() && it->second.to >= 0)) {
            m_restarted = true;
            return nullptr;
        }
        Range *const range = &m_ranges[from]; // map nodes stay where they are
        t_current = {this, from, range};
        return range;
    }

    // Writes what range holds, numbered on from the last number written. With m_mutex held.
    void write(Range &range)
    {
        std::string &out = m_out;
        out.clear();
        out.reserve(range.text.size() + range.ends.size() * 11);
        size_t start = 0;
        char number[12];
        for (const size_t end : range.ends) {
            const char *const numberEnd = writeNumber(number, ++m_number);
            out.append(number, size_t(numberEnd - number));
            out.append(range.text, start, end - start);
            start = end;
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        range.text.clear();
        range.ends.clear();
    }

    struct Current {
        const DumpWriter *writer = nullptr;
        qint64 from = -1;
        Range *range = nullptr;
    };
    static thread_local Current t_current;

    std::mutex m_mutex;
    std::map<qint64, Range> m_ranges; // guarded by m_mutex
    std::atomic<qint64> m_next{0}; // the start of the first range not written; changed under m_mutex
    std::atomic<bool> m_restarted{false};
    int m_number = 0; // the last number written; guarded by m_mutex
    std::string m_out; // guarded by m_mutex
};

thread_local DumpWriter::Current DumpWriter::t_current;

int dumpAll(AbstractLogParser &parser)
{
    DumpWriter writer;
    parser.setIndexedLines(&writer);
    int count = 0;
    const bool read = countAndReport(parser, count);
    parser.setIndexedLines(nullptr);
    std::fflush(stdout);
    if (!read) {
        return 1;
    }
    if (writer.restarted()) {
        fail(QStringLiteral("%1 changed while it was dumped").arg(JournalHistory::mainLogOf(parser.path())));
        return 1;
    }
    return reportDamage(parser, 0);
}

// The bytes of a journal file, or of every file of a history.
qint64 journalBytes(const QString &path)
{
    if (!JournalHistory::isHistoryPath(path)) {
        return QFileInfo(path).size();
    }
    qint64 bytes = 0;
    for (const QString &file : JournalHistory::files(JournalHistory::mainLogOf(path))) {
        bytes += QFileInfo(file).size();
    }
    return bytes;
}

// The pages of a PDF file as its page objects, read after the clock stopped.
qint64 pdfPageCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray page = "/Type /Page\n";
    qint64 pages = 0;
    QByteArray tail;
    while (!file.atEnd()) {
        const QByteArray block = tail + file.read(8 << 20);
        for (int at = block.indexOf(page); at >= 0; at = block.indexOf(page, at + page.size())) {
            ++pages;
        }
        // A mark cut at the block's end is found whole in the next one.
        tail = block.right(page.size() - 1);
    }
    return pages;
}

// Every event through the writer that the window's "all messages" export uses, or
// printed into a PDF file; the count on stdout, the seconds of indexing and of the whole
// run on stderr.
int exportAll(const QString &path, const QString &out, bool print)
{
    if (!print && ExportFormats::formatOf(out) == ExportFormat::Unknown) {
        fail(QStringLiteral("the output name must end with %1").arg(ExportFormats::endings().join(QStringLiteral(", "))));
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    LogParser parser(path);
    int count = 0;
    if (!countAndReport(parser, count)) {
        return 1;
    }
    AsyncLoader loader(&parser);
    const EventGenerator generator(&loader, count);
    QElapsedTimer writing;
    writing.start();
    const double cpuBefore = processCpuSeconds();
    double writtenSeconds = 0;
    bool ok = true;
    if (print) {
        EventsPrinter printer;
        printer.printer()->setOutputFileName(out);
        ok = printer.printEvents(generator, PageSize, {}, {});
    } else {
        // Everything is written when the progress reaches 100; committing the file follows.
        JobControl control;
        control.progress = [&](int percent) {
            if (percent == 100)
                writtenSeconds = double(writing.nsecsElapsed()) / 1e9;
        };
        const ExportResult result = EventWriters::write(out, generator, PageSize, control);
        ok = result.ok;
        if (!ok) {
            fail(result.error);
        }
    }
    if (!ok) {
        return 1;
    }
    // The writing phase alone, and the journal bytes it read per second.
    // The processor time tells the job's own cost apart from waiting for the disk or for a
    // busy machine.
    const double writingSeconds = double(writing.nsecsElapsed()) / 1e9;
    std::fprintf(stderr,
                 "writing seconds %.3f (%.2f GB/s of journal; %.3f until the last byte, then committing), processor seconds %.3f\n",
                 writingSeconds,
                 double(journalBytes(path)) / 1e9 / writingSeconds,
                 writtenSeconds,
                 processCpuSeconds() - cpuBefore);
    if (print) {
        const qint64 pages = pdfPageCount(out);
        std::fprintf(stderr, "pages %lld (%.1f pages per second)\n", static_cast<long long>(pages), double(pages) / writingSeconds);
    }
    std::printf("count %d\n", count);
    std::fprintf(stderr, "seconds %.3f\n", double(timer.nsecsElapsed()) / 1e9);
    return reportDamage(parser, 0);
}

int countOnly(AbstractLogParser &parser)
{
    int count = 0;
    if (!countAndReport(parser, count)) {
        return 1;
    }
    std::printf("count %d\n", count);
    return reportDamage(parser, 0);
}

int summary(const QString &path)
{
    SummaryParser parser(path);
    QFile probe(JournalHistory::mainLogOf(path));
    if (!JournalHistory::isHistoryPath(path) && !probe.open(QIODevice::ReadOnly)) {
        failToOpen(parser);
        return 1;
    }
    probe.close();
    QElapsedTimer timer;
    timer.start();
    const MapForCounts counts = parser.countForSummary();
    std::fprintf(stderr, "seconds %.3f\n", double(timer.nsecsElapsed()) / 1e9);
    // Counts short of a part of the log are no summary.
    if (parser.scanLost()) {
        failToOpen(parser);
        return 1;
    }

    QList<Event::Priority> priorities = counts.keys();
    std::sort(priorities.begin(), priorities.end());
    for (Event::Priority priority : priorities) {
        const QHash<QString, SummaryCounts> &bySource = counts[priority];
        QStringList sources = bySource.keys();
        std::sort(sources.begin(), sources.end());
        for (const QString &source : sources) {
            const SummaryCounts &c = bySource[source];
            std::printf("%d\t%s\t%d\t%d\t%d\n", int(priority), field(source).constData(), c.lastHour, c.lastDay, c.lastWeek);
        }
    }
    return reportDamage(parser, 0, false);
}

// The start of a bucket as local ISO 8601 with the offset always written out.
std::string bucketStartText(qint64 msecs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    std::string out = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    char zone[8];
    out.append(zone, size_t(writeOffset(zone, offset) - zone));
    return out;
}

// One line per non-empty bucket in time order: start, total, the counts of priorities 1..8.
int printTimeline(AbstractLogParser &parser, Timeline::BucketSize size)
{
    int count = 0;
    if (!countAndReport(parser, count)) {
        return 1;
    }
    // The counts the index scan gathered: the same reading as the window's strip.
    const TimelineCounts counts = parser.timelineSince(TimelineCursor()).counts;
    std::string out;
    for (const Timeline::Bucket &bucket : counts.buckets(size)) {
        out = bucketStartText(bucket.start);
        out += '\t';
        out += std::to_string(bucket.total);
        out += '\t';
        for (int p = 1; p < Timeline::PriorityCount; ++p) {
            if (p > 1) {
                out += ',';
            }
            out += std::to_string(bucket.counts[size_t(p)]);
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    if (counts.undated()) {
        std::fprintf(stderr, "undated %llu\n", static_cast<unsigned long long>(counts.undated()));
    }
    return reportDamage(parser, 0);
}

struct FilterOptions {
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("Events not earlier than this ISO date-time."), QStringLiteral("iso")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("Events not later than this ISO date-time."), QStringLiteral("iso")};
    QCommandLineOption id{QStringLiteral("id"), QStringLiteral("Exact message ID."), QStringLiteral("text")};
    QCommandLineOption eventType{QStringLiteral("event-type"), QStringLiteral("Accepted event type (repeatable)."), QStringLiteral("text")};
    QCommandLineOption typeExcludes{QStringLiteral("type-excludes"), QStringLiteral("Text the event type must not hold."), QStringLiteral("text")};
    QCommandLineOption nameContains{QStringLiteral("name-contains"), QStringLiteral("Text the event name must hold."), QStringLiteral("text")};
    QCommandLineOption nameExcludes{QStringLiteral("name-excludes"), QStringLiteral("Text the event name must not hold."), QStringLiteral("text")};
    QCommandLineOption priority{QStringLiteral("priority"), QStringLiteral("Accepted priority 0..8 (repeatable)."), QStringLiteral("n")};
    QCommandLineOption search{QStringLiteral("search"), QStringLiteral("Keyword to search for."), QStringLiteral("text")};
    QCommandLineOption caseSensitive{QStringLiteral("case-sensitive"), QStringLiteral("Letter case matters in the search.")};
    QCommandLineOption wholeWord{QStringLiteral("whole-word"), QStringLiteral("The keyword must be a whole word.")};
    QCommandLineOption param{QStringLiteral("param"), QStringLiteral("Parameter condition KEY=VALUE (repeatable)."), QStringLiteral("key=value")};
    QCommandLineOption group{QStringLiteral("group"), QStringLiteral("Group condition TITLE=VALUE (repeatable)."), QStringLiteral("title=value")};
    QCommandLineOption dump{QStringLiteral("dump"), QStringLiteral("Print the matching events instead of their count.")};

    void addTo(QCommandLineParser &parser) const
    {
        parser.addOptions({from, to, id, eventType, typeExcludes, nameContains, nameExcludes, priority, search, caseSensitive, wholeWord, param, group, dump});
    }
};

bool splitPair(const QString &text, QString &key, QString &value)
{
    const int equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        return false;
    }
    key = text.left(equals);
    value = text.mid(equals + 1);
    return true;
}

// The pack that the options describe; false (with a message) for a value that makes no sense.
bool buildPack(const QCommandLineParser &args, const FilterOptions &o, FilterPack &pack)
{
    auto dateOption = [&](const QCommandLineOption &option, QDateTime &date, bool &check) {
        if (!args.isSet(option)) {
            return true;
        }
        date = QDateTime::fromString(args.value(option), Qt::ISODate);
        check = true;
        if (!date.isValid()) {
            fail(QStringLiteral("not an ISO date-time: %1").arg(args.value(option)));
            return false;
        }
        return true;
    };
    auto textOption = [&](const QCommandLineOption &option, QString &text, bool &check) {
        if (args.isSet(option)) {
            text = args.value(option);
            check = true;
        }
    };
    if (!dateOption(o.from, pack.from, pack.checkFrom) || !dateOption(o.to, pack.to, pack.checkTo)) {
        return false;
    }
    textOption(o.id, pack.id, pack.checkId);
    textOption(o.typeExcludes, pack.typeExcludes, pack.checkTypeExcludes);
    textOption(o.nameContains, pack.nameContains, pack.checkNameContains);
    textOption(o.nameExcludes, pack.nameExcludes, pack.checkNameExcludes);
    textOption(o.search, pack.search, pack.checkSearch);
    if (args.isSet(o.eventType)) {
        pack.eventTypes = args.values(o.eventType);
        pack.checkEventTypes = true;
    }
    if (args.isSet(o.priority)) {
        pack.checkPriorities = true;
        for (const QString &text : args.values(o.priority)) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (!ok || value < 0 || value > 8) {
                fail(QStringLiteral("not a priority 0..8: %1").arg(text));
                return false;
            }
            pack.priorities.append(value);
        }
    }
    pack.caseSensitive = args.isSet(o.caseSensitive);
    pack.wholeWord = args.isSet(o.wholeWord);

    const AuxParRegistry &registry = AuxParRegistry::instance();
    for (const QString &text : args.values(o.param)) {
        QString key;
        QString value;
        if (!splitPair(text, key, value)) {
            fail(QStringLiteral("expected KEY=VALUE: %1").arg(text));
            return false;
        }
        int found = -1;
        for (int id : registry.ids()) {
            const AuxPar *prototype = registry.prototype(id);
            if (prototype && prototype->key() == key) {
                found = id;
                break;
            }
        }
        if (found < 0) {
            fail(QStringLiteral("unknown parameter key: %1").arg(key));
            return false;
        }
        pack.parameterValues.insert(found, QVariant(value));
    }
    for (const QString &text : args.values(o.group)) {
        QString title;
        QString value;
        if (!splitPair(text, title, value)) {
            fail(QStringLiteral("expected TITLE=VALUE: %1").arg(text));
            return false;
        }
        const ParameterGroup *group = registry.groupByTitle(title);
        if (!group) {
            fail(QStringLiteral("unknown parameter group: %1").arg(title));
            return false;
        }
        pack.groupValues.insert(GroupKey(group), QVariant(value));
    }
    return true;
}
// The timeline command: the whole log, or with filter options the events that match.
int timelineCommand(const QString &path, const QCommandLineParser &args, const QCommandLineOption &bucketOption, const FilterOptions &filterOptions)
{
    Timeline::BucketSize size = Timeline::BucketSize::Hour;
    const QByteArray name = args.value(bucketOption).toLatin1();
    if (args.isSet(bucketOption) && !Timeline::bucketSizeFromName(name.constData(), &size)) {
        fail(QStringLiteral("not a bucket size (minute, 5min, 15min, hour, 6h, day, week): %1").arg(args.value(bucketOption)));
        return 2;
    }
    FilterPack pack;
    if (!buildPack(args, filterOptions, pack)) {
        return 2;
    }
    if (pack == FilterPack() && pack.groupValues.isEmpty()) {
        LogParser parser(path);
        return printTimeline(parser, size);
    }
    FilteringLogParser parser(path, pack);
    return printTimeline(parser, size);
}
}

int main(int argc, char **argv)
{
    // Printing lays out text, which needs the GUI part of Qt (QT_QPA_PLATFORM=offscreen).
    const bool printing = argc > 1 && qstrcmp(argv[1], "print") == 0;
    const std::unique_ptr<QCoreApplication> app = printing ? std::make_unique<QGuiApplication>(argc, argv)
                                                           : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("journal-bench"));
    // Its stderr is read by scripts (timings, damage lines): the engine's debug and info
    // messages stay out of it unless QT_LOGGING_RULES asks for them; warnings still show.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        QLoggingCategory::setFilterRules(QStringLiteral("kelv.eventviewer.debug=false\nkelv.eventviewer.info=false"));
    }

    QCommandLineParser args;
    args.setApplicationDescription(
        QStringLiteral("Measures the journal reading engine.\nExit status: 0 done, 1 the journal cannot be read, 2 wrong usage, 3 done but a compressed file is damaged (each one named on stderr, with the events that may be altered)."));
    args.addHelpOption();
    args.addPositionalArgument(QStringLiteral("command"), QStringLiteral("count, dump, filter, summary, timeline, export (FILE OUT) or print (FILE OUT.pdf)"));
    args.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The journal file (the main log with --history)."));
    const FilterOptions filterOptions;
    filterOptions.addTo(args);
    const QCommandLineOption historyOption{QStringLiteral("history"), QStringLiteral("FILE is a main log: read it and all its rotated logs as one.")};
    args.addOption(historyOption);
    const QCommandLineOption bucketOption{QStringLiteral("bucket"), QStringLiteral("Bucket size of timeline: minute, 5min, 15min, hour, 6h, day or week."), QStringLiteral("size")};
    args.addOption(bucketOption);
    if (!args.parse(QCoreApplication::arguments())) {
        fail(args.errorText());
        return 2;
    }
    if (args.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(args.helpText()));
        return 0;
    }
    const QStringList positional = args.positionalArguments();
    const bool withOutput = !positional.isEmpty()
        && (positional.at(0) == QLatin1String("export") || positional.at(0) == QLatin1String("print"));
    if (positional.size() != (withOutput ? 3 : 2)) {
        fail(QStringLiteral("usage: journal-bench count|dump|filter|summary|timeline FILE [options], or export|print FILE OUT"));
        return 2;
    }
    const QString command = positional.at(0);
    const bool history = args.isSet(historyOption);
    const QString file = positional.at(1);
    const QFileInfo info(file);
    // A history is there as long as its directory is, even between a rotation and the
    // next write of the main log.
    if (history ? !info.absoluteDir().exists() || info.isDir() : !info.isFile() || !info.isReadable()) {
        fail(QStringLiteral("cannot open %1").arg(file));
        return 1;
    }
    const QString path = history ? JournalHistory::pathFor(file) : file;

    if (command == QLatin1String("count") || command == QLatin1String("dump")) {
        LogParser parser(path);
        return command == QLatin1String("count") ? countOnly(parser) : dumpAll(parser);
    }
    if (command == QLatin1String("filter")) {
        FilterPack pack;
        if (!buildPack(args, filterOptions, pack)) {
            return 2;
        }
        FilteringLogParser parser(path, pack);
        return args.isSet(filterOptions.dump) ? dumpAll(parser) : countOnly(parser);
    }
    if (withOutput) {
        return exportAll(path, positional.at(2), printing);
    }
    if (command == QLatin1String("summary")) {
        return summary(path);
    }
    if (command == QLatin1String("timeline")) {
        return timelineCommand(path, args, bucketOption, filterOptions);
    }
    fail(QStringLiteral("unknown command: %1").arg(command));
    return 2;
}
