#include "EngineTestSupport.h"
#include "GzipLogSource.h"
#include "IndexCache.h"
#include "FilteringLogParser.h"
#include "LogParser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{
// One gzip member of data; name and comment go into the header, with its extra field and
// header checksum when extras is set.
QByteArray gzipMember(const QByteArray &data, int level = 6, bool extras = false)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return QByteArray();
    }
    QByteArray extra("ab\x04\x00wxyz", 8);
    QByteArray name("events.1");
    QByteArray comment("rotated");
    gz_header header{};
    if (extras) {
        header.extra = reinterpret_cast<Bytef *>(extra.data());
        header.extra_len = uInt(extra.size());
        header.name = reinterpret_cast<Bytef *>(name.data());
        header.comment = reinterpret_cast<Bytef *>(comment.data());
        header.hcrc = 1;
        deflateSetHeader(&stream, &header);
    }
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// Journal-like lines with numbers that do not repeat, so that they compress about as
// badly as a real journal (a few MiB give several restart points).
QByteArray journalLines(qint64 bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray out;
    out.reserve(int(bytes + 512));
    for (int i = 0; out.size() < bytes; ++i) {
        out += "{\"ISODATE\":\"2024-03-01T10:" + QByteArray::number(i % 60).rightJustified(2, '0')
            + ":00+03:00\",\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"pid\":" + QByteArray::number(uint(rng() % 100000)) + ",\"session\":\""
            + QByteArray::number(quint64(rng()) * rng(), 16) + "\",\"line\":" + QByteArray::number(i) + "}}}\n";
    }
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The whole stream, read in order in blocks as the index's first reading does.
QByteArray readThrough(GzipLogSource &source, qint64 block)
{
    QByteArray all;
    QByteArray buffer(int(block), '\0');
    for (;;) {
        const qint64 n = source.read(buffer.data(), block, all.size());
        if (n <= 0) {
            return n < 0 ? QByteArray("read error") : all;
        }
        all.append(buffer.constData(), int(n));
    }
}

QByteArray readAt(GzipLogSource &source, qint64 offset, qint64 length)
{
    QByteArray bytes(int(length), '\0');
    const qint64 n = source.read(bytes.data(), length, offset);
    bytes.resize(int(std::max<qint64>(n, 0)));
    return n < 0 ? QByteArray("read error") : bytes;
}

// One gzip member of size zeros, made without holding them.
QByteArray gzipZeros(qint64 size)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return QByteArray();
    }
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray buffer(1 << 16, '\0');
    qint64 left = size;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0 && left > 0) {
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            stream.avail_in = uInt(std::min<qint64>(left, zeros.size()));
            left -= stream.avail_in;
        }
        stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
        stream.avail_out = uInt(buffer.size());
        result = deflate(&stream, left > 0 || stream.avail_in > 0 ? Z_NO_FLUSH : Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            break;
        }
        out.append(buffer.constData(), buffer.size() - int(stream.avail_out));
    }
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

qint64 residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

using Kind = LogSource::Damage::Kind;

// A damaged part expected; to -1: the end of the stream read.
struct Damaged {
    Kind kind;
    qint64 from;
    qint64 to;
    bool cut;
};

struct Fixture {
    QByteArray file; // the compressed file
    QByteArray stream; // the stream it is expected to give
    std::vector<Damaged> damage;
    // Damaged at a place that depends on the compressor's blocks: the stream is then
    // shorter than stream, and its first intact bytes (all of it when -1) are stream's.
    bool shorter = false;
    qint64 intact = -1;
};

// A member whose trailer does not match what it inflates to.
QByteArray withWrongTrailer(QByteArray member, int fromEnd)
{
    member[member.size() - fromEnd] = char(member.at(member.size() - fromEnd) ^ 0x55);
    return member;
}

constexpr qint64 MiB = 1024 * 1024;
} // namespace

Q_DECLARE_METATYPE(Fixture)

class GzipLogSourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsInPlace_data();
    void readsInPlace();
    void restartPointsSurviveReopenAndCache();
    void refusesDamagedRestartPoints();
    void holdsWithoutInflatingWhileUnchanged();
    void bombIsReadAsAStream();
    void restartPointsStayBelowTheFileSize();
    void recognisesGzipByItsMagic();
    void rewrittenWhileReadIsReadAgain();
    void countOfFileRewrittenWhileCounted();
    void damagedMembersAsEvents();

private:
    QTemporaryDir m_dir;
    QByteArray m_big; // several spans of journal lines
    QByteArray m_bigFile;
};

