#include "AbstractLogParser.h"

#include "Event.h"
#include "LineReader.h"

#include <QFile>
#include <QFileDevice>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>
#include <thread>

#include <sys/stat.h>

namespace
{
// Single reads fetch little; a page of nearby lines mostly hits one block.
constexpr qint64 PageBlock = 256 * 1024;

// Offsets per chunk that an index worker fills (512 KiB).
constexpr size_t FoundChunk = 64 * 1024;

// Full rebuilds split the file into ranges of at least this size, up to this many per
// worker.
constexpr qint64 MinRangeBytes = 8 * 1024 * 1024;
constexpr qint64 RangesPerWorker = 8;

// Progress is added up across workers after every this many bytes.
constexpr qint64 ProgressStep = 256 * 1024;

using Lock = std::lock_guard<std::mutex>;
}

AbstractLogParser::AbstractLogParser(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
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
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    scan(file);
    return int(std::min<qint64>(visibleCount(), std::numeric_limits<int>::max()));
}

AbstractLogParser::LoadResult AbstractLogParser::load(int position, int count)
{
    Lock lock(m_operationMutex);
    LoadResult result;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    scan(file);
    result.ok = true;

    // Positions outside the visible list yield nothing; 64-bit bounds so that no sum overflows.
    const qint64 first = std::max<qint64>(position, 0);
    const qint64 last = std::min<qint64>(qint64(position) + std::max(count, 0), visibleCount());
    if (first >= last) {
        return result;
    }
    std::vector<std::unique_ptr<Event>> events;
    events.reserve(size_t(last - first));
    LineReader reader(file, PageBlock);
    JournalLine line;
    for (qint64 i = first; i < last; ++i) {
        if (!reader.seek(m_offsets[size_t(m_skip + i)]) || !reader.next(line)) {
            continue;
        }
        // A line that no longer parses (the file was rewritten) is left out.
        std::unique_ptr<Event> event = Event::fromJsonLine(QByteArray::fromRawData(line.data, line.size));
        if (event) {
            event->setNumber(int(i + 1));
            events.push_back(std::move(event));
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
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    scan(file);
    if (position < 0 || position >= visibleCount()) {
        return {};
    }
    LineReader reader(file, 64 * 1024);
    JournalLine line;
    if (!reader.seek(m_offsets[size_t(m_skip + position)]) || !reader.next(line)) {
        return {};
    }
    return std::string(line.data, size_t(line.size));
}

MapForCounts AbstractLogParser::countForSummary()
{
    Lock lock(m_operationMutex);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    scan(file);
    return m_counts;
}

bool AbstractLogParser::checkFormat()
{
    Lock lock(m_operationMutex);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    LineReader reader(file, 64 * 1024);
    JournalLine line;
    while (!m_stopping.load(std::memory_order_relaxed) && reader.next(line)) {
        if (line.size == 0 || (line.size == 1 && line.data[0] == '\n')) {
            continue;
        }
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data, line.size));
        if (document.isNull()) {
            return false;
        }
        if (document.isObject() && !document.object().isEmpty()) {
            return true;
        }
    }
    return false;
}

void AbstractLogParser::runExclusive(const std::function<void()> &change)
{
    Lock lock(m_operationMutex);
    change();
}

void AbstractLogParser::hideCurrent()
{
    Lock lock(m_operationMutex);
    m_skip = qint64(m_offsets.size());
}

