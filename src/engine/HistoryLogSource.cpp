#include "HistoryLogSource.h"

#include "GzipLogSource.h"
#include "IndexCache.h"
#include "JournalHistory.h"
#include "kelveventviewer_debug.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include <mutex>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// How often a history whose files move while it is opened is looked at again.
constexpr int OpenAttempts = 3;

std::unique_ptr<LogSource> sourceFor(const QString &path, bool compressed)
{
    if (compressed) {
        return std::make_unique<GzipLogSource>(path, &IndexCache::shared());
    }
    return std::make_unique<PlainLogSource>(path);
}

// A long history is best read with every file open: it may take more descriptors than
// the usual soft limit gives, and the hard limit is ours to take.
void allowDescriptorsFor(int files)
{
    static std::once_flag raised;
    if (files < 256) {
        return;
    }
    std::call_once(raised, [] {
        struct rlimit limit {
        };
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

// Descriptors held by the files of every history and every frozen copy of one.
std::atomic<int> heldDescriptors{0};

// Readers kept warm: every worker of a scan reads a file of its own, and a page may
// span two files.
size_t warmMembers()
{
    static const size_t warm = std::clamp<size_t>(size_t(std::thread::hardware_concurrency()) * 2, 8, 64);
    return warm;
}

// Opens the file that had device and inode when it was found: at path, or, renamed by
// a rotation since, under another name of the history. -1 when it is gone.
int openSame(const QString &path, quint64 device, quint64 inode, const QString &mainLog)
{
    const auto openAt = [device, inode](const QString &candidate) {
        LogFile file(candidate);
        LogFile::Identity identity;
        if (file.isOpen() && LogFile::identify(file.handle(), identity) && identity.device == device && identity.inode == inode) {
            return file.take();
        }
        return -1;
    };
    int fd = openAt(path);
    if (fd < 0) {
        for (const QString &other : JournalHistory::files(mainLog)) {
            if (other != path && (fd = openAt(other)) >= 0) {
                break;
            }
        }
    }
    return fd;
}

// The stream of a history as it was when frozen: the same files at the same offsets,
// each read through a descriptor of its own taken then (while the budget allows; the
// newest files, which a rotation removes last, are otherwise opened again by their
// device and inode when they are read). A compressed file gets a reader of its own,
// opened through its descriptor, with the restart points the history had learnt.
// One reader at a time (m_mutex); the job reads it in order.
class FrozenHistory : public LogSource
{
public:
    struct Part {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
        bool compressed = false;
        qint64 base = 0;
        qint64 size = 0;
        bool newline = false;
        int fd = -1; // ours; counted in heldDescriptors
        QByteArray restarts; // of a compressed file
        std::unique_ptr<LogSource> reader; // of a compressed file, while it is read
        qint64 end() const
        {
            return base + size + (newline ? 1 : 0);
        }
    };

    FrozenHistory(const QString &mainLog, qint64 start, quint64 generation, std::vector<Part> parts)
        : m_mainLog(mainLog)
        , m_start(start)
        , m_generation(generation)
        , m_parts(std::move(parts))
    {
    }
    ~FrozenHistory() override
    {
        for (Part &part : m_parts) {
            part.reader.reset();
            if (part.fd >= 0) {
                ::close(part.fd);
                --heldDescriptors;
            }
        }
    }

    bool open() override
    {
        return true;
    }
    void close() override
    {
    }
    bool identify(LogFile::Identity &identity) override
    {
        identity.device = 0;
        identity.inode = m_generation;
        identity.size = m_parts.empty() ? 0 : m_parts.back().end();
        return true;
    }
    qint64 start() const override
    {
        return m_start;
    }
    std::vector<Segment> segments() override
    {
        return {};
    }

    qint64 read(char *into, qint64 length, qint64 offset) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (offset < m_start || length <= 0) {
            return -1;
        }
        auto it = std::upper_bound(m_parts.begin(), m_parts.end(), offset, [](qint64 value, const Part &part) {
            return value < part.base;
        });
        if (it == m_parts.begin() || offset >= std::prev(it)->end()) {
            return 0;
        }
        Part &part = *std::prev(it);
        const qint64 within = offset - part.base;
        if (within >= part.size) {
            *into = '\n';
            return 1;
        }
        length = std::min(length, part.size - within);
        if (part.fd < 0) {
            part.fd = openSame(part.path, part.device, part.inode, m_mainLog);
            if (part.fd < 0) {
                qCWarning(KELV_VIEWER_LOG) << "A file of the history is gone before it could be read:" << part.path;
                return -1;
            }
            ++heldDescriptors;
        }
        if (!part.compressed) {
            return LogFile::readAt(part.fd, within, into, length);
        }
        if (!part.reader) {
            // The job reads in order: the reader of the file before is not needed any more.
            for (Part &other : m_parts) {
                other.reader.reset();
            }
            // The descriptor's own name opens the same file, even removed or renamed since.
            auto reader = std::make_unique<GzipLogSource>(QStringLiteral("/proc/self/fd/%1").arg(part.fd));
            if (!reader->open()) {
                return -1;
            }
            reader->restoreRestarts(part.restarts);
            part.reader = std::move(reader);
        }
        return part.reader->read(into, length, within);
    }

private:
    const QString m_mainLog;
    const qint64 m_start;
    const quint64 m_generation;
    std::mutex m_mutex; // guards m_parts' descriptors and readers
    std::vector<Part> m_parts;
};

// The first bytes of a file's stream, inflated for a compressed file.
QByteArray streamHead(const QString &path, bool compressed, int length)
{
    if (!compressed) {
        LogFile file(path);
        return file.isOpen() ? LogFile::readAt(file.handle(), 0, length) : QByteArray();
    }
    QByteArray head;
    const gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        return head;
    }
    head.resize(length);
    const int got = gzread(file, head.data(), unsigned(length));
    gzclose(file);
    head.resize(std::max(got, 0));
    return head;
}

// Whether a file whose stream starts with now can be the one that started with before:
// the same bytes, as far as it was long then.
bool sameStart(const QByteArray &before, const QByteArray &now)
{
    return now.size() >= before.size() && now.startsWith(before);
}

// Whether a compressed file whose trailer records trailerSize can hold the lines of a
// plain file that had size bytes when it was last read: the same size, or for the file
// that was the main log, a little more (written before its rotation).
bool sameLinesCompressed(qint64 trailerSize, qint64 size, bool wasLast)
{
    if (trailerSize < 0) {
        return false;
    }
    const qint64 grown = (trailerSize - (size & 0xffffffff)) & 0xffffffff;
    return grown == 0 || (wasLast && grown < (qint64(1) << 31));
}
}

