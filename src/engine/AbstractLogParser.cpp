#include "AbstractLogParser.h"

#include "Event.h"
#include "EventLineTest.h"
#include "IndexCache.h"
#include "LineBatch.h"
#include "LineCopy.h"
#include "LineReader.h"
#include "LogFile.h"
#include "WorkerPool.h"
#include "kelveventviewer_debug.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Single reads fetch little; a page of nearby lines mostly hits one block.
constexpr qint64 PageBlock = 256 * 1024;
// Reads of copyStrings: large, so that copying a whole log costs few system calls.
constexpr qint64 CopyBlock = 512 * 1024;

// Offsets per chunk that an index worker fills (512 KiB).
constexpr size_t FoundChunk = 64 * 1024;

// Full rebuilds split the file into ranges of at least this size, up to this many per
// worker.
constexpr qint64 MinRangeBytes = 8 * 1024 * 1024;
constexpr qint64 RangesPerWorker = 8;

// Progress is added up across workers after every this many bytes.
constexpr qint64 ProgressStep = 256 * 1024;

using Lock = std::lock_guard<std::mutex>;

// Whether the line at data, of which size bytes are at hand, holds only blanks up to its
// end: no event, a line blanked in place.
bool blankLine(const char *data, qint64 size)
{
    for (qint64 i = 0; i < size && data[i] != '\n'; ++i) {
        if (data[i] != ' ' && data[i] != '\t' && data[i] != '\r' && data[i] != '\0') {
            return false;
        }
    }
    return true;
}

// What an index depends on besides the file: dates without an offset are local times, so
// their minutes (and whether they exist at all) depend on the time zone.
QByteArray indexContext()
{
    return "tz=" + qgetenv("TZ") + ";" + QTimeZone::systemTimeZoneId();
}
}

// The log's source open for one public operation, with the device its scan reads. A new
// operation has lost nothing yet.
class AbstractLogParser::OpenLog
{
public:
    explicit OpenLog(AbstractLogParser &parser)
        : m_parser(parser)
        , m_source(*parser.m_source)
        , m_open(begin(parser))
        , m_device(m_source)
    {
    }
    ~OpenLog()
    {
        m_device.close();
        m_source.close();
    }
    bool isOpen() const
    {
        return m_open;
    }
    QIODevice &device()
    {
        return m_device;
    }
    // Open and its index brought up to date: what every operation on indexed lines needs
    // before it reads one.
    bool scanned()
    {
        return m_open && m_parser.scanned(m_device);
    }

private:
    static bool begin(AbstractLogParser &parser)
    {
        parser.m_scanLost = false;
        const bool open = parser.m_source->open();
        parser.m_notGzip = !open && parser.m_source->notGzip();
        return open;
    }

    AbstractLogParser &m_parser;
    LogSource &m_source;
    const bool m_open;
    LogSourceDevice m_device;
};

// A job pinned to a stream whose offsets move (a history): the stream as it was at the
// job's first read, and the index entries it covers. Entries that leave the index's front
// meanwhile (a rotation removed their file, or the index was rebuilt) are kept here, the
// others are still read from the index, shifted by the entries gone. Operation lock.
struct LinePin {
    std::unique_ptr<LogSource> stream;
    qint64 first = 0; // the index entry of position 0 at the first read
    qint64 count = 0; // positions covered
    qint64 dropped = 0; // entries removed from the index's front since
    std::vector<qint64> kept; // offsets of the covered entries removed, from first on
    bool whole = false; // the index was rebuilt: kept holds every entry there was

    // The offset of a position; -1 when it is not covered or no longer known.
    qint64 offsetOf(qint64 position, const PackedOffsets &offsets) const
    {
        if (position < 0 || position >= count) {
            return -1;
        }
        if (position < qint64(kept.size())) {
            return kept[size_t(position)];
        }
        const qint64 entry = first + position - dropped;
        return whole || entry < 0 || entry >= qint64(offsets.size()) ? -1 : offsets[size_t(entry)];
    }
};