void GzipLogSourceTest::initTestCase()
{
    // Every parser here reads its file itself.
    qputenv("KELV_INDEX_CACHE", "0");
    QVERIFY(m_dir.isValid());
    m_big = journalLines(9 * MiB, 7);
    m_bigFile = gzipMember(m_big);
    QVERIFY(!m_bigFile.isEmpty());
}

void GzipLogSourceTest::readsInPlace_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<qint64>("block");

    const QByteArray small = journalLines(2000, 1);
    const QByteArray second = journalLines(70000, 2);
    const QByteArray third = journalLines(300, 3);
    const QByteArray smallFile = gzipMember(small);

    QTest::newRow("small") << Fixture{smallFile, small, {}} << qint64(512 * 1024);
    QTest::newRow("empty") << Fixture{gzipMember(QByteArray()), QByteArray(), {}} << qint64(512 * 1024);
    QTest::newRow("empty file") << Fixture{QByteArray(), QByteArray(), {}} << qint64(512 * 1024);
    QTest::newRow("members with names, extras, header checksums")
        << Fixture{gzipMember(small, 9, true) + gzipMember(second, 1, true) + gzipMember(QByteArray(), 6, true) + gzipMember(third), small + second + third, {}}
        << qint64(1000);
    QTest::newRow("several spans, odd blocks") << Fixture{m_bigFile, m_big, {}} << qint64(300007);
    QTest::newRow("several spans in members") << Fixture{m_bigFile + gzipMember(m_big.left(int(5 * MiB)), 1), m_big + m_big.left(int(5 * MiB)), {}}
                                              << qint64(512 * 1024);
    QTest::newRow("zero padding") << Fixture{smallFile + QByteArray(10000, '\0'), small, {}} << qint64(512 * 1024);

    // Damage: a member whose trailer fails is suspect as a whole, and the stream goes on
    // with the next member; anything else ends the stream where the file stops making sense.
    const qint64 s = small.size();
    QTest::newRow("trailing garbage") << Fixture{smallFile + "not gzip\n", small, {{Kind::CorruptData, s, s, true}}} << qint64(4096);
    QTest::newRow("zeros then garbage") << Fixture{smallFile + QByteArray(100, '\0') + "x", small, {{Kind::CorruptData, s, s, true}}} << qint64(4096);
    QTest::newRow("member checksums wrong")
        << Fixture{withWrongTrailer(gzipMember(small), 8) + gzipMember(third) + withWrongTrailer(gzipMember(second), 5),
                   small + third + second,
                   {{Kind::ChecksumMismatch, 0, s, false}, {Kind::ChecksumMismatch, s + third.size(), s + third.size() + second.size(), false}}}
        << qint64(4096);
    QTest::newRow("member length wrong") << Fixture{withWrongTrailer(gzipMember(small), 1), small, {{Kind::LengthMismatch, 0, s, false}}} << qint64(4096);
    QTest::newRow("trailer cut") << Fixture{smallFile + gzipMember(third).chopped(3), small + third, {{Kind::Truncated, s, s + third.size(), true}}}
                                 << qint64(4096);
    QTest::newRow("header cut") << Fixture{smallFile + gzipMember(third).left(5), small, {{Kind::Truncated, s, s, true}}} << qint64(4096);
    QTest::newRow("truncated") << Fixture{m_bigFile.left(m_bigFile.size() / 2), m_big, {{Kind::Truncated, 0, -1, true}}, true} << qint64(512 * 1024);
    QByteArray corrupt = m_bigFile;
    for (int i = 0; i < 512; ++i) {
        corrupt[corrupt.size() / 2 + i] = char(0xff);
    }
    // Bytes overwritten, or one bit flipped early in the data: it may still inflate to
    // the end, to other bytes, or stop making sense somewhere.
    QTest::newRow("corrupt in the middle") << Fixture{corrupt, m_big, {{Kind::ChecksumMismatch, 0, -1, false}}, true, 3 * MiB} << qint64(512 * 1024);
    QByteArray flipped = m_bigFile;
    flipped[100000] = char(flipped.at(100000) ^ 0x01);
    QTest::newRow("bit flipped") << Fixture{flipped, m_big, {{Kind::ChecksumMismatch, 0, -1, false}}, true, 0} << qint64(512 * 1024);
}