const QByteArray &HistoryLogSource::Found::head() const
{
    if (!m_head) {
        m_head = streamHead(path, compressed, HeadBytes);
    }
    return *m_head;
}

HistoryLogSource::HistoryLogSource(const QString &mainLog)
    : m_mainLog(mainLog)
{
}

HistoryLogSource::~HistoryLogSource()
{
    close();
}

bool HistoryLogSource::open()
{
    close();
    m_failure.clear();
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        std::vector<Found> found;
        const QStringList files = JournalHistory::files(m_mainLog);
        allowDescriptorsFor(int(files.size()));
        for (const QString &path : files) {
            struct stat st {
            };
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            Found file;
            file.path = path;
            const LogFile::Identity identity = LogFile::identityOf(st);
            file.device = identity.device;
            file.inode = identity.inode;
            file.fileSize = identity.size;
            file.modified = identity.modified;
            file.compressed = isCompressedPath(path);
            // A file that cannot be read, or a ".gz" that is not gzip at all, holds no
            // lines of the history; the others are read as ever. (A known file that did not
            // change was gzip last time.)
            const bool known = std::any_of(m_members.begin(), m_members.end(), [&file](const Member &member) {
                return file.unchanged(member);
            });
            if (::access(QFile::encodeName(path).constData(), R_OK) != 0
                || (file.compressed && file.fileSize > 0 && !known && !GzipLogSource::isGzip(path))) {
                continue;
            }
            found.push_back(std::move(file));
        }
        if (found.empty()) {
            return false;
        }
        if (m_members.empty()) {
            restart(found);
        } else if (!follow(found)) {
            qCInfo(KELV_VIEWER_LOG) << "The files of the history" << m_mainLog << "no longer follow from the ones read: the history is read again";
            restart(found);
        }
        if (openMembers()) {
            m_open = true;
            return true;
        }
        close();
    }
    return false;
}

void HistoryLogSource::close()
{
    std::lock_guard<std::mutex> lock(m_readers);
    for (size_t i = 0; i < m_members.size(); ++i) {
        closeMember(i);
    }
    m_recent.clear();
    m_open = false;
}