AbstractLogParser::AbstractLogParser(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_source(LogSource::forPath(path))
{
}

AbstractLogParser::~AbstractLogParser() = default;

qint64 AbstractLogParser::visibleCount() const
{
    const qint64 size = qint64(m_offsets.size());
    return size > m_skip ? size - m_skip : 0;
}

int AbstractLogParser::count()
{
    Lock lock(m_operationMutex);
    OpenLog log(*this);
    if (!log.scanned()) {
        return -1;
    }
    return int(std::min<qint64>(visibleCount(), std::numeric_limits<int>::max()));
}

AbstractLogParser::LoadResult AbstractLogParser::load(int position, int count)
{
    Lock lock(m_operationMutex);
    LoadResult result;
    OpenLog log(*this);
    if (!log.scanned()) {
        return result;
    }
    result.ok = true;

    std::vector<std::unique_ptr<Event>> events;
    for (int attempt = 0;; ++attempt) {
        // Positions outside the visible list yield nothing; 64-bit bounds so that no sum overflows.
        const qint64 first = std::max<qint64>(position, 0);
        const qint64 last = std::min<qint64>(qint64(position) + std::max(count, 0), visibleCount());
        if (first >= last) {
            return result;
        }
        events.clear();
        events.reserve(size_t(last - first));
        LineReader reader(*m_source, 0, PageBlock);
        JournalLine line;
        bool stale = false;
        for (qint64 i = first; i < last; ++i) {
            std::unique_ptr<Event> event;
            const bool read = reader.seek(m_offsets[size_t(m_skip + i)]) && reader.next(line);
            if (read) {
                event = Event::fromJsonLine(QByteArray::fromRawData(line.data, line.size));
            }
            if (!event) {
                stale = stale || !read || !EventLineTest::isEvent(QByteArray::fromRawData(line.data, line.size));
                continue;
            }
            event->setNumber(int(i + 1));
            events.push_back(std::move(event));
        }
        // Every line of the index was an event when it was indexed: one that no longer is
        // one tells that the file changed under the index. It is built again from the file
        // and the page read from that; a line that still fails then (the file keeps
        // changing) is left out.
        if (!stale || attempt > 0) {
            break;
        }
        if (!rebuildStale(log.device())) {
            return LoadResult{};
        }
    }
    result.events.reserve(events.size());
    for (std::unique_ptr<Event> &event : events) {
        result.events.push_back(event.release());
    }
    return result;
}

std::unique_ptr<Event> AbstractLogParser::loadSingle(int position)
{
    const std::string line = loadSingleString(position);
    if (line.empty()) {
        return nullptr;
    }
    return Event::fromJsonLine(QByteArray::fromRawData(line.data(), int(line.size())));
}

std::string AbstractLogParser::loadSingleString(int position)
{
    Lock lock(m_operationMutex);
    OpenLog log(*this);
    if (!log.scanned()) {
        return {};
    }
    for (int attempt = 0;; ++attempt) {
        if (position < 0 || position >= visibleCount()) {
            return {};
        }
        LineReader reader(*m_source, 0, 64 * 1024);
        JournalLine line;
        const bool read = reader.seek(m_offsets[size_t(m_skip + position)]) && reader.next(line);
        // A blank where the index has a line: the file changed under the index, which is
        // built again and asked once more.
        if (read && !blankLine(line.data, line.size)) {
            return std::string(line.data, size_t(line.size));
        }
        if (attempt > 0) {
            return {};
        }
        if (!rebuildStale(log.device())) {
            return {};
        }
    }
}

bool AbstractLogParser::loadStrings(int position, int count, LineBatch &batch)
{
    batch.clear();
    Lock lock(m_operationMutex);
    OpenLog log(*this);
    if (!log.scanned()) {
        return false;
    }
    const qint64 first = std::max<qint64>(position, 0);
    const qint64 last = std::min<qint64>(qint64(position) + std::max(count, 0), visibleCount());
    if (first >= last) {
        return true;
    }
    batch.ends.reserve(size_t(last - first));
    LineReader reader(*m_source, 0, PageBlock);
    JournalLine line;
    for (qint64 i = first; i < last; ++i) {
        // A line blanked under the index is no event: left out, and the index kept, so that
        // a job reading in batches keeps its positions.
        if (!reader.seek(m_offsets[size_t(m_skip + i)]) || !reader.next(line) || blankLine(line.data, line.size)) {
            continue;
        }
        batch.data.append(line.data, size_t(line.size));
        batch.ends.push_back(batch.data.size());
    }
    return true;
}

bool AbstractLogParser::copyStrings(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write)
{
    copy.runs.clear();
    Lock lock(m_operationMutex);
    bool stale = false;
    // A pinned job reads its own stream: nothing is opened or scanned for it.
    if (copy.pin) {
        return copyLines(position, count, copy, write, stale);
    }
    OpenLog log(*this);
    if (!log.scanned()) {
        return false;
    }
    const bool firstCall = copy.epoch == 0;
    if (firstCall) {
        pinJob(copy);
    }
    bool wrote = false;
    const auto writeRuns = [&wrote, &write](const LineCopy &runs) {
        wrote = true;
        return write(runs);
    };
    const bool copied = copyLines(position, count, copy, writeRuns, stale);
    if (copied || !stale) {
        return copied;
    }
    // The index named a line that is no longer there: it is built again from the file.
    // A job that has written nothing yet starts over on the new index; one that has cannot
    // go on, its positions name other lines now.
    if (!rebuildStale(log.device())) {
        return false;
    }
    if (!firstCall || wrote) {
        return false;
    }
    copy.runs.clear();
    copy.pin.reset();
    pinJob(copy);
    stale = false;
    return copyLines(position, count, copy, writeRuns, stale);
}

void AbstractLogParser::pinJob(LineCopy &copy)
{
    copy.epoch = m_epoch;
    if (std::unique_ptr<LogSource> stream = m_source->frozen()) {
        auto pin = std::make_shared<LinePin>();
        pin->stream = std::move(stream);
        pin->first = m_skip;
        pin->count = visibleCount();
        m_pins.push_back(pin);
        copy.pin = std::move(pin);
    }
}

bool AbstractLogParser::copyLines(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write, bool &stale)
{
    // A pinned job keeps its lines whatever the index does meanwhile; any other job holds
    // only while the index it started on does.
    if (!copy.pin && copy.epoch != m_epoch) {
        return false;
    }
    const LinePin *pin = copy.pin.get();
    const qint64 first = std::max<qint64>(position, 0);
    const qint64 last = std::min<qint64>(qint64(position) + std::max(count, 0), pin ? pin->count : visibleCount());
    if (first >= last) {
        return true;
    }
    LogSource &source = pin ? *pin->stream : *m_source;
    // Big reads, few writes: the lines are only looked at to find where each one ends.
    std::vector<char> &buffer = copy.buffer;
    if (buffer.size() < size_t(CopyBlock)) {
        buffer.resize(size_t(CopyBlock));
    }
    qint64 bufferStart = 0;
    qint64 bufferEnd = 0; // file offset one past the last byte held
    bool bufferAtEnd = false; // the last read met the end of the file
    qint64 runStart = 0; // the run of whole lines being gathered: [runStart, runEnd)
    qint64 runEnd = 0;
    const auto endRun = [&]() {
        if (runEnd > runStart) {
            copy.runs.emplace_back(buffer.data() + (runStart - bufferStart), size_t(runEnd - runStart));
        }
        runStart = runEnd;
    };
    // Hands out the runs of the block held.
    const auto flush = [&]() {
        endRun();
        const bool ok = copy.runs.empty() || write(copy);
        copy.runs.clear();
        return ok;
    };
    // Reads from offset on, filling the buffer.
    const auto fill = [&](qint64 offset) {
        size_t held = 0;
        bufferAtEnd = false;
        while (held < buffer.size()) {
            const qint64 got = source.read(buffer.data() + held, qint64(buffer.size() - held), offset + qint64(held));
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                bufferAtEnd = true;
                break;
            }
            held += size_t(got);
        }
        bufferStart = offset;
        bufferEnd = offset + qint64(held);
        return true;
    };
    for (qint64 i = first; i < last; ++i) {
        const qint64 offset = pin ? pin->offsetOf(i, m_offsets) : m_offsets[size_t(m_skip + i)];
        if (offset < 0) {
            return false;
        }
        if (offset != runEnd) {
            endRun();
            runStart = runEnd = offset;
        }
        for (;;) {
            if (offset >= bufferStart && offset < bufferEnd) {
                const char *from = buffer.data() + (offset - bufferStart);
                // A line begins with its text: a blank or NULs here mean the file changed
                // under the index.
                if (*from == '\0' || *from == '\n' || ((*from == ' ' || *from == '\t') && blankLine(from, bufferEnd - offset))) {
                    stale = true;
                    return false;
                }
                if (const void *newline = std::memchr(from, '\n', size_t(bufferEnd - offset))) {
                    runEnd = bufferStart + (static_cast<const char *>(newline) - buffer.data()) + 1;
                    break;
                }
                if (bufferAtEnd) {
                    // The unterminated last line, as far as the file goes.
                    runEnd = bufferEnd;
                    break;
                }
            }
            // The line is not held whole: what the block gave goes out, and the line is
            // read again from its start, into a bigger buffer when it filled the last one.
            if (!flush()) {
                return false;
            }
            if (offset == bufferStart && bufferEnd - bufferStart == qint64(buffer.size())) {
                if (qint64(buffer.size()) > LineReader::MaxLineSize) {
                    return false;
                }
                buffer.resize(buffer.size() * 2);
            }
            if (!fill(offset) || bufferEnd == offset) {
                return false;
            }
        }
    }
    return flush();
}