void GzipLogSourceTest::readsInPlace()
{
    QFETCH(Fixture, fixture);
    QFETCH(qint64, block);
    const QString path = m_dir.filePath(QStringLiteral("events.gz"));
    QVERIFY(writeFile(path, fixture.file));

    GzipLogSource source(path);
    QVERIFY(source.open());
    QVERIFY(!source.sizeKnown());
    const QByteArray first = readThrough(source, block);
    QVERIFY(source.sizeKnown());
    LogFile::Identity identity;
    QVERIFY(source.identify(identity));
    QCOMPARE(identity.size, qint64(first.size()));

    QByteArray expected = fixture.stream;
    if (fixture.shorter) {
        QVERIFY(first.size() > 0 && first != expected);
        const int intact = fixture.intact < 0 ? first.size() : int(fixture.intact);
        QVERIFY(first.left(intact) == expected.left(intact));
        // Later reads give what the first reading gave.
        expected = first;
    }
    const std::vector<LogSource::Damage> damage = source.damage();
    QCOMPARE(damage.size(), fixture.damage.size());
    for (size_t i = 0; i < damage.size(); ++i) {
        const Damaged &want = fixture.damage[i];
        if (fixture.shorter && want.kind == Kind::ChecksumMismatch) {
            // Which depends on the compressor's blocks.
            QVERIFY(damage[i].kind == Kind::ChecksumMismatch || damage[i].kind == Kind::LengthMismatch || damage[i].kind == Kind::CorruptData);
        } else {
            QCOMPARE(int(damage[i].kind), int(want.kind));
            QCOMPARE(damage[i].cut, want.cut);
        }
        QCOMPARE(damage[i].path, path);
        QCOMPARE(damage[i].from, want.from);
        QCOMPARE(damage[i].to, want.to < 0 ? qint64(first.size()) : want.to);
    }
    // Nothing learnt from a damaged file is kept for another run.
    QCOMPARE(source.saveRestarts().isEmpty(), !damage.empty());
    QCOMPARE(first.size(), expected.size());
    QVERIFY(first == expected);

    const std::vector<LogSource::Segment> segments = source.segments();
    QCOMPARE(segments.size(), size_t(1));
    QCOMPARE(segments[0].base, qint64(0));
    QCOMPARE(segments[0].size, qint64(expected.size()));
    QCOMPARE(segments[0].path, path);
    QVERIFY(segments[0].finished);

    // Later reads start at restart points: at every span border, at the end, across spans,
    // and in descending order so that no cursor can simply go on.
    const qint64 size = expected.size();
    QVector<QPair<qint64, qint64>> reads;
    for (qint64 at = 2 * MiB; at < size + 2 * MiB; at += 2 * MiB) {
        reads << qMakePair(at - 1, qint64(2)) << qMakePair(at + 70000, qint64(10)) << qMakePair(at - 5000, qint64(3 * MiB));
    }
    reads << qMakePair(qint64(0), size) << qMakePair(size - 1, qint64(100)) << qMakePair(size, qint64(100)) << qMakePair(qint64(0), qint64(1));
    std::reverse(reads.begin(), reads.end());
    for (const auto &read : reads) {
        const qint64 offset = qBound(qint64(0), read.first, size);
        const QByteArray got = readAt(source, offset, read.second);
        QVERIFY2(got == expected.mid(int(offset), int(read.second)), qPrintable(QStringLiteral("at %1, %2 bytes").arg(offset).arg(read.second)));
    }

    // Workers of a filtered scan read scattered pages at once.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            std::mt19937 rng(w + 11);
            for (int i = 0; i < 40; ++i) {
                const qint64 offset = size > 0 ? qint64(rng() % quint64(size)) : 0;
                const qint64 length = 1 + qint64(rng() % 300000);
                if (readAt(source, offset, length) != expected.mid(int(offset), int(length))) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    QCOMPARE(wrong.load(), 0);
    source.close();
}

void GzipLogSourceTest::restartPointsSurviveReopenAndCache()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.gz"));
    QVERIFY(writeFile(path, m_bigFile));
    QTemporaryDir cacheDir;
    IndexCache cache(cacheDir.path());

    QByteArray blob;
    {
        GzipLogSource source(path, &cache);
        // A first reading broken off: the read-ahead stops with it, the next one starts over.
        QVERIFY(source.open());
        QVERIFY(readAt(source, 0, 1000) == m_big.left(1000));
        source.close();
        QVERIFY(source.open());
        QVERIFY(!source.sizeKnown());
        QVERIFY(readAt(source, 0, 1000) == m_big.left(1000));
        source.close();
        QVERIFY(source.open());
        QCOMPARE(source.expectedSize(), qint64(m_big.size()));
        QCOMPARE(readThrough(source, 512 * 1024).size(), m_big.size());
        source.close();
        // The same file again: nothing is read again.
        QVERIFY(source.open());
        QVERIFY(source.sizeKnown());
        QVERIFY(readAt(source, 5 * MiB, 1000) == m_big.mid(int(5 * MiB), 1000));
        blob = source.saveRestarts();
    }
    // Several spans, each window packed: far below the 32 KiB a point would take raw.
    QVERIFY(blob.size() > 1000 && blob.size() < 4 * 32 * 1024);

    GzipLogSource restored(path);
    QVERIFY(restored.open());
    QVERIFY(!restored.sizeKnown());
    QVERIFY(restored.restoreRestarts(blob));
    QVERIFY(restored.sizeKnown());
    LogFile::Identity identity;
    QVERIFY(restored.identify(identity));
    QCOMPARE(identity.size, qint64(m_big.size()));
    QVERIFY(readAt(restored, m_big.size() - 3 * MiB, 3 * MiB) == m_big.right(int(3 * MiB)));
    restored.close();

    // The next program run finds them in the cache.
    GzipLogSource cached(path, &cache);
    QVERIFY(cached.open());
    QVERIFY(cached.sizeKnown());
    QVERIFY(readAt(cached, 7 * MiB, 100) == m_big.mid(int(7 * MiB), 100));
    cached.close();

    // Another content under the same name: the points are not trusted.
    QVERIFY(writeFile(path, gzipMember(m_big.left(int(3 * MiB)))));
    GzipLogSource changed(path, &cache);
    QVERIFY(changed.open());
    QVERIFY(!changed.sizeKnown());
    QVERIFY(!changed.restoreRestarts(blob));
    QCOMPARE(readThrough(changed, 512 * 1024).size(), int(3 * MiB));
}

