/*
 * Produces the soak's log on disk. start() empties the main log and its rotated copy, opens one
 * append descriptor, and runs two threads: a writer that emits numbered JSON lines on a fixed
 * schedule, and a rotator that applies the three rotation habits in turn after random pauses. Both
 * threads hold m_mutex around each line and each rotation. So every entry in m_written carries the
 * generation that was current while it went to disk, and every Generation records the first number
 * written after its rotation. stop() sets the shared flag and joins the rotator before the writer.
 */
#include "SoakJournal.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

int openLog(const QByteArray &path)
{
    // O_APPEND moves each write to the current end of file, so after a truncation the next line
    // lands at offset 0, not at the old offset.
    return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// The rotated copy of copytruncate, written whole before the truncation.
bool copyFile(const QByteArray &from, const QByteArray &to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        // An EINTR read is retried; any other read error ends the copy with false.
        if (got < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            // A zero-byte write or a non-EINTR error stops both loops; on EINTR put is -1, so the
            // max with 0 leaves done unchanged and the same bytes are written again.
            ok = put > 0 || (put < 0 && errno == EINTR);
            done += std::max<ssize_t>(put, 0);
        }
    }
    ::close(in);
    // out is -1 when the target could not be opened; ok was then false from the start and nothing
    // was read.
    if (out >= 0) {
        ::close(out);
    }
    return ok;
}
}

const char *SoakJournal::habitName(Habit habit)
{
    switch (habit) {
    case RenameAndCreate:
        return "rename-and-create";
    case CopyTruncate:
        return "copytruncate";
    case Truncate:
        return "truncate";
    // HabitCount marks the first generation, which no rotation started, so it falls through and is
    // named "start".
    case HabitCount:
        break;
    }
    return "start";
}

// m_lastSeen is a reference, so the follower's atomic must outlive this object; the writer's
// generator is seeded here, making line lengths repeatable for a given seed.
SoakJournal::SoakJournal(const Options &options, const std::atomic<qint64> &lastSeen)
    : m_options(options)
    , m_lastSeen(lastSeen)
    , m_writerRandom(options.seed)
{
}

SoakJournal::~SoakJournal()
{
    // Joins both threads before the descriptor is closed, so neither can still use m_fd; after an
    // earlier stop() the threads are no longer joinable and this does nothing more.
    stop();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool SoakJournal::start()
{
    // Removing both files first keeps lines from an earlier run from being read as events of this
    // one.
    const QByteArray path = QFile::encodeName(m_options.path);
    ::unlink(path.constData());
    ::unlink((path + ".1").constData());
    m_fd = openLog(path);
    if (m_fd < 0) {
        return false;
    }
    // m_start must be set before the threads run, because the writer's schedule and every
    // elapsedMs() count from it.
    m_start = Clock::now();
    // The first Generation keeps its defaults (firstSeq 1, startedBy HabitCount); it must exist
    // before the writer runs, since each written entry stores m_generations.size() - 1.
    m_generations.push_back(Generation{});
    m_writer = std::thread(&SoakJournal::writeLoop, this);
    m_rotator = std::thread(&SoakJournal::rotateLoop, this);
    return true;
}

void SoakJournal::stop()
{
    m_stopping = true;
    // The rotator may be waiting for the follower with m_mutex held, and that wait also ends on
    // m_stopping; only after it lets go can the writer take the lock, write at most one more line
    // and see the flag.
    if (m_rotator.joinable()) {
        m_rotator.join();
    }
    if (m_writer.joinable()) {
        m_writer.join();
    }
}

qint64 SoakJournal::elapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
}

bool SoakJournal::pause(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    // Sleeps in slices of at most 20 ms so a stop is noticed quickly; pause(70) sleeps 20, 20, 20
    // and 10 ms, then returns true.
    while (!m_stopping.load()) {
        const auto now = Clock::now();
        if (now >= until) {
            return true;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
    return false;
}

QByteArray SoakJournal::line(qint64 seq)
{
    // Lines of varying length, so that files of equal line counts differ in size and a
    // rotation does not leave the bytes before the old end unchanged by chance.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    const int fill = std::uniform_int_distribution<int>(0, 300)(m_writerRandom);
    QByteArray comm(fill, 'x');
    for (char &c : comm) {
        c = letters[std::uniform_int_distribution<int>(0, 25)(m_writerRandom)];
    }
    return "{\"ISODATE\":\"" + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1()
        + "\",\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"message_id\":\"soak-" + QByteArray::number(seq)
        + "\",\"name_en\":\"Soak event\",\"auid\":1000,\"comm\":\"" + comm + "\"}}}\n";
}

bool SoakJournal::writeAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(m_fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            ++m_writeErrors;
            return false;
        }
        data += put;
        size -= size_t(put);
    }
    return true;
}

