// A log that changes while it is scanned: truncated, rewritten in place, deleted or
// replaced by something that is not a regular file. Every change is made at a fixed
// moment of the scan (a given line, or a given progress), so each run is the same.

#include "EngineTestSupport.h"

#include "Event.h"
#include "EventLineTest.h"
#include "FilteringLogParser.h"
#include "LogFile.h"
#include "LogParser.h"
#include "SummaryParser.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A plain index whose line test runs an action once, when the given line of a scan is
// tested: a change of the file at an exact point inside a full or a growth scan.
class RacingParser : public LogParser
{
public:
    using LogParser::LogParser;

    void raceAt(int line, std::function<void()> action)
    {
        m_tested = 0;
        m_at = line;
        m_action = std::move(action);
    }

protected:
    void scan(QIODevice &file) override
    {
        updateIndex(file, [this](qint64 from, qint64 to) {
            indexLines(from, to, [this](const char *data, qsizetype size) {
                if (m_tested.fetch_add(1) == m_at && m_action) {
                    m_action();
                }
                return EventLineTest::isEvent(data, size, true) ? LineFate::Indexed : LineFate::Unread;
            });
        });
    }

private:
    std::atomic<int> m_tested{0};
    int m_at = -1;
    std::function<void()> m_action;
};

// Rewrites the file in place: same inode, new content.
bool rewrite(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The messages IDs of every visible event, in order: what a user could page through.
QStringList allIds(AbstractLogParser &parser)
{
    QStringList ids;
    const int count = parser.count();
    AbstractLogParser::LoadResult page = parser.load(0, count);
    for (Event *event : page.events) {
        ids << event->messageId() + QLatin1Char('@') + QString::number(event->number());
        delete event;
    }
    return ids;
}

// What a parser that never saw the file change finds in it now.
QStringList truth(const QString &path, const FilterPack *pack = nullptr)
{
    std::unique_ptr<AbstractLogParser> parser;
    if (pack) {
        parser = std::make_unique<FilteringLogParser>(path, *pack);
    } else {
        parser = std::make_unique<LogParser>(path);
    }
    parser->setWorkerCount(1);
    return allIds(*parser);
}

FilterPack sessionPack()
{
    FilterPack pack;
    pack.checkId = true;
    pack.id = QStringLiteral("session_open");
    return pack;
}
}

class ScanRaceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString newPath()
    {
        return m_dir.filePath(QStringLiteral("journal-%1.log").arg(++m_files));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // These tests watch scans at work: no file's index may come from the cache.
        qputenv("KELV_INDEX_CACHE", "0");
        QVERIFY(m_dir.isValid());
    }

    // Truncated and rewritten with more (and other) lines while a full or a growth scan
    // runs: the next refresh indexes the new content, line for line, and so does every
    // refresh after more appends.
    void rewriteDuringScan_data()
    {
        QTest::addColumn<unsigned>("workers");
        QTest::addColumn<bool>("growth");
        for (const unsigned workers : {1u, 2u, 4u}) {
            QTest::addRow("full scan, %u workers", workers) << workers << false;
            QTest::addRow("growth scan, %u workers", workers) << workers << true;
        }
    }

    void rewriteDuringScan()
    {
        QFETCH(unsigned, workers);
        QFETCH(bool, growth);
        const QString path = newPath();
        const QByteArray before = EngineFixture::mixedJournal(6000, 1);
        const QByteArray after = EngineFixture::mixedJournal(14000, 2);
        QVERIFY(EngineFixture::writeFile(path, before));
        RacingParser parser(path);
        parser.setWorkerCount(workers);
        if (growth) {
            QVERIFY(parser.count() > 0);
            QVERIFY(EngineFixture::appendFile(path, EngineFixture::mixedJournal(3000, 3)));
        }
        parser.raceAt(1500, [&] {
            QVERIFY(rewrite(path, after));
        });
        parser.count();
        parser.raceAt(-1, {});
        const QStringList expected = truth(path);
        QCOMPARE(allIds(parser), expected);

        const QByteArray more = EngineFixture::mixedJournal(500, 4);
        QVERIFY(EngineFixture::appendFile(path, more));
        QCOMPARE(allIds(parser), truth(path));
    }

    // The same through the filtering index, the rewrite made at a given progress.
    void rewriteDuringFilteredScan_data()
    {
        QTest::addColumn<unsigned>("workers");
        QTest::addColumn<int>("percent");
        for (const unsigned workers : {1u, 2u, 4u}) {
            for (const int percent : {5, 50, 90}) {
                QTest::addRow("%u workers, at %d%%", workers, percent) << workers << percent;
            }
        }
    }

    void rewriteDuringFilteredScan()
    {
        QFETCH(unsigned, workers);
        QFETCH(int, percent);
        const QString path = newPath();
        QVERIFY(EngineFixture::writeFile(path, EngineFixture::mixedJournal(20000, 5)));
        const FilterPack pack = sessionPack();
        FilteringLogParser parser(path, pack);
        parser.setWorkerCount(workers);
        std::atomic<bool> done{false};
        connect(
            &parser,
            &AbstractLogParser::percentRead,
            this,
            [&](int p) {
                if (p >= percent && !done.exchange(true)) {
                    QVERIFY(rewrite(path, EngineFixture::mixedJournal(26000, 6)));
                }
            },
            Qt::DirectConnection);
        parser.count();
        QVERIFY(done);
        QCOMPARE(allIds(parser), truth(path, &pack));
    }

    // Truncated (to nothing, or to part of it) or rewritten at random moments of scans,
    // through every kind of parser: never a crash, and the next refresh is right.
    void truncationStress_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("plain") << 0;
        QTest::newRow("filtered") << 1;
        QTest::newRow("summary") << 2;
    }

    void truncationStress()
    {
        QFETCH(int, kind);
        const QString path = newPath();
        const QByteArray content = EngineFixture::mixedJournal(12000, 7);
        const FilterPack pack = sessionPack();
        std::mt19937 rng(42 + unsigned(kind));
        for (int round = 0; round < 40; ++round) {
            QVERIFY(EngineFixture::writeFile(path, content));
            std::unique_ptr<AbstractLogParser> parser;
            if (kind == 0) {
                parser = std::make_unique<LogParser>(path);
            } else if (kind == 1) {
                parser = std::make_unique<FilteringLogParser>(path, pack);
            } else {
                parser = std::make_unique<SummaryParser>(path);
            }
            parser->setWorkerCount(1 + unsigned(round % 4));
            const int at = int(rng() % 100);
            const int how = int(rng() % 3);
            const int keep = int(rng() % unsigned(content.size()));
            std::atomic<bool> done{false};
            connect(
                parser.get(),
                &AbstractLogParser::percentRead,
                this,
                [&](int p) {
                    if (p < at || done.exchange(true)) {
                        return;
                    }
                    if (how == 0) {
                        QVERIFY(QFile::resize(path, 0));
                    } else if (how == 1) {
                        QVERIFY(QFile::resize(path, keep));
                    } else {
                        QVERIFY(rewrite(path, content.left(keep) + EngineFixture::mixedJournal(3000, 8)));
                    }
                },
                Qt::DirectConnection);
            if (kind == 2) {
                parser->countForSummary();
                continue;
            }
            parser->count();
            const QStringList expected = truth(path, kind == 1 ? &pack : nullptr);
            QVERIFY2(allIds(*parser) == expected,
                     qPrintable(QStringLiteral("round %1: change %2 at %3%, %4 bytes kept").arg(round).arg(how).arg(at).arg(keep)));
        }
    }

    // Removing the path while a scan runs does not shorten the count: the scan reads the
    // file it opened. Ranges are taken one after the other by a single worker.
    void deletedDuringScan()
    {
        const QString path = newPath();
        QByteArray content;
        while (content.size() < 20 * 1024 * 1024) {
            content += EngineFixture::mixedJournal(20000, unsigned(content.size()));
        }
        QVERIFY(EngineFixture::writeFile(path, content));
        const int expected = truth(path).size();
        RacingParser parser(path);
        parser.setWorkerCount(1);
        parser.raceAt(100, [&] {
            QVERIFY(QFile::remove(path));
        });
        QCOMPARE(parser.count(), expected);
        QCOMPARE(parser.count(), -1);
    }

    // A replacement in place whose bytes just before the old resume point equal the old
    // ones is still a replacement: the start of the file differs.
    void replacementWithTheSameTail()
    {
        const QString path = newPath();
        QByteArray before;
        for (int i = 0; i < 50; ++i) {
            before += EngineFixture::eventLine(i);
        }
        QVERIFY(EngineFixture::writeFile(path, before));
        LogParser parser(path);
        QCOMPARE(parser.count(), 50);
        // Same length, same last line and same last kilobytes but one: all lines before
        // the last are broken now.
        QByteArray after = before;
        const int lastLine = after.lastIndexOf('\n', after.size() - 2) + 1;
        for (int i = 0; i < lastLine - 1024; ++i) {
            if (after[i] == '{') {
                after[i] = '[';
            }
        }
        for (int i = 50; i < 60; ++i) {
            after += EngineFixture::eventLine(i);
        }
        QVERIFY(rewrite(path, after));
        QCOMPARE(parser.count(), truth(path).size());
    }

    // A writer without O_APPEND goes on at its old offset after a copytruncate: a hole of
    // NULs, then its lines. The line right after the hole counts like any other.
    void holeAfterCopytruncate()
    {
        const QString path = newPath();
        QByteArray content;
        for (int i = 0; i < 2000; ++i) {
            content += EngineFixture::eventLine(i);
        }
        QVERIFY(EngineFixture::writeFile(path, content));
        LogParser parser(path);
        QCOMPARE(parser.count(), 2000);
        QVERIFY(QFile::resize(path, 0));
        QByteArray lines;
        for (int i = 0; i < 7; ++i) {
            lines += EngineFixture::eventLine(5000 + i);
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, lines.constData(), size_t(lines.size()), off_t(content.size())), ssize_t(lines.size()));
        ::close(fd);
        QVERIFY(parser.checkFormat());
        QCOMPARE(parser.count(), 7);
        AbstractLogParser::LoadResult page = parser.load(0, 7);
        QCOMPARE(int(page.events.size()), 7);
        QCOMPARE(page.events.front()->messageId(), QStringLiteral("id5000"));
        qDeleteAll(page.events);
    }

    // NULs after the last line (a hole whose lines are not written yet) are not a change
    // of the file: the refreshes after the first one rebuild nothing.
    void nulTailIsNoChange()
    {
        const QString path = newPath();
        QByteArray content;
        for (int i = 0; i < 100; ++i) {
            content += EngineFixture::eventLine(i);
        }
        QVERIFY(EngineFixture::writeFile(path, content + QByteArray(5000, '\0')));
        LogParser parser(path);
        QCOMPARE(parser.count(), 100);
        QSignalSpy progress(&parser, &AbstractLogParser::percentRead);
        QCOMPARE(parser.count(), 100);
        QCOMPARE(progress.count(), 0);
        QVERIFY(EngineFixture::appendFile(path, EngineFixture::eventLine(100)));
        QCOMPARE(parser.count(), 101);
        // A rebuild starts its progress at 0.
        for (const QList<QVariant> &emitted : progress) {
            QVERIFY(emitted.at(0).toInt() > 0);
        }
    }

    // Anything but a regular file is refused at once, without opening it for reading
    // (a FIFO with no writer would block, a device would be read without end).
    void notARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("directory") << QStringLiteral("dir");
        QTest::newRow("missing") << QStringLiteral("missing");
    }

    void notARegularFile()
    {
        QFETCH(QString, kind);
        const QString path = newPath();
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("dir")) {
            QVERIFY(QDir().mkdir(path));
        }
        QVERIFY(!LogFile::isRegularFile(path));
        QVERIFY(!LogFile(path).isOpen());
        LogParser parser(path);
        QVERIFY(!parser.checkFormat());
        QCOMPARE(parser.checkedCount(), -1);
        QCOMPARE(parser.count(), -1);
        QVERIFY(!parser.load(0, 10).ok);
        QVERIFY(parser.loadSingleString(0).empty());
        SummaryParser summary(path);
        QVERIFY(summary.countForSummary().empty());
    }

    // The format check passes over blank lines and NULs, but only so far: a file that
    // begins with more of them is taken for a log, and the scan reads what follows.
    void formatLookahead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("format");
        QTest::addColumn<int>("checked");
        const QByteArray event = EngineFixture::eventLine(1);
        const QByteArray many(int(AbstractLogParser::FormatLookahead) + 4096, '\n');
        QTest::newRow("blank lines, then an event") << QByteArray("\n\n\n") + event << true << 1;
        QTest::newRow("blank lines, then text") << QByteArray("\n\n") + "plain\n" + event << false << -1;
        QTest::newRow("NULs, then an event") << QByteArray(100000, '\0') + event << true << 1;
        QTest::newRow("more blank lines than looked at, then text") << many + "plain\n" + event << true << 1;
        QTest::newRow("more NULs than looked at, then an event") << QByteArray(many.size(), '\0') + event << true << 1;
        QTest::newRow("empty file") << QByteArray() << false << 0;
        QTest::newRow("only blank lines") << QByteArray("\n\n") << false << -1;
    }

    void formatLookahead()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, format);
        QFETCH(int, checked);
        const QString path = newPath();
        QVERIFY(EngineFixture::writeFile(path, content));
        LogParser parser(path);
        QCOMPARE(parser.checkFormat(), format);
        QCOMPARE(parser.checkedCount(), checked);
        // Remembered while the file stays the same; asked again once it is another file.
        QCOMPARE(parser.checkFormat(), format);
        if (format) {
            QVERIFY(rewrite(path, "plain text\n"));
            QVERIFY(!parser.checkFormat());
            QCOMPARE(parser.checkedCount(), -1);
        }
    }
};

KELV_ENGINE_TEST_MAIN(ScanRaceTest)

#include "scanracetest.moc"