void GzipLogSourceTest::refusesDamagedRestartPoints()
{
    const QString path = m_dir.filePath(QStringLiteral("points.gz"));
    QVERIFY(writeFile(path, m_bigFile));
    GzipLogSource source(path);
    QVERIFY(source.open());
    QCOMPARE(readThrough(source, 512 * 1024).size(), m_big.size());
    const QByteArray blob = source.saveRestarts();
    source.close();

    QVector<QByteArray> damaged{QByteArray(), blob.left(blob.size() / 2), blob.left(blob.size() - 1), blob + "x", QByteArray(blob.size(), '\0')};
    for (int at : {0, 5, 13, 30, 45, blob.size() / 3, blob.size() / 2, blob.size() - 2}) {
        QByteArray flipped = blob;
        flipped[at] = char(flipped.at(at) ^ 0x10);
        damaged << flipped;
    }
    for (const QByteArray &bytes : damaged) {
        GzipLogSource other(path);
        QVERIFY(other.open());
        QVERIFY(!other.restoreRestarts(bytes));
        QVERIFY(!other.sizeKnown());
        // It still reads the file itself.
        QVERIFY(readAt(other, 0, 100) == m_big.left(100));
    }
    GzipLogSource fine(path);
    QVERIFY(fine.open());
    QVERIFY(fine.restoreRestarts(blob));
}

void GzipLogSourceTest::holdsWithoutInflatingWhileUnchanged()
{
    const QString path = m_dir.filePath(QStringLiteral("held.gz"));
    const QByteArray content = journalLines(300000, 5);
    QVERIFY(writeFile(path, gzipMember(content)));
    GzipLogSource source(path);
    QVERIFY(source.open());
    QCOMPARE(readThrough(source, 512 * 1024).size(), content.size());

    const ReadSample real{1000, content.mid(1000, 128)};
    // Bytes the stream never had: only an answer that does not read says yes to them.
    const ReadSample wrong{1000, QByteArray(128, 'z')};
    QVERIFY(source.holds(real));
    QVERIFY(source.holds(wrong));

    // Rewritten in place under the open descriptor: now the bytes are compared.
    QVERIFY(writeFile(path, gzipMember(journalLines(300000, 6))));
    QVERIFY(!source.holds(real));
    QVERIFY(!source.holds(wrong));
}

