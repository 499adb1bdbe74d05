// Fuzz target of the compressed log source: any input is a file named x.gz. It is read
// through in order in blocks of varying size (after the format check's first look at its
// start), then at random places, which must give the same bytes; the restart points must
// survive a save and restore, in memory and through the index cache; and restoring damaged
// restart points must be refused or stay harmless. Nothing may crash, hang or leak.
//
// The block sizes and read places come from a generator seeded with the input's CRC, so
// that every input of the corpus stays a plain gzip file.
//   build-fuzz/fuzz/gzipsource_fuzz -max_len=65536 -timeout=20 fuzz/gzipsource-corpus

#include "GzipLogSource.h"
#include "IndexCache.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Work per input stays bounded whatever the input inflates to (a bomb): a deflate stream
// inflates at most about a thousandfold.
constexpr qint64 MaxStreamBytes = 64 * 1024 * 1024;
constexpr int MaxSequentialReads = 4096;
// Random reads are checked against the sequential reading's first bytes.
constexpr qint64 KeptBytes = 8 * 1024 * 1024;
constexpr qint64 FormatCheckBytes = 64 * 1024;

struct Generator {
    quint64 state;
    quint64 next()
    {
        // splitmix64
        quint64 z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    qint64 below(qint64 bound)
    {
        return bound <= 0 ? 0 : qint64(next() % quint64(bound));
    }
    qint64 blockSize()
    {
        switch (next() % 4) {
        case 0:
            return 1 + below(16);
        case 1:
            return 1 + below(4096);
        case 2:
            return 64 * 1024 - 8 + below(16);
        default:
            return 1 + below(1024 * 1024);
        }
    }
};

void fail(const char *problem)
{
    std::fprintf(stderr, "gzip source: %s\n", problem);
    std::abort();
}

// Removed at exit, also after a replay of the corpus by the tests.
QTemporaryDir *workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kelv-gzipsource-fuzz-XXXXXX"));
    return &dir;
}

// Random reads below limit; the bytes that the sequential reading kept must come again.
void readAtRandom(GzipLogSource &source, Generator &gen, const std::string &kept, qint64 limit, int count, bool compare)
{
    std::vector<char> buffer;
    for (int i = 0; i < count && limit > 0; ++i) {
        const qint64 offset = gen.below(limit);
        const qint64 length = std::min<qint64>(gen.blockSize(), MaxStreamBytes - offset);
        buffer.resize(size_t(length));
        const qint64 got = source.read(buffer.data(), length, offset);
        if (got < -1 || got > length) {
            fail("read answered an impossible count");
        }
        if (!compare || got <= 0 || offset >= qint64(kept.size())) {
            continue;
        }
        const qint64 checked = std::min<qint64>(got, qint64(kept.size()) - offset);
        if (std::memcmp(buffer.data(), kept.data() + offset, size_t(checked)) != 0) {
            fail("a random read differs from the sequential reading");
        }
    }
}