MapForCounts AbstractLogParser::countForSummary()
{
    Lock lock(m_operationMutex);
    OpenLog log(*this);
    if (!log.scanned()) {
        return {};
    }
    return m_counts;
}

bool AbstractLogParser::checkFormat()
{
    Lock lock(m_operationMutex);
    OpenLog log(*this);
    return log.isOpen() && formatHolds();
}

int AbstractLogParser::checkedCount()
{
    Lock lock(m_operationMutex);
    OpenLog log(*this);
    if (!log.isOpen()) {
        return -1;
    }
    // A log that has just been created or rotated is empty: that is a log without
    // events, not a file that cannot be read.
    if (!formatHolds()) {
        LogFile::Identity identity;
        if (!m_source->identify(identity) || identity.size != 0) {
            return -1;
        }
    }
    if (!log.scanned()) {
        return -1;
    }
    return int(std::min<qint64>(visibleCount(), std::numeric_limits<int>::max()));
}

namespace
{
// Whether a line too long to be held starts like a JSON object (after blanks and NULs).
bool cutLineMayBeEvent(LogSource &source, qint64 offset)
{
    const QByteArray head = source.readBytes(offset, 4096);
    for (const char c : head) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\0') {
            return c == '{';
        }
    }
    return true;
}
}

bool AbstractLogParser::formatHolds()
{
    LogSource &source = *m_source;
    LogFile::Identity identity;
    if (!source.identify(identity)) {
        return false;
    }
    if (m_checks.formatKnown(source, identity)) {
        return true;
    }
    m_checks.forgetFormat();
    const auto passed = [&](const JournalLine &line, const LineReader &reader) {
        qint64 start = 0;
        const std::string_view seen = reader.view(line.offset, line.offset + CheckpointBytes, &start);
        m_checks.rememberFormat(identity, {start, QByteArray(seen.data(), int(seen.size()))});
        return true;
    };
    LineReader reader(source, 0, 64 * 1024);
    // Room for a long deciding line that starts just before the end of the look.
    reader.setLimit(FormatLookahead + LineReader::MaxLineSize);
    JournalLine line;
    while (!m_stopping.load(std::memory_order_relaxed) && reader.next(line)) {
        // Only blank lines and NULs so far, and a lot of them: the scan reads on from here.
        if (line.offset >= FormatLookahead) {
            return passed(line, reader);
        }
        if (line.cut) {
            // Too long to be held, but its first bytes still tell: an over-long object is an
            // event that cannot be read, and the next line decides; anything else is not a log.
            if (!cutLineMayBeEvent(source, line.offset)) {
                return false;
            }
            continue;
        }
        switch (LogFile::formatOfLine(line.data, line.size)) {
        case LogFile::Format::NotALog:
            return false;
        case LogFile::Format::Log:
            return passed(line, reader);
        default:
            break;
        }
    }
    // A run of NULs longer than the look, without a line after it yet.
    if (!m_stopping.load(std::memory_order_relaxed) && reader.position() >= FormatLookahead) {
        m_checks.rememberFormat(identity, {0, source.readBytes(0, CheckpointBytes)});
        return true;
    }
    return false;
}

void AbstractLogParser::runExclusive(const std::function<void()> &change)
{
    Lock lock(m_operationMutex);
    change();
}

TimelineUpdate AbstractLogParser::timelineSince(const TimelineCursor &cursor)
{
    Lock lock(m_operationMutex);
    TimelineUpdate update;
    const qint64 size = qint64(m_stamps.size());
    update.whole = cursor.epoch != m_epoch || cursor.skip != m_skip || cursor.next > size || m_stampsTakenFrom < cursor.next;
    const qint64 from = update.whole ? std::min(m_skip, size) : cursor.next;
    m_stamps.forRuns(size_t(from), size_t(size), [&update](const Timeline::Stamp *begin, const Timeline::Stamp *end) {
        update.counts.add(begin, end);
    });
    update.cursor = {m_epoch, m_skip, size};
    m_stampsTakenFrom = std::numeric_limits<qint64>::max();
    return update;
}

qint64 AbstractLogParser::newestIn(qint64 start, qint64 end)
{
    Lock lock(m_operationMutex);
    // Bucket bounds fall on whole minutes: a minute is in the span when it starts in it.
    constexpr qint64 minute = Timeline::MsecsPerMinute;
    const qint64 first = start / minute + (start % minute > 0 ? 1 : 0);
    const qint64 last = end / minute - (end % minute == 0 ? 1 : 0) + (end % minute < 0 ? -1 : 0);
    qint64 best = -1;
    qint32 bestMinute = 0;
    for (qint64 i = std::min(m_skip, qint64(m_stamps.size())); i < qint64(m_stamps.size()); ++i) {
        const Timeline::Stamp stamp = m_stamps[size_t(i)];
        if (!Timeline::isDated(stamp)) {
            continue;
        }
        const qint32 minute = Timeline::minuteOf(stamp);
        if (minute >= first && minute <= last && (best < 0 || minute >= bestMinute)) {
            best = i;
            bestMinute = minute;
        }
    }
    return best < 0 ? -1 : best - m_skip;
}