void GzipLogSourceTest::bombIsReadAsAStream()
{
    // 320 MiB of zeros from a few hundred KiB: one big member, and copies of a smaller one.
    QByteArray file = gzipZeros(160 * MiB);
    const QByteArray member = gzipZeros(32 * MiB);
    QVERIFY(!file.isEmpty() && !member.isEmpty());
    for (int i = 0; i < 5; ++i) {
        file += member;
    }
    QVERIFY(file.size() < 1024 * 1024);
    const qint64 total = 320 * MiB;
    const QString path = m_dir.filePath(QStringLiteral("bomb.gz"));
    QVERIFY(writeFile(path, file));

    const qint64 before = residentMemory();
    qint64 most = before;
    GzipLogSource source(path);
    QVERIFY(source.open());
    QByteArray block(int(512 * 1024), '\0');
    qint64 at = 0;
    bool allZero = true;
    for (int i = 0;; ++i) {
        const qint64 n = source.read(block.data(), block.size(), at);
        QVERIFY(n >= 0);
        if (n == 0) {
            break;
        }
        allZero = allZero && std::all_of(block.constData(), block.constData() + n, [](char c) {
                      return c == 0;
                  });
        at += n;
        if (i % 16 == 0) {
            most = std::max(most, residentMemory());
        }
    }
    QVERIFY(allZero);
    QCOMPARE(at, total);
    QVERIFY(source.damage().empty());
    QVERIFY(readAt(source, total - 10, 100) == QByteArray(10, '\0'));
    QVERIFY(readAt(source, 100 * MiB, 10) == QByteArray(10, '\0'));
    // Few restart points, however long the stream.
    QVERIFY(source.saveRestarts().size() < 64 * 1024);
    // A sanitizer's shadow memory grows with every byte touched.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    if (before > 0) {
        QVERIFY2(most - before < 64 * MiB, qPrintable(QString::number(most - before)));
    }
#endif
}

void GzipLogSourceTest::restartPointsStayBelowTheFileSize()
{
    // A random 4 KiB repeated: every window packs to about 4 KiB, and the file inflates
    // a hundredfold. Points made by output alone would cost a sixth of the file; made
    // no closer than 64 KiB of file, they cost a sixteenth.
    std::mt19937 rng(3);
    QByteArray pattern(4 * 1024, '\0');
    for (char &c : pattern) {
        c = char(rng());
    }
    const QByteArray stream = pattern.repeated(16384);
    const QByteArray file = gzipMember(stream, 1);
    const QString path = m_dir.filePath(QStringLiteral("pattern.gz"));
    QVERIFY(writeFile(path, file));
    GzipLogSource source(path);
    QVERIFY(source.open());
    QCOMPARE(readThrough(source, 512 * 1024).size(), stream.size());
    QVERIFY(readAt(source, stream.size() - 70000, 70000) == stream.right(70000));
    const int pointBytes = source.saveRestarts().size();
    QVERIFY2(pointBytes < file.size() / 10, qPrintable(QStringLiteral("%1 for %2").arg(pointBytes).arg(file.size())));
}

void GzipLogSourceTest::recognisesGzipByItsMagic()
{
    const QString gz = m_dir.filePath(QStringLiteral("named.log"));
    const QString plain = m_dir.filePath(QStringLiteral("plain.gz"));
    QVERIFY(writeFile(gz, gzipMember("{}\n")));
    QVERIFY(writeFile(plain, "{}\n"));
    QVERIFY(GzipLogSource::isGzip(gz));
    QVERIFY(!GzipLogSource::isGzip(plain));
    QVERIFY(!GzipLogSource::isGzip(m_dir.filePath(QStringLiteral("missing.gz"))));
    QVERIFY(!GzipLogSource::isGzip(m_dir.path()));
    // Only a gzip file opens as one, and says why it does not; an empty file is an empty log.
    GzipLogSource plainSource(plain);
    QVERIFY(!plainSource.open());
    QVERIFY(plainSource.notGzip());
    GzipLogSource missing(m_dir.filePath(QStringLiteral("missing.gz")));
    QVERIFY(!missing.open());
    QVERIFY(!missing.notGzip());
    LogParser parser(plain);
    QCOMPARE(parser.checkedCount(), -1);
    QVERIFY(parser.notGzip());
    const QString empty = m_dir.filePath(QStringLiteral("empty.gz"));
    QVERIFY(writeFile(empty, QByteArray()));
    GzipLogSource emptySource(empty);
    QVERIFY(emptySource.open());
    QVERIFY(!emptySource.notGzip());
    QCOMPARE(readThrough(emptySource, 4096), QByteArray());
}