int HistoryLogSource::descriptorBudget()
{
    struct rlimit limit {
    };
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1 << 16;
    }
    // Half of what is left beside the descriptors of the program itself (its windows, the
    // index cache, the other logs open in tabs), and a few in any case.
    const qint64 available = std::min<qint64>(qint64(limit.rlim_cur), INT_MAX) - 64;
    return int(std::max<qint64>(available / 2, 8));
}

void HistoryLogSource::noteFailure(const QString &path, int error)
{
    m_failure = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    qCWarning(KELV_VIEWER_LOG) << "A file of the history cannot be opened:" << m_failure;
}

bool HistoryLogSource::openMember(size_t index)
{
    Member &member = m_members[index];
    if (member.opened) {
        return true;
    }
    makeRoom();
    if (!member.source) {
        member.source = sourceFor(member.path, member.compressed);
    }
    errno = 0;
    if (!member.source->open()) {
        // A file that vanished was renamed by a rotation: the history is looked at again.
        if (errno != 0 && errno != ENOENT) {
            noteFailure(member.path, errno);
        }
        return false;
    }
    LogFile::Identity identity;
    if (!member.source->identify(identity) || identity.device != member.device || identity.inode != member.inode) {
        member.source->close();
        return false;
    }
    member.opened = true;
    ++heldDescriptors;
    return true;
}

void HistoryLogSource::closeMember(size_t index)
{
    Member &member = m_members[index];
    if (!member.opened) {
        return;
    }
    member.source->close();
    member.opened = false;
    --heldDescriptors;
    m_recent.remove(index);
}

void HistoryLogSource::makeRoom()
{
    // The files read least lately go first; those being read stay.
    const int budget = descriptorBudget();
    while (heldDescriptors.load() >= budget) {
        const auto idle = std::find_if(m_recent.rbegin(), m_recent.rend(), [this](size_t index) {
            return m_members[index].users == 0;
        });
        if (idle == m_recent.rend()) {
            break;
        }
        closeMember(*idle);
    }
}

void HistoryLogSource::settle(size_t index)
{
    // The latest first; the member that leaves the warm ones has its readers freed.
    const auto at = std::find(m_recent.begin(), m_recent.end(), index);
    if (at == m_recent.begin() && at != m_recent.end()) {
        return;
    }
    if (at != m_recent.end()) {
        m_recent.splice(m_recent.begin(), m_recent, at);
    } else {
        m_recent.push_front(index);
    }
    if (m_recent.size() > warmMembers()) {
        const size_t cold = *std::next(m_recent.begin(), std::ptrdiff_t(warmMembers()));
        Member &member = m_members[cold];
        if (member.users == 0 && member.compressed && member.source) {
            static_cast<GzipLogSource *>(member.source.get())->release();
        }
    }
}

LogSource *HistoryLogSource::use(size_t index)
{
    std::lock_guard<std::mutex> lock(m_readers);
    if (!openMember(index)) {
        return nullptr;
    }
    Member &member = m_members[index];
    ++member.users;
    settle(index);
    return member.source.get();
}

void HistoryLogSource::finishUse(size_t index)
{
    std::lock_guard<std::mutex> lock(m_readers);
    --m_members[index].users;
}

void HistoryLogSource::restart(const std::vector<Found> &found)
{
    {
        std::lock_guard<std::mutex> lock(m_readers);
        for (size_t i = 0; i < m_members.size(); ++i) {
            closeMember(i);
        }
    }
    m_members.clear();
    for (const Found &file : found) {
        Member member;
        member.path = file.path;
        member.device = file.device;
        member.inode = file.inode;
        member.compressed = file.compressed;
        member.head = file.head();
        member.fileSize = file.fileSize;
        member.modified = file.modified;
        member.base = -1;
        m_members.push_back(std::move(member));
    }
    m_start = 0;
    ++m_generation;
}

