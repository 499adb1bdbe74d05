#include "EngineTestSupport.h"

#include "Event.h"
#include "HistoryLogSource.h"
#include "IndexCache.h"
#include "JournalHistory.h"
#include "LineCopy.h"
#include "LogParser.h"

#include <QDir>
#include <QTemporaryDir>

#include <zlib.h>

#include <memory>
#include <optional>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// Events numbered from first on, one a line.
QByteArray events(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i) {
        out += EngineFixture::eventLine(i);
    }
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool appendFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

bool writeGzip(const QString &path, const QByteArray &bytes)
{
    gzFile file = gzopen(QFile::encodeName(path).constData(), "wb6");
    if (!file) {
        return false;
    }
    const bool ok = bytes.isEmpty() || gzwrite(file, bytes.constData(), unsigned(bytes.size())) == bytes.size();
    return gzclose(file) == Z_OK && ok;
}

// What logrotate does with "compress": the file becomes path.gz and goes.
bool compress(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return writeGzip(path + QStringLiteral(".gz"), bytes) && QFile::remove(path);
}

// The message ids of every event of the parser's list, in list order.
QStringList ids(LogParser &parser)
{
    QStringList out;
    const int count = parser.count();
    const AbstractLogParser::LoadResult page = parser.load(0, count);
    for (Event *event : page.events) {
        out << event->messageId();
        delete event;
    }
    return out;
}

QStringList expectedIds(int first, int count)
{
    QStringList out;
    for (int i = first; i < first + count; ++i) {
        out << QStringLiteral("id%1").arg(i);
    }
    return out;
}
}

class HistoryParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The parsers' cache is made once per process, in the cache home of that moment.
        QVERIFY(m_cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
    }

    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_main = m_dir->filePath(QStringLiteral("events"));
    }

    // The files one after another, oldest first, whatever they are stored as; a file
    // without a last "\n" keeps its last line to itself.
    void wholeHistory()
    {
        QVERIFY(writeGzip(m_main + QStringLiteral(".3.gz"), events(0, 50)));
        QVERIFY(writeGzip(m_main + QStringLiteral(".2.gz"), events(50, 50)));
        QByteArray unterminated = events(100, 30);
        unterminated.chop(1);
        QVERIFY(writeFile(m_main + QStringLiteral(".1"), unterminated));
        QVERIFY(writeFile(m_main, events(130, 20)));
        LogParser parser(JournalHistory::pathFor(m_main));
        QCOMPARE(ids(parser), expectedIds(0, 150));
        QCOMPARE(parser.unreadLines(), qint64(0));
        const std::vector<AbstractLogParser::FileCount> files = parser.fileCounts();
        QCOMPARE(int(files.size()), 4);
        QCOMPARE(files[0].path, m_main + QStringLiteral(".3.gz"));
        QCOMPARE(files[0].events, qint64(50));
        QCOMPARE(files[2].events, qint64(30));
        QCOMPARE(files[3].path, m_main);
        QCOMPARE(files[3].events, qint64(20));
        QCOMPARE(files[0].fileSize, QFileInfo(m_main + QStringLiteral(".3.gz")).size());

        // A rotated file named like gzip that is not gzip holds nothing of the history.
        QVERIFY(writeFile(m_main + QStringLiteral(".4.gz"), "garbage"));
        LogParser again(JournalHistory::pathFor(m_main));
        QCOMPARE(ids(again), expectedIds(0, 150));
    }

    // logrotate with rotate 2, compress and delaycompress, while the history is followed:
    // the oldest file goes with its events, the others keep their place, and the main
    // log's last lines before the rotation are neither lost nor read twice.
    void rotationWhileFollowed()
    {
        QVERIFY(writeGzip(m_main + QStringLiteral(".2.gz"), events(0, 40)));
        QVERIFY(writeFile(m_main + QStringLiteral(".1"), events(40, 40)));
        QVERIFY(writeFile(m_main, events(80, 40)));
        LogParser parser(JournalHistory::pathFor(m_main));
        QCOMPARE(parser.count(), 120);

        // Written just before the rotation, after the last refresh.
        QVERIFY(appendFile(m_main, events(120, 5)));
        QVERIFY(QFile::remove(m_main + QStringLiteral(".2.gz")));
        QVERIFY(QFile::rename(m_main + QStringLiteral(".1"), m_main + QStringLiteral(".2")));
        QVERIFY(QFile::rename(m_main, m_main + QStringLiteral(".1")));
        QVERIFY(writeFile(m_main, events(125, 10)));
        QCOMPARE(ids(parser), expectedIds(40, 95));

        // The rotated file compressed a moment later: nothing moves.
        QVERIFY(compress(m_main + QStringLiteral(".2")));
        QVERIFY(appendFile(m_main, events(135, 3)));
        QCOMPARE(ids(parser), expectedIds(40, 98));
        QCOMPARE(parser.fileCounts().size(), size_t(3));
    }

    // Rotations keep the stream the same one, only longer, whether the old main log is
    // compressed later or right away: nothing is read anew.
    void rotationKeepsTheStream_data()
    {
        QTest::addColumn<bool>("delayed");
        QTest::newRow("compressed a rotation later") << true;
        QTest::newRow("compressed at once") << false;
    }
    void rotationKeepsTheStream()
    {
        QFETCH(bool, delayed);
        QVERIFY(writeGzip(m_main + QStringLiteral(".1.gz"), events(0, 40)));
        QVERIFY(writeFile(m_main, events(40, 40)));
        LogParser parser(JournalHistory::pathFor(m_main));
        QCOMPARE(parser.count(), 80);
        HistoryLogSource source(m_main);
        LogFile::Identity before;
        QVERIFY(source.open());
        QVERIFY(source.identify(before));
        source.close();

        QVERIFY(appendFile(m_main, events(80, 5)));
        QVERIFY(QFile::rename(m_main + QStringLiteral(".1.gz"), m_main + QStringLiteral(".2.gz")));
        QVERIFY(QFile::rename(m_main, m_main + QStringLiteral(".1")));
        if (!delayed) {
            QVERIFY(compress(m_main + QStringLiteral(".1")));
        }
        QVERIFY(writeFile(m_main, events(85, 10)));
        LogFile::Identity after;
        QVERIFY(source.open());
        QVERIFY(source.identify(after));
        QCOMPARE(after.inode, before.inode);
        QVERIFY(after.size > before.size);
        QCOMPARE(source.readBytes(0, 100), events(0, 1).left(100));
        source.close();
        QCOMPARE(ids(parser), expectedIds(0, 95));
    }

    // Reopening reads the rotated files from the cache; a file changed since its index was
    // kept is read anew, never trusted.
    void cacheFollowsTheFiles()
    {
        QVERIFY(writeGzip(m_main + QStringLiteral(".2.gz"), events(0, 60)));
        QVERIFY(writeFile(m_main + QStringLiteral(".1"), events(60, 60)));
        QVERIFY(writeFile(m_main, events(120, 10)));
        {
            LogParser parser(JournalHistory::pathFor(m_main));
            QCOMPARE(parser.count(), 130);
        }
        QVERIFY(!QDir(IndexCache::defaultDirectory()).entryList(QDir::Files).isEmpty());
        // Same size, other lines: the kept index no longer describes it.
        QByteArray other = events(60, 60);
        other.replace("\"Event id", "\"event id");
        other.replace("{\"ISODATE\":\"2024-03-01T10:01:0", "[\"ISODATE\",\"2024-03-01T10:01:0");
        QVERIFY(writeFile(m_main + QStringLiteral(".1"), other));
        QVERIFY(appendFile(m_main, events(130, 2)));
        LogParser again(JournalHistory::pathFor(m_main));
        const int unread = other.count("[\"ISODATE\"");
        QVERIFY(unread > 0);
        QCOMPARE(again.count(), 132 - unread);
        QCOMPARE(again.unreadLines(), qint64(unread));
        QCOMPARE(ids(again).mid(0, 60), expectedIds(0, 60));
    }

    // A compressed log read in place: its events before the damage, and where it is.
    void damagedCompressedLog_data()
    {
        QTest::addColumn<bool>("history");
        QTest::newRow("log") << false;
        QTest::newRow("history") << true;
    }
    void damagedCompressedLog()
    {
        QFETCH(bool, history);
        const QString gz = history ? m_main + QStringLiteral(".1.gz") : m_dir->filePath(QStringLiteral("old.gz"));
        QVERIFY(writeGzip(gz, events(0, 3000)));
        QFile file(gz);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 2));
        file.close();
        if (history) {
            QVERIFY(writeFile(m_main, events(5000, 5)));
        }
        LogParser parser(history ? JournalHistory::pathFor(m_main) : gz);
        const int count = parser.count();
        QVERIFY(count > 100);
        // The whole member read may be altered, and it is named.
        const std::vector<AbstractLogParser::DamagedEvents> damaged = parser.damagedEvents();
        QCOMPARE(damaged.size(), size_t(1));
        QCOMPARE(damaged[0].path, gz);
        QCOMPARE(damaged[0].first, qint64(1));
        QVERIFY(damaged[0].cut);
        const qint64 before = damaged[0].last;
        QVERIFY(before > 100 && before < 3000);
        QCOMPARE(count, int(before) + (history ? 5 : 0));
        const QStringList read = ids(parser);
        QCOMPARE(read.mid(0, int(before)), expectedIds(0, int(before)));
    }

    // A job over the whole history (export, print, copy) that began before logrotate
    // removed the oldest file writes what the history held when it began: every line
    // once, in order, while the history itself follows the rotation.
    void jobAcrossRotation_data()
    {
        QTest::addColumn<bool>("compressAtOnce");
        QTest::addColumn<int>("rotations");
        QTest::newRow("delaycompress") << false << 1;
        QTest::newRow("compress") << true << 1;
        QTest::newRow("two rotations") << false << 2;
    }
    void jobAcrossRotation()
    {
        QFETCH(bool, compressAtOnce);
        QFETCH(int, rotations);
        // rotate 3: events.3.gz events.2.gz events.1 events
        QVERIFY(writeGzip(m_main + QStringLiteral(".3.gz"), events(0, 40)));
        QVERIFY(writeGzip(m_main + QStringLiteral(".2.gz"), events(40, 40)));
        QVERIFY(writeFile(m_main + QStringLiteral(".1"), events(80, 40)));
        QVERIFY(writeFile(m_main, events(120, 40)));
        LogParser parser(JournalHistory::pathFor(m_main));
        const int total = parser.count();
        QCOMPARE(total, 160);

        QByteArray copied;
        LineCopy copy;
        const auto write = [&copied](const LineCopy &read) {
            for (const std::string_view &run : read.runs) {
                copied.append(run.data(), int(run.size()));
            }
            return true;
        };
        QVERIFY(parser.copyStrings(0, 30, copy, write));
        int next = 160;
        for (int rotation = 0; rotation < rotations; ++rotation) {
            QVERIFY(QFile::remove(m_main + QStringLiteral(".3.gz")));
            QVERIFY(QFile::rename(m_main + QStringLiteral(".2.gz"), m_main + QStringLiteral(".3.gz")));
            QVERIFY(QFile::rename(m_main + QStringLiteral(".1"), m_main + QStringLiteral(".2")));
            QVERIFY(compress(m_main + QStringLiteral(".2")));
            QVERIFY(QFile::rename(m_main, m_main + QStringLiteral(".1")));
            if (compressAtOnce) {
                QVERIFY(compress(m_main + QStringLiteral(".1")));
            }
            QVERIFY(writeFile(m_main, events(next, 40)));
            next += 40;
            // The tab follows the rotation between two batches of the job.
            QCOMPARE(parser.count(), 160);
            QCOMPARE(ids(parser).first(), QStringLiteral("id%1").arg(40 * (rotation + 1)));
        }
        for (int position = 30; position < total; position += 30) {
            QVERIFY(parser.copyStrings(position, std::min(30, total - position), copy, write));
        }
        QVERIFY(parser.copyStrings(total - 1, 1, copy, [](const LineCopy &) {
            return true;
        }));
        QCOMPARE(copied, events(0, 160));
    }

    // More files than descriptors: the history is read whole all the same, and what cannot
    // be opened at all is named with the system's reason, not taken for the main log.
    void descriptorLimit()
    {
        constexpr int files = 120;
        for (int i = files; i >= 1; --i) {
            const QByteArray lines = events((files - i) * 3, 3);
            QVERIFY(i % 2 ? writeGzip(m_main + QStringLiteral(".%1.gz").arg(i), lines) : writeFile(m_main + QStringLiteral(".%1").arg(i), lines));
        }
        QVERIFY(writeFile(m_main, events(files * 3, 3)));

        struct rlimit saved {
        };
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        int inUse = 0;
        for (int fd = 0; fd < 1024; ++fd) {
            inUse += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
        }
        const auto limitTo = [&saved](rlim_t count) {
            struct rlimit lower = saved;
            lower.rlim_cur = count;
            return ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
        };
        QVERIFY(limitTo(rlim_t(inUse + 40)));
        int count = 0;
        QStringList read;
        {
            LogParser parser(JournalHistory::pathFor(m_main));
            count = parser.count();
            if (count > 0) {
                read = ids(parser);
            }
        }
        // Not one descriptor to spare: the first file cannot be opened.
        int blocked = 0;
        QString failure;
        {
            std::vector<int> spent;
            for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
                spent.push_back(fd);
            }
            LogParser parser(JournalHistory::pathFor(m_main));
            blocked = parser.count();
            failure = parser.failure();
            for (int fd : spent) {
                ::close(fd);
            }
        }
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
        QCOMPARE(count, (files + 1) * 3);
        QCOMPARE(read, expectedIds(0, (files + 1) * 3));
        QCOMPARE(blocked, -1);
        QVERIFY2(failure.startsWith(m_dir->path()) && failure.endsWith(QString::fromLocal8Bit(std::strerror(EMFILE))), qPrintable(failure));
    }

    // Each damaged file of a history is named with its own events.
    void everyDamagedFileNamed()
    {
        const QString older = m_main + QStringLiteral(".2.gz");
        const QString newer = m_main + QStringLiteral(".1.gz");
        QVERIFY(writeGzip(older, events(0, 1000)));
        QVERIFY(writeGzip(newer, events(1000, 1000)));
        QFile file(older);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The checksum in the trailer.
        QVERIFY(file.seek(file.size() - 8));
        QVERIFY(file.write("\x01\x02\x03\x04", 4) == 4);
        file.close();
        file.setFileName(newer);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() - 3));
        file.close();
        QVERIFY(writeFile(m_main, events(5000, 5)));

        LogParser parser(JournalHistory::pathFor(m_main));
        QCOMPARE(parser.count(), 2005);
        const std::vector<AbstractLogParser::DamagedEvents> damaged = parser.damagedEvents();
        QCOMPARE(damaged.size(), size_t(2));
        QCOMPARE(damaged[0].path, older);
        QCOMPARE(int(damaged[0].kind), int(LogSource::Damage::Kind::ChecksumMismatch));
        QCOMPARE(damaged[0].first, qint64(1));
        QCOMPARE(damaged[0].last, qint64(1000));
        QCOMPARE(damaged[1].path, newer);
        QCOMPARE(int(damaged[1].kind), int(LogSource::Damage::Kind::Truncated));
        QCOMPARE(damaged[1].first, qint64(1001));
        QCOMPARE(damaged[1].last, qint64(2000));
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QTemporaryDir m_cacheHome;
    QString m_main;
};

KELV_ENGINE_TEST_MAIN(HistoryParserTest)
#include "historyparsertest.moc"
