#include "HistoryLogSource.h"

#include "GzipLogSource.h"
#include "IndexCache.h"
#include "JournalHistory.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// Every file of a history is open while an operation reads it: a long history needs more
// descriptors than the usual soft limit gives, and the hard limit is ours to take.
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
            file.device = quint64(st.st_dev);
            file.inode = quint64(st.st_ino);
            file.fileSize = qint64(st.st_size);
            file.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
            file.compressed = path.endsWith(QLatin1String(".gz"));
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
        if (m_members.empty() || !follow(found)) {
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
    for (Member &member : m_members) {
        if (member.source) {
            member.source->close();
        }
    }
    m_open = false;
}

void HistoryLogSource::restart(const std::vector<Found> &found)
{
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
        if (!member.source) {
            member.source = sourceFor(member.path, member.compressed);
        }
        LogFile::Identity identity;
        if (!member.source->open() || !member.source->identify(identity) || identity.device != member.device || identity.inode != member.inode) {
            // Renamed or replaced since it was found: look again.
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

const HistoryLogSource::Member *HistoryLogSource::memberAt(qint64 offset) const
{
    auto it = std::upper_bound(m_members.begin(), m_members.end(), offset, [](qint64 value, const Member &member) {
        return value < member.base;
    });
    if (it == m_members.begin()) {
        return nullptr;
    }
    --it;
    return offset < it->end() ? &*it : nullptr;
}

qint64 HistoryLogSource::read(char *into, qint64 length, qint64 offset)
{
    if (!m_open || offset < m_start || length <= 0) {
        return -1;
    }
    const Member *member = memberAt(offset);
    if (!member) {
        return 0;
    }
    const qint64 within = offset - member->base;
    if (within >= member->size) {
        *into = '\n';
        return 1;
    }
    return member->source->read(into, std::min(length, member->size - within), within);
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
        const Member *member = memberAt(offset);
        if (!member) {
            return false;
        }
        const qint64 within = offset - member->base;
        if (within >= member->size) {
            if (sample.bytes.at(int(done)) != '\n') {
                return false;
            }
            ++done;
            ++offset;
            continue;
        }
        const qint64 piece = std::min(total - done, member->size - within);
        if (!member->source->holds({within, sample.bytes.mid(int(done), int(piece))})) {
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
    for (size_t i = 0; i < m_members.size(); ++i) {
        const Member &member = m_members[i];
        const std::vector<Segment> own = member.source->segments();
        const int fd = own.empty() ? -1 : own.front().fd;
        segments.push_back({member.base, member.size, member.path, fd, i + 1 < m_members.size()});
    }
    return segments;
}

void HistoryLogSource::adviseSequential()
{
    for (Member &member : m_members) {
        member.source->adviseSequential();
    }
}