void AbstractLogParser::hideCurrent()
{
    Lock lock(m_operationMutex);
    m_skip = qint64(m_offsets.size());
    m_unreadHidden = m_unread;
    publishUnread();
}

void AbstractLogParser::showAll()
{
    Lock lock(m_operationMutex);
    m_skip = 0;
    m_unreadHidden = 0;
    publishUnread();
}

void AbstractLogParser::publishUnread()
{
    m_unreadVisible = std::max<qint64>(m_unread - m_unreadHidden, 0);
}

bool AbstractLogParser::stop()
{
    return m_stopping.exchange(true);
}

int AbstractLogParser::percentOf(qint64 pos) const
{
    if (m_lastSize <= 0 || pos <= 0) {
        return 0;
    }
    // A file that grew during the scan can put pos beyond the size it was measured at.
    return int(std::min(double(pos) / double(m_lastSize) * 100.0, 100.0));
}

namespace
{
// Line-aligned points dividing [from, to) into at most n ranges: from, and the start of
// the line following each of the points from + (to - from) / n * i. The position of file
// is restored.
std::set<qint64> linePoints(QIODevice &file, qint64 from, qint64 to, unsigned n)
{
    std::set<qint64> points{from};
    if (n <= 1 || to <= from) {
        return points;
    }
    const qint64 saved = file.pos();
    char buffer[4096];
    for (unsigned i = 1; i < n; ++i) {
        qint64 pos = from + (to - from) / n * i;
        if (!file.seek(pos)) {
            break;
        }
        // The point is just past the next "\n" (or the end of the file).
        for (;;) {
            const qint64 got = file.read(buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            const void *newline = std::memchr(buffer, '\n', size_t(got));
            if (newline) {
                pos += static_cast<const char *>(newline) - buffer + 1;
                break;
            }
            pos += got;
        }
        // A point at or past the end would only make an empty range.
        if (pos < to) {
            points.insert(pos);
        }
    }
    file.seek(saved);
    return points;
}
}

std::set<qint64> AbstractLogParser::splitPoints(QIODevice &file, unsigned n) const
{
    if (m_lastSize <= 0) {
        return {0};
    }
    return linePoints(file, 0, m_lastSize, n);
}

void AbstractLogParser::setWorkerCount(unsigned count)
{
    m_workerCount = count;
}

void AbstractLogParser::setIndexedLines(IndexedLines *lines)
{
    Lock lock(m_operationMutex);
    m_indexedLines = lines;
}

unsigned AbstractLogParser::workerCount() const
{
    const unsigned chosen = m_workerCount.load();
    if (chosen > 0) {
        return chosen;
    }
    return WorkerPool::processors();
}

void AbstractLogParser::runOnRanges(QIODevice &file, qint64 from, qint64 to, const std::function<void(qint64 from, qint64 to)> &worker,
                                    const std::vector<qint64> &borders)
{
    if (to <= from) {
        return;
    }
    // More ranges than workers, each taken in stream order by whichever worker is free: a
    // core that is slowed down (by other load on the machine) does less of the work
    // instead of holding up the end. Small spans keep one range per worker.
    const unsigned workers = workerCount();
    const qint64 rangeCount = std::clamp<qint64>((to - from) / MinRangeBytes, qint64(workers), qint64(workers) * RangesPerWorker);
    std::set<qint64> points = linePoints(file, from, to, unsigned(rangeCount));
    for (const qint64 border : borders) {
        if (border > from && border < to) {
            points.insert(border);
        }
    }
    std::vector<std::pair<qint64, qint64>> ranges;
    for (auto it = points.begin(); it != points.end(); ++it) {
        const auto next = std::next(it);
        ranges.emplace_back(*it, next == points.end() ? to : *next);
    }
    if (ranges.size() == 1) {
        worker(ranges.front().first, ranges.front().second);
        return;
    }
    // What the ranges found goes into the index as soon as every range before it is done,
    // while the other workers go on: only the last ranges are left for takeFound. Guarded
    // by m_mutex.
    std::vector<char> done(ranges.size(), 0);
    size_t firstPending = 0;
    // A range that fails leaves the others running, and its failure comes back here: the
    // index would lack its lines, which no check after the scan can tell.
    WorkerPool::shared().run(
        ranges.size(),
        [this, &worker, &ranges, &done, &firstPending](size_t i) {
            worker(ranges[i].first, ranges[i].second);
            Lock lock(m_mutex);
            done[i] = 1;
            while (firstPending < done.size() && done[firstPending]) {
                ++firstPending;
            }
            takeFoundBelow(firstPending < ranges.size() ? ranges[firstPending].first : std::numeric_limits<qint64>::max(), true);
        },
        {},
        unsigned(std::min<size_t>(workers, ranges.size())));
}

void AbstractLogParser::resetIndex()
{
    m_unreadAt.clear();
    m_offsets.clear();
    m_found.clear();
    m_stamps.clear();
    m_foundStamps.clear();
}

void AbstractLogParser::takeBackTail()
{
    // The unterminated last line was indexed; it is tested again now, complete or not.
    if (!m_offsets.empty() && m_offsets.back() >= m_resumeAt) {
        m_offsets.pop_back();
        m_stamps.resize(m_offsets.size());
        m_stampsTakenFrom = std::min(m_stampsTakenFrom, qint64(m_offsets.size()));
    }
}

void AbstractLogParser::updateIndex(QIODevice &file, const std::function<void(qint64 from, qint64 to)> &rangeWorker)
{
    try {
        updateIndexOnce(file, rangeWorker);
    } catch (const std::exception &error) {
        loseScan(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        loseScan(QStringLiteral("unknown error"));
    }
}

void AbstractLogParser::loseScan(const QString &why)
{
    m_sequential = false;
    keepForPins(qint64(m_offsets.size()), true);
    {
        Lock lock(m_mutex);
        AbstractLogParser::resetIndex();
        resetIndex();
        m_spareChunks.clear();
        m_spareStampChunks.clear();
        m_reservedAhead = false;
        m_resumeAt = 0;
        m_tailTaken = false;
        m_unread = 0;
        m_tailUnread = false;
    }
    m_unreadHidden = 0;
    m_kept.clear();
    m_cachedSize = 0;
    m_cachedBase = -1;
    ++m_epoch;
    m_stampsTakenFrom = 0;
    publishUnread();
    // Whatever the file is now, the next update reads it whole.
    m_checks.forgetFile();
    m_scanFailure = QStringLiteral("%1: a part of the log could not be read (%2)").arg(m_path, why);
    m_scanLost = true;
    qCWarning(KELV_VIEWER_LOG) << "A part of the log could not be read; the index is dropped and built again at the next refresh:" << m_scanFailure;
}

bool AbstractLogParser::scanned(QIODevice &file)
{
    m_scanLost = false;
    scan(file);
    return !m_scanLost.load();
}

void AbstractLogParser::updateIndexOnce(QIODevice &file, const std::function<void(qint64 from, qint64 to)> &rangeWorker)
{
    LogSource &source = *m_source;
    for (int attempt = 1;; ++attempt) {
        LogFile::Identity identity;
        if (!source.identify(identity)) {
            return;
        }
        const bool indexed = m_lastSize != 0;
        const bool grown = indexed && m_checks.grewFrom(source, identity, m_lastSize);
        if (indexed && !grown) {
            m_skip = 0;
            m_unreadHidden = 0;
        }
        if (grown && identity.size == m_lastSize && source.start() <= m_droppedBelow) {
            return;
        }
        // A growth step relies on what the index holds: those bytes must still be there after it.
        m_checks.begin(grown);
        m_scanned = 0;
        if (!grown) {
            ++m_epoch;
            keepForPins(qint64(m_offsets.size()), true);
            resetIndex();
            m_resumeAt = 0;
            m_tailTaken = false;
            m_unread = 0;
            m_tailUnread = false;
            m_droppedBelow = 0;
            restartProgress();
            if (source.sizeKnown()) {
                m_lastSize = identity.size;
                m_scanSpan = m_lastSize;
                rebuild(file, rangeWorker);
            } else {
                // The first reading of a compressed stream: once, in order, on this thread,
                // while the source inflates ahead; its end is known afterwards.
                m_lastSize = std::numeric_limits<qint64>::max();
                m_scanSpan = std::max<qint64>(source.expectedSize(), 1);
                m_sequential = true;
                rangeWorker(0, m_lastSize);
                m_sequential = false;
                if (!source.identify(identity)) {
                    m_lastSize = 0;
                    return;
                }
                m_lastSize = identity.size;
            }
        } else {
            m_lastSize = identity.size;
            if (m_tailTaken) {
                takeBackTail();
                m_tailTaken = false;
            }
            if (m_tailUnread) {
                --m_unread;
                auto counted = m_unreadAt.upper_bound(m_resumeAt);
                if (counted != m_unreadAt.begin()) {
                    --std::prev(counted)->second;
                }
                m_tailUnread = false;
            }
            m_scanSpan = identity.size - m_resumeAt;
            rangeWorker(m_resumeAt, identity.size);
        }
        takeFound();
        if (source.start() > m_droppedBelow) {
            dropBelow(source.start());
        }
        noteSegments();
        publishUnread();
        if (m_checks.finish(source, identity, m_lastSize)) {
            keepInCache(!grown);
            return;
        }
        // Changed under the scan: what was read may belong to two files. With a file that
        // keeps changing, the next update starts over instead of this one going on.
        m_checks.forgetFile();
        if (attempt >= MaxScanAttempts || m_stopping.load()) {
            return;
        }
    }
}

bool AbstractLogParser::rebuildStale(QIODevice &file)
{
    m_checks.forgetFile();
    m_readAfresh = true;
    return scanned(file);
}

void AbstractLogParser::rebuild(QIODevice &file, const std::function<void(qint64 from, qint64 to)> &rangeWorker)
{
    m_source->adviseSequential();
    m_kept.clear();
    m_cachedSize = 0;
    m_cachedBase = -1;
    IndexCache *cache = keepsWholeIndex() && !m_indexedLines && !m_readAfresh ? &IndexCache::shared() : nullptr;
    m_readAfresh = false;
    const std::vector<LogSource::Segment> segments = m_source->segments();
    qint64 pending = 0; // the stream from here on is still to be scanned
    // No range crosses from one file into the next, so that what is counted of a file
    // stays its own.
    std::vector<qint64> borders;
    for (size_t i = 0; i < segments.size(); ++i) {
        const LogSource::Segment &segment = segments[i];
        borders.push_back(segment.base);
        IndexCache::LineIndex cached;
        if (!cache || segment.fd < 0 || segment.size <= 0 || !cache->loadLines(segment.fd, cached) || cached.covered > segment.size
            || cached.offsets.size() != cached.stamps.size() || cached.context != indexContext()) {
            continue;
        }
        runOnRanges(file, pending, segment.base, rangeWorker, borders);
        borders.clear();
        pending = std::max(pending, segment.base);
        // The line at the end of what was kept may have been incomplete then: it is read
        // again with whatever follows it now.
        if (cached.tailTaken && !cached.offsets.empty() && cached.offsets.back() >= cached.covered) {
            cached.offsets.pop_back();
            cached.stamps.pop_back();
        }
        if (cached.tailUnread && cached.unread > 0) {
            --cached.unread;
        }
        std::vector<qint64> offsets(cached.offsets.size());
        std::transform(cached.offsets.begin(), cached.offsets.end(), offsets.begin(), [&segment](qint64 offset) {
            return offset + segment.base;
        });
        std::vector<Timeline::Stamp> stamps(cached.stamps.begin(), cached.stamps.end());
        {
            Lock lock(m_mutex);
            m_found[segment.base].push_back(std::move(offsets));
            m_foundStamps[segment.base].push_back(std::move(stamps));
            m_unread += cached.unread;
            m_unreadAt[segment.base] += cached.unread;
        }
        addScanned(cached.covered);
        // The file's bytes as the cache vouched for them, for the checks of this update and
        // of the next: the head of the stream, and those before the resume point (a later
        // range that reaches further records its own).
        const qint64 end = segment.base + cached.covered;
        const qint64 tailFrom = std::max(segment.base, end - CheckpointBytes);
        Checkpoint head{segment.base, m_source->readBytes(segment.base, std::min(cached.covered, CheckpointBytes))};
        Checkpoint tail{tailFrom, m_source->readBytes(tailFrom, end - tailFrom)};
        m_checks.record({}, std::move(head), std::move(tail), segment.base == 0, true);
        if (cached.covered == segment.size) {
            if (i + 1 < segments.size()) {
                m_kept.insert(segment.base);
            } else {
                m_cachedSize = cached.covered;
                m_cachedBase = segment.base;
            }
        }
        pending = segment.base + cached.covered;
        m_resumeAt = pending;
        m_tailTaken = false;
        m_tailUnread = false;
    }
    runOnRanges(file, pending, m_lastSize, rangeWorker, borders);
}

void AbstractLogParser::noteSegments()
{
    m_segments = m_source->segments();
    // Growth steps each add an entry; what falls in the last file becomes one.
    if (!m_segments.empty()) {
        auto it = m_unreadAt.lower_bound(m_segments.back().base);
        if (it != m_unreadAt.end()) {
            qint64 sum = 0;
            const qint64 key = it->first;
            for (; it != m_unreadAt.end(); it = m_unreadAt.erase(it)) {
                sum += it->second;
            }
            m_unreadAt[key] = sum;
        }
    }
    std::vector<DamagedEvents> damaged;
    for (const LogSource::Damage &damage : m_source->damage()) {
        const auto first = std::lower_bound(m_offsets.begin(), m_offsets.end(), damage.from);
        const auto end = std::lower_bound(first, m_offsets.end(), damage.to);
        DamagedEvents events;
        events.path = damage.path;
        events.kind = damage.kind;
        events.first = std::max<qint64>(first - m_offsets.begin() - m_skip, 0) + 1;
        events.last = std::max<qint64>(end - m_offsets.begin() - m_skip, 0);
        events.cut = damage.cut;
        damaged.push_back(std::move(events));
    }
    std::lock_guard<std::mutex> lock(m_damageMutex);
    m_damaged = std::move(damaged);
}

std::vector<AbstractLogParser::DamagedEvents> AbstractLogParser::damagedEvents() const
{
    std::lock_guard<std::mutex> lock(m_damageMutex);
    return m_damaged;
}

void AbstractLogParser::dropBelow(qint64 start)
{
    const auto end = std::lower_bound(m_offsets.begin(), m_offsets.end(), start);
    const qint64 dropped = end - m_offsets.begin();
    keepForPins(dropped, false);
    m_offsets.erase(m_offsets.begin(), end);
    m_stamps.erase(m_stamps.begin(), m_stamps.begin() + std::min<qint64>(dropped, qint64(m_stamps.size())));
    m_skip = std::max<qint64>(m_skip - dropped, 0);
    for (auto it = m_unreadAt.begin(); it != m_unreadAt.end() && it->first < start;) {
        m_unread -= it->second;
        it = m_unreadAt.erase(it);
    }
    m_unreadHidden = std::min(m_unreadHidden, m_unread);
    m_droppedBelow = start;
    // Positions moved: jobs that hold positions end, and the timeline is counted anew.
    ++m_epoch;
    m_stampsTakenFrom = 0;
}

void AbstractLogParser::keepForPins(qint64 entries, bool rebuilt)
{
    for (auto it = m_pins.begin(); it != m_pins.end();) {
        const std::shared_ptr<LinePin> pin = it->lock();
        if (!pin) {
            it = m_pins.erase(it);
            continue;
        }
        if (!pin->whole) {
            // Entry i of the index now is entry dropped + i in the pin's numbering.
            const qint64 from = std::max<qint64>(pin->first - pin->dropped, 0);
            const qint64 to = std::min<qint64>(entries, pin->first + pin->count - pin->dropped);
            for (qint64 i = from; i < to; ++i) {
                pin->kept.push_back(m_offsets[size_t(i)]);
            }
            pin->dropped += entries;
            pin->whole = rebuilt;
        }
        ++it;
    }
}

QString AbstractLogParser::failure()
{
    Lock lock(m_operationMutex);
    return m_scanLost.load() ? m_scanFailure : m_source->failure();
}

void AbstractLogParser::keepInCache(bool rebuilt)
{
    if (!keepsWholeIndex() || m_segments.empty() || m_stopping.load()) {
        return;
    }
    IndexCache &cache = IndexCache::shared();
    if (!cache.isEnabled()) {
        return;
    }
    // The growing last file is kept again once it grew by a good part, not at every refresh.
    const LogSource::Segment &last = m_segments.back();
    const qint64 lastCovered = std::min(m_resumeAt, m_lastSize) - last.base;
    const qint64 cachedSize = m_cachedBase == last.base ? m_cachedSize : 0;
    const bool lastGrewEnough = lastCovered - cachedSize >= std::max<qint64>(16 * 1024 * 1024, cachedSize / 4);
    const bool lastUpToDate = rebuilt && m_cachedBase == last.base && m_cachedSize == lastCovered;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const LogSource::Segment &segment = m_segments[i];
        const bool isLast = i + 1 == m_segments.size();
        // A finished file is kept once; the last one again when it grew enough (or was
        // read anew).
        if (segment.fd < 0 || segment.size <= 0 || (isLast ? lastUpToDate || (!rebuilt && !lastGrewEnough) : m_kept.count(segment.base) > 0)) {
            continue;
        }
        IndexCache::LineIndex index;
        index.context = indexContext();
        index.covered = isLast ? lastCovered : segment.size;
        if (index.covered <= 0) {
            continue;
        }
        const qint64 from = segment.base;
        const qint64 to = segment.base + index.covered;
        const auto first = std::lower_bound(m_offsets.begin(), m_offsets.end(), from);
        const auto end = std::lower_bound(first, m_offsets.end(), to);
        index.offsets.reserve(size_t(end - first));
        for (auto it = first; it != end; ++it) {
            index.offsets.push_back(*it - from);
        }
        const size_t firstStamp = size_t(first - m_offsets.begin());
        index.stamps.assign(m_stamps.begin() + qint64(firstStamp), m_stamps.begin() + qint64(firstStamp + index.offsets.size()));
        for (auto it = m_unreadAt.lower_bound(from); it != m_unreadAt.end() && it->first < segment.base + segment.size; ++it) {
            index.unread += it->second;
        }
        if (isLast) {
            index.tailTaken = m_tailTaken;
            index.tailUnread = m_tailUnread;
        }
        LogFile::Identity file;
        if (!LogFile::identify(segment.fd, file)) {
            continue;
        }
        // A compressed file is hashed whole; a plain one as far as its index goes.
        const bool compressed = LogSource::isCompressedPath(segment.path);
        const bool saved = cache.saveLines(segment.fd, compressed ? file.size : index.covered, index);
        if (isLast) {
            m_cachedSize = index.covered;
            m_cachedBase = segment.base;
        } else if (saved) {
            m_kept.insert(segment.base);
        }
    }
}

std::vector<AbstractLogParser::FileCount> AbstractLogParser::fileCounts()
{
    Lock lock(m_operationMutex);
    std::vector<FileCount> counts;
    const qint64 visibleFrom = m_skip < qint64(m_offsets.size()) ? m_offsets[size_t(m_skip)] : std::numeric_limits<qint64>::max();
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const LogSource::Segment &segment = m_segments[i];
        const qint64 from = std::max(segment.base, visibleFrom);
        const qint64 to = i + 1 < m_segments.size() ? m_segments[i + 1].base : std::numeric_limits<qint64>::max();
        const auto first = std::lower_bound(m_offsets.begin(), m_offsets.end(), from);
        const auto end = std::lower_bound(first, m_offsets.end(), std::max(from, to));
        counts.push_back({segment.path, QFileInfo(segment.path).size(), qint64(end - first)});
    }
    return counts;
}

