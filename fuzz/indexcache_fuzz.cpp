// Fuzz target of the index cache's reading: any input becomes the cache entry of a small
// fixed log, and loading it must never crash, allocate without bound or hand out an index
// that breaks its own rules. The first byte chooses how the rest becomes an entry:
//   0  the bytes as they are (almost always refused by the checksum);
//   1  the bytes with their checksum made right;
//   2  a valid header for the log, the bytes as the payload, a right trailer;
//   3  a valid entry of the log's real index, changed at places the bytes name, then
//      sealed again (or not, by the byte after the mode).
//   build-fuzz/fuzz/indexcache_fuzz -max_len=4096 -malloc_limit_mb=256 fuzz/indexcache-corpus

#include "IndexCache.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An entry ends with the payload's length (8 bytes) and a CRC-32 of everything before it
// (4 bytes), both little-endian.
constexpr int TrailerBytes = 12;

void fail(const char *problem)
{
    std::fprintf(stderr, "index cache: %s\n", problem);
    std::abort();
}

struct World {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kelv-indexcache-fuzz-XXXXXX")};
    QString logPath;
    QString cacheDir;
    int fd = -1;
    QString linesEntry; // the entry names the cache gives the log
    QString restartsEntry;
    QByteArray validLines; // a good entry of the log's index
    QByteArray validRestarts; // a good entry of some restart points
    int headerBytes = 0; // of the entries above, before the payload
};

void putLe(QByteArray &bytes, int at, quint64 value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = char(value >> (8 * i));
    }
}

void seal(QByteArray &entry)
{
    if (entry.size() < 4) {
        return;
    }
    const quint32 crc = quint32(crc32_z(0, reinterpret_cast<const Bytef *>(entry.constData()), size_t(entry.size() - 4)));
    putLe(entry, entry.size() - 4, crc, 4);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

World *world()
{
    // A static object, so that its directory is removed at exit.
    static World instance;
    static World *made = [] {
        World *w = &instance;
        if (!w->dir.isValid()) {
            fail("no temporary directory");
        }
        w->logPath = w->dir.filePath(QStringLiteral("events"));
        w->cacheDir = w->dir.filePath(QStringLiteral("cache"));
        const QByteArray log = "{\"ISODATE\":\"2024-03-01T10:00:00+03:00\",\"PRIORITY\":\"info\"}\n"
                               "not an event\n"
                               "{\"ISODATE\":\"2024-03-01T10:01:00+03:00\",\"PRIORITY\":\"err\"}\n";
        QFile file(w->logPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size()) {
            fail("cannot write the log");
        }
        file.close();
        w->fd = ::open(QFile::encodeName(w->logPath).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {
        };
        if (w->fd < 0 || ::fstat(w->fd, &st) != 0) {
            fail("cannot open the log");
        }
        // How the cache names an entry: device and inode in hex, and the kind.
        const QString stem = w->cacheDir + QLatin1Char('/') + QString::number(quint64(st.st_dev), 16) + QLatin1Char('-')
            + QString::number(quint64(st.st_ino), 16);
        w->linesEntry = stem + QStringLiteral(".lines");
        w->restartsEntry = stem + QStringLiteral(".restarts");

        IndexCache cache(w->cacheDir);
        IndexCache::LineIndex index;
        index.covered = log.size();
        index.offsets = {0, 58, 71};
        index.stamps = {0x60000000u | 28490100u, 0x30000000u | 28490101u, 0x60000000u | 28490101u};
        index.unread = 1;
        index.context = "CET-1CEST";
        if (!cache.saveLines(w->fd, index.covered, index) || !cache.saveBlob(w->fd, IndexCache::Kind::Restarts, log.size(), "restart points")) {
            fail("cannot save the valid entries");
        }
        w->validLines = readAll(w->linesEntry);
        w->validRestarts = readAll(w->restartsEntry);
        // Magic, format version, the program version's length and text, kind, six 64-bit
        // identity fields, two 32-bit hashes of the ends and a 64-bit hash of the content.
        if (w->validLines.size() < 13) {
            fail("the valid entry is too short");
        }
        w->headerBytes = 8 + 4 + 1 + quint8(w->validLines[12]) + 1 + 6 * 8 + 2 * 4 + 8;
        IndexCache::LineIndex back;
        if (!cache.loadLines(w->fd, back) || back.offsets != index.offsets || back.stamps != index.stamps) {
            fail("the valid entry does not load");
        }
        return w;
    }();
    return made;
}

void writeEntry(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        fail("cannot write the entry");
    }
}

// What a loaded index promises its user.
void checkIndex(const IndexCache::LineIndex &index)
{
    if (index.covered < 0 || index.unread < 0) {
        fail("negative sizes loaded");
    }
    if (!index.stamps.empty() && index.stamps.size() != index.offsets.size()) {
        fail("stamps and offsets differ in number");
    }
    if (index.unread > index.covered || qint64(index.offsets.size()) > index.covered - index.unread) {
        fail("more lines than covered bytes");
    }
    qint64 previous = -1;
    for (const qint64 offset : index.offsets) {
        if (offset <= previous || offset >= index.covered) {
            fail("offsets repeated, out of order or beyond the covered part");
        }
        previous = offset;
    }
}

void loadBoth(World &w, const QByteArray &entry, bool asLines, bool asRestarts)
{
    IndexCache cache(w.cacheDir);
    if (asLines) {
        writeEntry(w.linesEntry, entry);
        IndexCache::LineIndex index;
        if (cache.loadLines(w.fd, index)) {
            checkIndex(index);
        }
    }
    if (asRestarts) {
        // The kind byte follows the program version.
        QByteArray restarts = entry;
        const int kindAt = 8 + 4 + 1 + (entry.size() > 12 ? quint8(entry[12]) : 0);
        if (kindAt < restarts.size() && restarts[kindAt] == char(IndexCache::Kind::Lines)) {
            restarts[kindAt] = char(IndexCache::Kind::Restarts);
            seal(restarts);
        }
        writeEntry(w.restartsEntry, restarts);
        QByteArray blob;
        if (cache.loadBlob(w.fd, IndexCache::Kind::Restarts, blob) && blob.size() > restarts.size()) {
            fail("a blob bigger than its entry");
        }
    }
    QFile::remove(w.linesEntry);
    QFile::remove(w.restartsEntry);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    World &w = *world();
    const int mode = data[0] % 4;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));
    switch (mode) {
    case 0:
        loadBoth(w, body, true, true);
        break;
    case 1: {
        QByteArray entry = body;
        seal(entry);
        loadBoth(w, entry, true, true);
        break;
    }
    case 2: {
        QByteArray entry = w.validLines.left(w.headerBytes) + body + QByteArray(TrailerBytes, '\0');
        putLe(entry, entry.size() - TrailerBytes, quint64(body.size()), 8);
        seal(entry);
        loadBoth(w, entry, true, true);
        break;
    }
    default: {
        if (body.isEmpty()) {
            break;
        }
        const bool restarts = body[0] & 1;
        const bool sealAgain = !(body[0] & 2);
        QByteArray entry = restarts ? w.validRestarts : w.validLines;
        // Pairs of (place, xor); a place beyond the entry cuts it there.
        for (int i = 1; i + 1 < body.size(); i += 2) {
            const int at = quint8(body[i]);
            if (at >= entry.size()) {
                entry.truncate(at % (entry.size() + 1));
                continue;
            }
            entry[at] = char(entry[at] ^ body[i + 1]);
        }
        if (sealAgain) {
            seal(entry);
        }
        loadBoth(w, entry, !restarts, restarts);
        break;
    }
    }
    return 0;
}