void AbstractLogParser::showAll()
{
    Lock lock(m_operationMutex);
    m_skip = 0;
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

std::set<qint64> AbstractLogParser::splitPoints(QIODevice &file, unsigned n) const
{
    std::set<qint64> points{0};
    if (n <= 1 || m_lastSize <= 0) {
        return points;
    }
    const qint64 saved = file.pos();
    char buffer[4096];
    for (unsigned i = 1; i < n; ++i) {
        qint64 pos = m_lastSize / n * i;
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
        if (pos < m_lastSize) {
            points.insert(pos);
        }
    }
    file.seek(saved);
    return points;
}

void AbstractLogParser::setWorkerCount(unsigned count)
{
    m_workerCount = count;
}

unsigned AbstractLogParser::workerCount() const
{
    const unsigned chosen = m_workerCount.load();
    if (chosen > 0) {
        return chosen;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void AbstractLogParser::runOnRanges(QIODevice &file, const std::function<void(qint64 from, qint64 to)> &worker)
{
    // More ranges than workers, each taken in file order by whichever worker is free: a
    // core that is slowed down (by other load on the machine) does less of the work
    // instead of holding up the end. Small files keep one range per worker.
    const unsigned workers = workerCount();
    const qint64 rangeCount =
        std::clamp<qint64>(m_lastSize / MinRangeBytes, qint64(workers), qint64(workers) * RangesPerWorker);
    const std::set<qint64> points = splitPoints(file, unsigned(rangeCount));
    std::vector<std::pair<qint64, qint64>> ranges;
    for (auto it = points.begin(); it != points.end(); ++it) {
        const auto next = std::next(it);
        ranges.emplace_back(*it, next == points.end() ? m_lastSize : *next);
    }
    if (ranges.size() == 1) {
        worker(ranges.front().first, ranges.front().second);
        return;
    }
    // An exception must not leave a worker running or escape a thread.
    std::atomic<size_t> nextRange{0};
    auto takeRanges = [&worker, &ranges, &nextRange] {
        for (size_t i = nextRange.fetch_add(1); i < ranges.size(); i = nextRange.fetch_add(1)) {
            try {
                worker(ranges[i].first, ranges[i].second);
            } catch (...) {
            }
        }
    };
    std::vector<std::thread> threads;
    const size_t threadCount = std::min<size_t>(workers, ranges.size());
    threads.reserve(threadCount);
    try {
        while (threads.size() < threadCount) {
            threads.emplace_back(takeRanges);
        }
    } catch (const std::system_error &) {
        // No more threads available: what the started ones do not take runs here.
    }
    if (threads.empty()) {
        takeRanges();
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
}

void AbstractLogParser::updateIndex(QIODevice &file, const std::function<void(qint64 from, qint64 to)> &rangeWorker)
{
    const qint64 size = file.size();
    const bool rotated = m_lastSize != 0 && (size < m_lastSize || fileReplaced(file));
    if (rotated) {
        m_skip = 0;
    }
    if (m_lastSize == 0 || rotated) {
        m_lastSize = size;
        m_offsets.clear();
        m_found.clear();
        m_resumeAt = 0;
        m_tailTaken = false;
        restartProgress();
        m_scanned = 0;
        m_scanSpan = m_lastSize;
        runOnRanges(file, rangeWorker);
        takeFound();
        markFile(file);
        return;
    }
    if (size <= m_lastSize) {
        return;
    }
    m_lastSize = size;
    if (m_tailTaken) {
        // The unterminated last line was indexed; it is tested again now, complete or not.
        if (!m_offsets.empty() && m_offsets.back() >= m_resumeAt) {
            m_offsets.pop_back();
        }
        m_tailTaken = false;
    }
    m_scanned = 0;
    m_scanSpan = size - m_resumeAt;
    rangeWorker(m_resumeAt, size);
    takeFound();
    markFile(file);
}

void AbstractLogParser::takeFound()
{
    Lock lock(m_mutex);
    if (m_offsets.empty()) {
        // A rebuild: the index is written once, at its final size. (Growth steps append
        // and leave the vector to grow geometrically.)
        size_t total = 0;
        for (const auto &range : m_found) {
            for (const std::vector<qint64> &chunk : range.second) {
                total += chunk.size();
            }
        }
        m_offsets.reserve(total);
    }
    for (auto &range : m_found) {
        for (std::vector<qint64> &chunk : range.second) {
            m_offsets.insert(m_offsets.end(), chunk.begin(), chunk.end());
            std::vector<qint64>().swap(chunk);
        }
    }
    m_found.clear();
}

namespace
{
// Enough of the last complete lines to tell one journal from another.
constexpr qint64 FileMarkTail = 64;

void fileIdentity(QIODevice &file, quint64 &device, quint64 &inode)
{
    device = inode = 0;
    auto *fileDevice = qobject_cast<QFileDevice *>(&file);
    struct stat st {
    };
    if (fileDevice && fileDevice->handle() >= 0 && ::fstat(fileDevice->handle(), &st) == 0) {
        device = quint64(st.st_dev);
        inode = quint64(st.st_ino);
    }
}

QByteArray bytesBefore(QIODevice &file, qint64 end)
{
    const qint64 from = std::max<qint64>(0, end - FileMarkTail);
    const qint64 pos = file.pos();
    QByteArray bytes;
    if (file.seek(from)) {
        bytes = file.read(end - from);
    }
    file.seek(pos);
    return bytes;
}
}

bool AbstractLogParser::fileReplaced(QIODevice &file) const
{
    quint64 device = 0;
    quint64 inode = 0;
    fileIdentity(file, device, inode);
    if (device != m_fileMark.device || inode != m_fileMark.inode) {
        return true;
    }
    return !m_fileMark.tail.isEmpty() && bytesBefore(file, m_resumeAt) != m_fileMark.tail;
}

void AbstractLogParser::markFile(QIODevice &file)
{
    fileIdentity(file, m_fileMark.device, m_fileMark.inode);
    m_fileMark.tail = bytesBefore(file, m_resumeAt);
}

void AbstractLogParser::indexRange(qint64 from, qint64 to, const std::function<bool(const QByteArray &line)> &accept)
{
    indexLines(from, to, [&accept](const char *data, qsizetype size) {
        return accept(QByteArray::fromRawData(data, int(size)));
    });
}

void AbstractLogParser::indexLines(qint64 from, qint64 to, const std::function<bool(const char *data, qsizetype size)> &accept)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(from)) {
        return;
    }
    const bool lastRange = to >= m_lastSize;
    LineReader reader(file, LineReader::DefaultBlock, LineReader::Mapped);
    JournalLine line;
    std::vector<std::vector<qint64>> found;
    qint64 end = from;
    bool tailTaken = false;
    qint64 unreported = 0; // bytes handled since the last addScanned
    while (!m_stopping.load(std::memory_order_relaxed) && reader.next(line) && line.offset < to) {
        const bool accepted = accept(line.data, line.size);
        if (accepted) {
            if (found.empty() || found.back().size() == FoundChunk) {
                found.emplace_back().reserve(FoundChunk);
            }
            found.back().push_back(line.offset);
        }
        if (line.terminated) {
            end = line.offset + line.size;
        } else {
            end = line.offset;
            tailTaken = accepted;
        }
        unreported += line.size;
        if (unreported >= ProgressStep) {
            addScanned(unreported);
            unreported = 0;
        }
    }
    addScanned(unreported);
    Lock lock(m_mutex);
    std::vector<std::vector<qint64>> &slot = m_found[from];
    slot.insert(slot.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    if (lastRange) {
        m_resumeAt = end;
        m_tailTaken = tailTaken;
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