void AbstractLogParser::takeFound()
{
    Lock lock(m_mutex);
    takeFoundBelow(std::numeric_limits<qint64>::max(), false);
    m_spareChunks.clear();
    m_spareStampChunks.clear();
    // A judge that gave no stamps (none of the index's own) leaves the entries undated.
    m_stamps.resize(m_offsets.size(), Timeline::Undated);
    // A rebuild that reserved for what its first ranges promised gives back room beyond
    // an eighth more than the index holds.
    if (std::exchange(m_reservedAhead, false) && m_offsets.capacity() - m_offsets.size() > m_offsets.size() / 8) {
        m_offsets.shrink_to_fit();
        m_stamps.shrink_to_fit();
    }
}

void AbstractLogParser::takeFoundBelow(qint64 limit, bool keepSpares)
{
    const auto ready = m_found.lower_bound(limit);
    if (ready == m_found.begin()) {
        return;
    }
    if (m_offsets.empty()) {
        // A rebuild: the index is written once at its final size, foreseen from the part
        // at hand when more is to come. (Growth steps append and leave the vectors to grow
        // geometrically.)
        size_t found = 0;
        for (auto range = m_found.begin(); range != ready; ++range) {
            for (const std::vector<qint64> &chunk : range->second) {
                found += chunk.size();
            }
        }
        size_t total = found;
        const qint64 first = m_found.begin()->first;
        if (limit < m_lastSize && limit > first && found > 0) {
            const double perByte = double(found) / double(limit - first);
            total = std::max(found, size_t(perByte * double(m_lastSize - first) * 1.0625) + 1);
            m_reservedAhead = true;
        }
        m_offsets.reserve(total);
        m_stamps.reserve(total);
    }
    // While workers run, chunks of the full size go back to them, as many as they fill at
    // once: memory written to already costs no fresh pages. Any other chunk is freed as it
    // goes, so that the index and all it was gathered in are not held at once.
    const size_t spares = keepSpares ? size_t(workerCount()) : 0;
    for (auto range = m_found.begin(); range != ready; range = m_found.erase(range)) {
        for (std::vector<qint64> &chunk : range->second) {
            m_offsets.insert(m_offsets.end(), chunk.begin(), chunk.end());
            if (chunk.capacity() == FoundChunk && m_spareChunks.size() < spares) {
                chunk.clear();
                m_spareChunks.push_back(std::move(chunk));
            } else {
                std::vector<qint64>().swap(chunk);
            }
        }
        const auto stamps = m_foundStamps.find(range->first);
        if (stamps == m_foundStamps.end()) {
            continue;
        }
        for (std::vector<Timeline::Stamp> &chunk : stamps->second) {
            m_stamps.insert(m_stamps.end(), chunk.begin(), chunk.end());
            if (chunk.capacity() == FoundChunk && m_spareStampChunks.size() < spares) {
                chunk.clear();
                m_spareStampChunks.push_back(std::move(chunk));
            } else {
                std::vector<Timeline::Stamp>().swap(chunk);
            }
        }
        m_foundStamps.erase(stamps);
    }
}