bool HistoryLogSource::follow(const std::vector<Found> &found)
{
    const auto same = [](const Member &member, const Found &file) {
        return file.unchanged(member) || (member.device == file.device && member.inode == file.inode && sameStart(member.head, file.head()));
    };
    std::vector<bool> taken(m_members.size(), false); // moved into next
    const auto known = [&](const Found &file) {
        for (size_t i = 0; i < m_members.size(); ++i) {
            if (!taken[i] && same(m_members[i], file)) {
                return int(i);
            }
        }
        return -1;
    };
    const auto present = [&](const Member &member) {
        return std::any_of(found.begin(), found.end(), [&](const Found &file) {
            return same(member, file);
        });
    };
    std::vector<Member> next;
    size_t k = 0; // the next known member expected
    for (const Found &file : found) {
        const int j = known(file);
        if (j >= 0) {
            // Known files keep their order; those skipped before it must be the oldest,
            // removed at the rotation limit.
            if (size_t(j) < k || (size_t(j) > k && !next.empty())) {
                return false;
            }
            k = size_t(j) + 1;
            taken[size_t(j)] = true;
            next.push_back(std::move(m_members[size_t(j)]));
        } else if (file.compressed && k < m_members.size() && !m_members[k].compressed && !present(m_members[k]) && m_members[k].base >= 0
                   && sameStart(m_members[k].head, file.head()) && sameLinesCompressed(GzipLogSource::trailerLength(file.path), m_members[k].size, k + 1 == m_members.size())) {
            // A rotated file compressed since: the same lines, in another file. (The lines
            // read before are checked against it when the index next grows.)
            taken[k] = true;
            next.push_back(std::move(m_members[k]));
            next.back().compressed = true;
            next.back().source.reset();
            ++k;
        } else if (k >= m_members.size() && !next.empty()) {
            Member member;
            member.compressed = file.compressed;
            member.head = file.head();
            member.base = -1;
            next.push_back(std::move(member));
        } else {
            return false;
        }
        Member &member = next.back();
        if (member.path != file.path || member.compressed != (member.source && dynamic_cast<GzipLogSource *>(member.source.get()))) {
            member.source.reset();
        }
        // A file that was shorter than the head when it was found (a new main log).
        if (member.head.size() < HeadBytes && !file.unchanged(member)) {
            member.head = file.head();
        }
        member.path = file.path;
        member.device = file.device;
        member.inode = file.inode;
        member.fileSize = file.fileSize;
        member.modified = file.modified;
    }
    if (k < m_members.size() || next.empty()) {
        return false;
    }
    m_members = std::move(next);
    if (m_members.front().base > m_start) {
        m_start = m_members.front().base;
    }
    return true;
}

bool HistoryLogSource::openMembers()
{
    std::vector<char> drain;
    for (size_t i = 0; i < m_members.size(); ++i) {
        Member &member = m_members[i];
        LogFile::Identity identity;
        {
            std::lock_guard<std::mutex> lock(m_readers);
            if (!openMember(i)) {
                // Renamed or replaced since it was found: look again.
                return false;
            }
            settle(i);
        }
        if (!member.source->identify(identity)) {
            return false;
        }
        if (!member.source->sizeKnown()) {
            // A compressed file read for the first time: once through, which also finds
            // its restart points, so that its size is known and its lines can be read anywhere.
            drain.resize(512 * 1024);
            qint64 at = 0;
            for (qint64 got; (got = member.source->read(drain.data(), qint64(drain.size()), at)) > 0;) {
                at += got;
            }
            if (!member.source->identify(identity)) {
                return false;
            }
        }
        const bool last = i + 1 == m_members.size();
        if (member.base >= 0) {
            // Placed before: it may only have grown, and only while nothing followed it.
            const bool followed = !last && m_members[i + 1].base >= 0;
            if (identity.size < member.size || (identity.size > member.size && followed)) {
                qCInfo(KELV_VIEWER_LOG) << member.path << (identity.size < member.size ? "shrank" : "grew though a newer file follows it")
                                        << "- the history is read again";
                restart({});
                return false;
            }
        } else {
            member.base = i == 0 ? m_start : m_members[i - 1].end();
        }
        member.size = identity.size;
        member.newline = false;
        if (!last && member.size > 0) {
            char byte = '\n';
            member.newline = member.source->read(&byte, 1, member.size - 1) == 1 && byte != '\n';
        }
        if (!last && m_members[i + 1].base >= 0 && m_members[i + 1].base != member.end()) {
            qCInfo(KELV_VIEWER_LOG) << member.path << "no longer ends where the next file of the history begins - the history is read again";
            restart({});
            return false;
        }
    }
    return true;
}

bool HistoryLogSource::identify(LogFile::Identity &identity)
{
    if (!m_open) {
        return false;
    }
    // Not a file: no file has device 0 and this inode together for long.
    identity.device = 0;
    identity.inode = m_generation;
    identity.size = m_members.empty() ? 0 : m_members.back().end();
    return true;
}