// The damaged restart points the target tries: the input itself, and the good points with
// bytes changed and their checksum made right again, so that the checks behind it are met.
QByteArray resealed(QByteArray blob, Generator &gen)
{
    if (blob.size() < 8) {
        return blob;
    }
    const int changes = 1 + int(gen.below(4));
    for (int i = 0; i < changes; ++i) {
        const int at = int(gen.below(blob.size() - 4));
        blob[at] = char(blob[at] ^ char(1 + gen.below(255)));
    }
    if (gen.below(4) == 0) {
        // Cut or lengthened: the checksum stays at the end.
        const int cut = int(gen.below(blob.size() - 4));
        blob = blob.left(cut) + QByteArray(int(gen.below(64)), char(gen.next()));
        blob += QByteArray(4, '\0');
    }
    const quint32 crc = quint32(crc32_z(0, reinterpret_cast<const Bytef *>(blob.constData()), size_t(blob.size() - 4)));
    for (int i = 0; i < 4; ++i) {
        blob[blob.size() - 4 + i] = char(crc >> (24 - 8 * i)); // QDataStream's byte order
    }
    return blob;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!workDir()->isValid()) {
        fail("no temporary directory");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = workDir()->filePath(QStringLiteral("x.gz"));
    const QString cacheDir = workDir()->filePath(QStringLiteral("cache"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
            fail("cannot write the input");
        }
    }
    Generator gen{quint64(crc32_z(0, data, size)) * 0x100000001b3ull + size};
    const bool withCache = gen.below(2) == 0;
    QDir(cacheDir).removeRecursively();
    IndexCache cache(cacheDir);

    std::string kept;
    qint64 total = 0;
    bool complete = false;
    bool damaged = false;
    QByteArray saved;
    {
        GzipLogSource source(path, withCache ? &cache : nullptr);
        if (!source.open()) {
            return 0;
        }
        (void)source.expectedSize();
        // The format check looks at the start before the first reading starts at 0 again.
        std::vector<char> peek(static_cast<size_t>(FormatCheckBytes));
        const qint64 peeked = source.read(peek.data(), FormatCheckBytes, 0);
        if (peeked < -1 || peeked > FormatCheckBytes) {
            fail("the format check's read answered an impossible count");
        }
        std::vector<char> buffer;
        for (int reads = 0; reads < MaxSequentialReads && total < MaxStreamBytes; ++reads) {
            const qint64 length = std::min(gen.blockSize(), MaxStreamBytes - total);
            buffer.resize(size_t(length));
            const qint64 got = source.read(buffer.data(), length, total);
            if (got < -1 || got > length) {
                fail("read answered an impossible count");
            }
            if (got <= 0) {
                complete = got == 0;
                break;
            }
            if (qint64(kept.size()) < KeptBytes) {
                kept.append(buffer.data(), size_t(std::min<qint64>(got, KeptBytes - qint64(kept.size()))));
            }
            total += got;
        }
        if (peeked > 0 && std::memcmp(peek.data(), kept.data(), size_t(std::min<qint64>(peeked, qint64(kept.size())))) != 0) {
            fail("the format check's read differs from the first reading");
        }
        if (peeked >= 0 && peeked < FormatCheckBytes && qint64(kept.size()) > peeked && complete) {
            fail("the format check's read stopped short of the stream's end");
        }
        if (complete) {
            LogFile::Identity identity;
            if (!source.sizeKnown() || !source.identify(identity) || identity.size != total) {
                fail("a stream read through does not know its size");
            }
            qint64 after = 0;
            const std::vector<LogSource::Damage> damage = source.damage();
            damaged = !damage.empty();
            for (size_t i = 0; i < damage.size(); ++i) {
                const LogSource::Damage &part = damage[i];
                if (part.from < after || part.to < part.from || part.to > total || (part.cut && (i + 1 != damage.size() || part.to != total))) {
                    fail("damage reported out of order or away from the stream");
                }
                after = part.to;
            }
            if (source.read(buffer.data(), 1, total) != 0) {
                fail("a read at the end gives bytes");
            }
        }
        readAtRandom(source, gen, kept, total, 12, true);
        saved = source.saveRestarts();
        source.close();
    }

    // The points saved restore into a new source, which then reads the same bytes without a
    // first reading.
    {
        GzipLogSource source(path);
        const bool restored = source.restoreRestarts(saved);
        // A damaged file's points are not kept.
        if (complete && !restored && !damaged) {
            fail("restart points of a complete reading are refused");
        }
        if (source.open()) {
            if (restored && !source.sizeKnown()) {
                fail("restored restart points are forgotten by open()");
            }
            readAtRandom(source, gen, kept, total, 8, restored);
            if (restored) {
                // The workers of a scan read at once, each from its own place.
                Generator first{gen.next()};
                Generator second{gen.next()};
                std::thread other([&] {
                    readAtRandom(source, second, kept, total, 6, true);
                });
                readAtRandom(source, first, kept, total, 6, true);
                other.join();
            }
            source.close();
        }
    }
    // A damaged file's points are not kept: it is read again, and its damage found again.
    if (withCache && complete && !damaged) {
        GzipLogSource source(path, &cache);
        if (!source.open()) {
            fail("the file opened once does not open again");
        }
        if (!source.sizeKnown()) {
            fail("restart points saved in the cache are not used");
        }
        readAtRandom(source, gen, kept, total, 8, true);
        source.close();
    }

    // Damaged restart points: refused, or at most wrong bytes; never a crash or a hang.
    {
        GzipLogSource source(path);
        source.restoreRestarts(QByteArray(reinterpret_cast<const char *>(data), int(size)));
        source.restoreRestarts(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(std::min<size_t>(size, 64))));
        const bool taken = source.restoreRestarts(resealed(saved, gen));
        if (source.open()) {
            LogFile::Identity identity;
            const qint64 limit = source.identify(identity) ? std::min(identity.size, MaxStreamBytes) : 0;
            readAtRandom(source, gen, kept, taken ? limit : std::min(total, limit), 6, false);
            source.close();
        }
    }
    QDir(cacheDir).removeRecursively();
    return 0;
}