void AbstractLogParser::takeSpareChunks(std::vector<qint64> &offsets, std::vector<Timeline::Stamp> &stamps)
{
    {
        Lock lock(m_mutex);
        if (!m_spareChunks.empty()) {
            offsets = std::move(m_spareChunks.back());
            m_spareChunks.pop_back();
        }
        if (!m_spareStampChunks.empty()) {
            stamps = std::move(m_spareStampChunks.back());
            m_spareStampChunks.pop_back();
        }
    }
    offsets.reserve(FoundChunk);
    stamps.reserve(FoundChunk);
}

qint64 AbstractLogParser::readRange(qint64 from, qint64 to, const std::function<void(const JournalLine &line)> &handle)
{
    LineReader reader(*m_source, from);
    const auto seen = [&reader](qint64 begin, qint64 end) {
        qint64 start = 0;
        const std::string_view bytes = reader.view(begin, end, &start);
        return Checkpoint{start, QByteArray(bytes.data(), int(bytes.size()))};
    };
    JournalLine line;
    std::vector<Checkpoint> checkpoints;
    reader.keepSamples(&checkpoints);
    qint64 resume = from; // where the next update starts
    qint64 handled = from; // end of the last line handled
    qint64 unreported = 0; // bytes handled since the last addScanned
    bool atEnd = true;
    bool first = true;
    Checkpoint head;
    while (!m_stopping.load(std::memory_order_relaxed)) {
        if (!reader.next(line)) {
            break;
        }
        if (line.offset >= to) {
            atEnd = false;
            break;
        }
        if (first) {
            head = seen(from, from + CheckpointBytes);
            first = false;
        }
        handle(line);
        const qint64 position = reader.position();
        resume = line.terminated ? position : line.offset;
        unreported += position - handled;
        handled = position;
        if (unreported >= ProgressStep) {
            addScanned(unreported);
            unreported = 0;
        }
    }
    addScanned(unreported);
    // The end of the file before the end of the range: it shrank while it was read.
    // (NULs after the last line were read too: the position is past them.)
    if (atEnd && reader.position() < to && to != std::numeric_limits<qint64>::max() && !m_stopping.load(std::memory_order_relaxed)) {
        m_checks.disturb();
    }
    reader.keepSamples(nullptr);
    m_checks.record(std::move(checkpoints), std::move(head), seen(handled - CheckpointBytes, handled), from == 0, to >= m_lastSize);
    return resume;
}