int HistoryLogSource::memberAt(qint64 offset) const
{
    auto it = std::upper_bound(m_members.begin(), m_members.end(), offset, [](qint64 value, const Member &member) {
        return value < member.base;
    });
    if (it == m_members.begin()) {
        return -1;
    }
    --it;
    return offset < it->end() ? int(it - m_members.begin()) : -1;
}

qint64 HistoryLogSource::read(char *into, qint64 length, qint64 offset)
{
    if (!m_open || offset < m_start || length <= 0) {
        return -1;
    }
    const int index = memberAt(offset);
    if (index < 0) {
        return 0;
    }
    const Member &member = m_members[size_t(index)];
    const qint64 within = offset - member.base;
    if (within >= member.size) {
        *into = '\n';
        return 1;
    }
    LogSource *source = use(size_t(index));
    if (!source) {
        return -1;
    }
    const qint64 got = source->read(into, std::min(length, member.size - within), within);
    finishUse(size_t(index));
    return got;
}

bool HistoryLogSource::holds(const ReadSample &sample)
{
    qint64 offset = sample.offset;
    qint64 done = 0;
    const qint64 total = sample.bytes.size();
    while (done < total) {
        if (offset < m_start) {
            const qint64 skip = std::min(total - done, m_start - offset);
            done += skip;
            offset += skip;
            continue;
        }
        const int index = memberAt(offset);
        if (index < 0) {
            return false;
        }
        const Member &member = m_members[size_t(index)];
        const qint64 within = offset - member.base;
        if (within >= member.size) {
            if (sample.bytes.at(int(done)) != '\n') {
                return false;
            }
            ++done;
            ++offset;
            continue;
        }
        const qint64 piece = std::min(total - done, member.size - within);
        LogSource *source = use(size_t(index));
        const bool held = source && source->holds({within, sample.bytes.mid(int(done), int(piece))});
        if (source) {
            finishUse(size_t(index));
        }
        if (!held) {
            return false;
        }
        done += piece;
        offset += piece;
    }
    return true;
}

std::vector<LogSource::Damage> HistoryLogSource::damage() const
{
    // Every damaged file, each under its own name.
    std::vector<Damage> all;
    for (const Member &member : m_members) {
        if (!member.source) {
            continue;
        }
        for (Damage damage : member.source->damage()) {
            damage.from += member.base;
            damage.to += member.base;
            all.push_back(std::move(damage));
        }
    }
    return all;
}

std::vector<LogSource::Segment> HistoryLogSource::segments()
{
    std::vector<Segment> segments;
    if (!m_open) {
        return segments;
    }
    std::lock_guard<std::mutex> lock(m_readers);
    for (size_t i = 0; i < m_members.size(); ++i) {
        const Member &member = m_members[i];
        // A file closed to stay within the budget has no descriptor to check the cache by.
        int fd = -1;
        if (member.opened) {
            const std::vector<Segment> own = member.source->segments();
            fd = own.empty() ? -1 : own.front().fd;
        }
        segments.push_back({member.base, member.size, member.path, fd, i + 1 < m_members.size()});
    }
    return segments;
}

void HistoryLogSource::adviseSequential()
{
    std::lock_guard<std::mutex> lock(m_readers);
    for (Member &member : m_members) {
        if (member.opened) {
            member.source->adviseSequential();
        }
    }
}

std::unique_ptr<LogSource> HistoryLogSource::frozen()
{
    if (!m_open) {
        return nullptr;
    }
    std::vector<FrozenHistory::Part> parts;
    parts.reserve(m_members.size());
    std::lock_guard<std::mutex> lock(m_readers);
    for (const Member &member : m_members) {
        FrozenHistory::Part part;
        part.path = member.path;
        part.device = member.device;
        part.inode = member.inode;
        part.compressed = member.compressed;
        part.base = member.base;
        part.size = member.size;
        part.newline = member.newline;
        // Oldest first, as the budget allows: a rotation removes the oldest files.
        if (member.opened && heldDescriptors.load() < descriptorBudget()) {
            const std::vector<Segment> own = member.source->segments();
            part.fd = own.empty() || own.front().fd < 0 ? -1 : ::fcntl(own.front().fd, F_DUPFD_CLOEXEC, 0);
            if (part.fd >= 0) {
                ++heldDescriptors;
            }
        }
        if (member.compressed && member.source) {
            part.restarts = static_cast<GzipLogSource *>(member.source.get())->saveRestarts();
        }
        parts.push_back(std::move(part));
    }
    return std::make_unique<FrozenHistory>(m_mainLog, m_start, m_generation, std::move(parts));
}