void GzipLogSourceTest::rewrittenWhileReadIsReadAgain()
{
    const QString path = m_dir.filePath(QStringLiteral("rewritten.gz"));
    const QByteArray before = journalLines(300000, 8);
    const QByteArray after = journalLines(200000, 9);
    QVERIFY(writeFile(path, gzipMember(before)));
    GzipLogSource source(path);
    QVERIFY(source.open());
    QCOMPARE(readThrough(source, 4096).size(), before.size());
    // Rewritten in place under the open descriptor: the points of the old content would
    // read the new one as if it were the old.
    QVERIFY(writeFile(path, gzipMember(after)));
    QVERIFY(!source.holds(ReadSample{0, before.left(100)}));
    QVERIFY(!source.sizeKnown());
    QVERIFY(readThrough(source, 4096) == after);
    QVERIFY(source.sizeKnown());
    QVERIFY(source.holds(ReadSample{1000, after.mid(1000, 100)}));
    QVERIFY(readAt(source, 150000, 1000) == after.mid(150000, 1000));
}

namespace
{
// Rewrites a file with other bytes when the first event of a scan is indexed.
class RewriteOnFirstEvent : public AbstractLogParser::IndexedLines
{
public:
    RewriteOnFirstEvent(const QString &path, const QByteArray &bytes)
        : m_path(path)
        , m_bytes(bytes)
    {
    }
    void indexed(qint64, const Event &) override
    {
        if (!m_done.exchange(true)) {
            m_written = writeFile(m_path, m_bytes);
        }
    }
    void rangeRead(qint64, qint64) override
    {
    }
    bool written() const
    {
        return m_written;
    }

private:
    const QString m_path;
    const QByteArray m_bytes;
    std::atomic<bool> m_done{false};
    bool m_written = false;
};

QByteArray events(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i) {
        out += EngineFixture::eventLine(i);
    }
    return out;
}
} // namespace

void GzipLogSourceTest::countOfFileRewrittenWhileCounted()
{
    const QString path = m_dir.filePath(QStringLiteral("counted.gz"));
    QVERIFY(writeFile(path, gzipMember(events(0, 60000), 9)));
    LogParser parser(path);
    RewriteOnFirstEvent rewrite(path, gzipMember(events(100000, 999), 9));
    parser.setIndexedLines(&rewrite);
    const int count = parser.count();
    parser.setIndexedLines(nullptr);
    QVERIFY(rewrite.written());
    // What the file holds now, not a mix of the two.
    QCOMPARE(count, 999);
    QVERIFY(parser.damagedEvents().empty());
    QCOMPARE(parser.count(), 999);
}

void GzipLogSourceTest::damagedMembersAsEvents()
{
    // Three members of 1000 events each; the second one's checksum fails, the third is cut.
    const QByteArray second = withWrongTrailer(gzipMember(events(1000, 1000)), 8);
    const QByteArray third = gzipMember(events(2000, 1000));
    const QString path = m_dir.filePath(QStringLiteral("members.gz"));
    QVERIFY(writeFile(path, gzipMember(events(0, 1000)) + second + third.left(third.size() / 2)));
    LogParser parser(path);
    const int count = parser.count();
    QVERIFY(count > 2000 && count < 3000);
    const std::vector<AbstractLogParser::DamagedEvents> damaged = parser.damagedEvents();
    QCOMPARE(damaged.size(), size_t(2));
    QCOMPARE(damaged[0].path, path);
    QCOMPARE(int(damaged[0].kind), int(Kind::ChecksumMismatch));
    // The whole member, not what follows some point in it.
    QCOMPARE(damaged[0].first, qint64(1001));
    QCOMPARE(damaged[0].last, qint64(2000));
    QVERIFY(!damaged[0].cut);
    QCOMPARE(int(damaged[1].kind), int(Kind::Truncated));
    QCOMPARE(damaged[1].first, qint64(2001));
    QCOMPARE(damaged[1].last, qint64(count));
    QVERIFY(damaged[1].cut);

    // A filtered list counts its own events: the one match inside the second member.
    FilteringLogParser filtered(path, FilterPack::forMessageId(QStringLiteral("id1500")));
    QCOMPARE(filtered.count(), 1);
    const std::vector<AbstractLogParser::DamagedEvents> filteredDamage = filtered.damagedEvents();
    QCOMPARE(filteredDamage.size(), size_t(2));
    QCOMPARE(filteredDamage[0].first, qint64(1));
    QCOMPARE(filteredDamage[0].last, qint64(1));
    QVERIFY(filteredDamage[1].last < filteredDamage[1].first);
}

KELV_ENGINE_TEST_MAIN(GzipLogSourceTest)

#include "gziplogsourcetest.moc"