void AbstractLogParser::indexRange(qint64 from, qint64 to, const std::function<LineFate(const QByteArray &line)> &judge)
{
    indexLines(from, to, [&judge](const char *data, qsizetype size) {
        return judge(QByteArray::fromRawData(data, int(size)));
    });
}

void AbstractLogParser::indexLines(qint64 from, qint64 to, const std::function<LineFate(const char *data, qsizetype size)> &judge)
{
    indexLines(from, to, [&judge](const char *data, qsizetype size, Timeline::Stamp &) {
        return judge(data, size);
    });
}

void AbstractLogParser::indexRange(qint64 from, qint64 to, const std::function<LineFate(const QByteArray &line, Timeline::Stamp &stamp)> &judge)
{
    indexLines(from, to, [&judge](const char *data, qsizetype size, Timeline::Stamp &stamp) {
        return judge(QByteArray::fromRawData(data, int(size)), stamp);
    });
}

void AbstractLogParser::indexLines(qint64 from, qint64 to, const std::function<LineFate(const char *data, qsizetype size, Timeline::Stamp &stamp)> &judge)
{
    std::vector<std::vector<qint64>> found;
    std::vector<std::vector<Timeline::Stamp>> stamps;
    // The one range of a whole stream read in order: what it found goes into the index
    // chunk by chunk, so that it is not held twice (at eight bytes an entry here).
    const bool sequential = m_sequential && from == 0;
    qint64 unread = 0;
    bool tailTaken = false;
    bool tailUnread = false;
    const qint64 resume = readRange(from, to, [&](const JournalLine &line) {
        Timeline::Stamp stamp = Timeline::Undated;
        const LineFate fate = line.cut ? LineFate::Unread : judge(line.data, line.size, stamp);
        if (fate == LineFate::Indexed) {
            if (found.empty() || found.back().size() == FoundChunk) {
                if (sequential && !found.empty()) {
                    appendSequential(found.back(), stamps.back(), line.offset - from);
                } else {
                    takeSpareChunks(found.emplace_back(), stamps.emplace_back());
                }
            }
            found.back().push_back(line.offset);
            stamps.back().push_back(stamp);
        } else if (fate == LineFate::Unread) {
            ++unread;
        }
        if (!line.terminated) {
            tailTaken = fate == LineFate::Indexed;
            tailUnread = fate == LineFate::Unread;
        }
    });
    {
        Lock lock(m_mutex);
        std::vector<std::vector<qint64>> &slot = m_found[from];
        slot.insert(slot.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        std::vector<std::vector<Timeline::Stamp>> &stampSlot = m_foundStamps[from];
        stampSlot.insert(stampSlot.end(), std::make_move_iterator(stamps.begin()), std::make_move_iterator(stamps.end()));
        m_unread += unread;
        m_unreadAt[from] += unread;
        if (to >= m_lastSize) {
            m_resumeAt = resume;
            m_tailTaken = tailTaken;
            m_tailUnread = tailUnread;
        }
    }
    if (m_indexedLines) {
        m_indexedLines->rangeRead(from, to);
    }
}

void AbstractLogParser::appendSequential(std::vector<qint64> &offsets, std::vector<Timeline::Stamp> &stamps, qint64 read)
{
    Lock lock(m_mutex);
    if (m_offsets.empty() && read > 0) {
        // Room for what the stream promises at the density found so far.
        const double perByte = double(offsets.size()) / double(read);
        const size_t total = std::max(offsets.size(), size_t(perByte * double(m_scanSpan) * 1.0625) + 1);
        m_offsets.reserve(total);
        m_stamps.reserve(total);
        m_reservedAhead = true;
    }
    m_offsets.insert(m_offsets.end(), offsets.begin(), offsets.end());
    m_stamps.resize(m_offsets.size() - offsets.size(), Timeline::Undated);
    m_stamps.insert(m_stamps.end(), stamps.begin(), stamps.end());
    offsets.clear();
    stamps.clear();
}

void AbstractLogParser::handRecord(qint64 from, const char *data, qsizetype size)
{
    if (!m_indexedLines) {
        return;
    }
    if (const std::unique_ptr<Event> event = Event::fromJsonLine(data, size_t(size))) {
        m_indexedLines->indexed(from, *event);
    }
}

void AbstractLogParser::addScanned(qint64 bytes)
{
    if (bytes <= 0) {
        return;
    }
    const qint64 done = m_scanned.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    const qint64 span = std::max<qint64>(m_scanSpan, 1);
    reportProgress(int(std::min<qint64>(done * 100 / span, 100)));
}

void AbstractLogParser::reportProgress(int percent)
{
    if (percent <= m_percent.load(std::memory_order_relaxed)) {
        return;
    }
    Lock lock(m_progressMutex);
    if (percent > m_percent.load(std::memory_order_relaxed)) {
        m_percent.store(percent, std::memory_order_relaxed);
        Q_EMIT percentRead(percent);
    }
}

void AbstractLogParser::restartProgress()
{
    Lock lock(m_progressMutex);
    m_percent.store(0, std::memory_order_relaxed);
    Q_EMIT percentRead(0);
}