void SoakJournal::writeLoop()
{
    qint64 seq = 0;
    while (!m_stopping.load()) {
        // Event n is due at (n - 1) / rate; after a pause the backlog goes out at once,
        // so the average rate holds and rotations are followed by bursts.
        const auto due = m_start + std::chrono::microseconds(qint64(double(seq) * 1e6 / m_options.rate));
        if (Clock::now() < due) {
            // Sleeping at most 50 ms per turn keeps m_stopping checked often, even at low rates.
            std::this_thread::sleep_until(std::min(due, Clock::now() + std::chrono::milliseconds(50)));
            continue;
        }
        // The line is built before the lock is taken, so formatting does not lengthen the time a
        // rotation waits for it.
        const QByteArray text = line(seq + 1);
        std::lock_guard<std::mutex> lock(m_mutex);
        // seq, m_written and m_lastWritten change together under the lock, so event n is
        // m_written[n - 1] and its recorded generation is the file it went into.
        ++seq;
        if (m_options.splitEvery > 0 && seq % m_options.splitEvery == 0) {
            // Half a line stays visible for a moment, as with a writer that is preempted.
            const int cut = std::uniform_int_distribution<int>(1, int(text.size()) - 1)(m_writerRandom);
            writeAll(text.constData(), size_t(cut));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            writeAll(text.constData() + cut, size_t(text.size() - cut));
        } else {
            writeAll(text.constData(), size_t(text.size()));
        }
        // The event is recorded even when writeAll failed; such a failure shows only in
        // m_writeErrors.
        m_written.push_back(Written{elapsedMs(), quint32(m_generations.size() - 1)});
        m_lastWritten = seq;
    }
}

void SoakJournal::rotateLoop()
{
    std::mt19937 random(m_options.seed ^ 0x5eed);
    // The max keeps the range valid when maxIntervalMs is below minIntervalMs.
    std::uniform_int_distribution<int> interval(m_options.minIntervalMs, std::max(m_options.minIntervalMs, m_options.maxIntervalMs));
    for (int turn = 0;; ++turn) {
        if (!pause(interval(random))) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // The rotator polls while holding m_mutex, so the writer is blocked and m_lastWritten
        // stays fixed until the follower reaches it, strictWaitMs pass or stop is requested.
        if (m_options.strict) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(m_options.strictWaitMs);
            while (m_lastSeen.load() < m_lastWritten.load() && Clock::now() < deadline && !m_stopping.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // A timed-out wait is counted, and the rotation goes ahead anyway.
            if (m_lastSeen.load() < m_lastWritten.load() && !m_stopping.load()) {
                ++m_strictTimeouts;
            }
        }
        if (m_stopping.load()) {
            return;
        }
        // turn % HabitCount cycles rename-and-create, copytruncate, truncate; turn 4 is
        // copytruncate.
        rotate(Habit(turn % HabitCount));
    }
}

void SoakJournal::rotate(Habit habit)
{
    const QByteArray path = QFile::encodeName(m_options.path);
    const QByteArray rotated = path + ".1";
    switch (habit) {
    case RenameAndCreate:
        // logrotate renames and creates the new file; syslog-ng reopens on its signal.
        ::rename(path.constData(), rotated.constData());
        ::close(m_fd);
        // The old file now lives at the rotated path, so opening path creates a new empty file.
        m_fd = openLog(path);
        break;
    case CopyTruncate:
        // The copy runs before the truncation and while the writer is held, so the rotated file
        // gets this generation's lines up to the rotation.
        copyFile(path, rotated);
        ::ftruncate(m_fd, 0);
        break;
    case Truncate:
        ::ftruncate(m_fd, 0);
        break;
    case HabitCount:
        return;
    }
    // Only rename-and-create replaces m_fd; a failed reopen is counted and tried once more.
    if (m_fd < 0) {
        ++m_writeErrors;
        m_fd = openLog(path);
    }
    ++m_rotations[habit];
    // The writer is blocked, so m_lastWritten + 1 is the first event of the new file; with 1200
    // events written, the new generation starts at 1201.
    m_generations.push_back(Generation{m_lastWritten.load() + 1, elapsedMs(), habit});
}
