/*
 * Tests the journal index: counting events, counting unread lines, hiding and showing, paging,
 * single reads and exports, for LogParser and FilteringLogParser. Most tests write a journal built
 * from eventLine() lines, index it with a chosen number of workers, change the file in place or by
 * appending, and check that the next operation agrees. Other tests cover the shared index cache, a
 * worker failing in the middle of its range, split points, progress signals, reads from another
 * thread during scans, and stopping a long scan. initTestCase points the cache home at a private
 * directory before any parser exists. init() removes the shared log so each test starts without
 * one.
 */
#include "EngineTestSupport.h"

#include "Event.h"
#include "EventLineTest.h"
#include "FilteringLogParser.h"
#include "IndexCache.h"
#include "LineCopy.h"
#include "LineReader.h"
#include "LogParser.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineFixture;

namespace
{
// Concatenates eventLine(i) for i in [first, first + count); validLines(3, 4) gives the lines of
// events 3 to 6.
QByteArray validLines(int first, int count)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i) {
        out += eventLine(i);
    }
    return out;
}

// Only reads the events; whoever called load keeps ownership of the pointers.
QStringList idsOf(const std::vector<Event *> &events)
{
    QStringList ids;
    for (const Event *event : events) {
        ids << event->messageId();
    }
    return ids;
}

// The ids that eventLine gives its events; idRange(3, 2) is {"id3", "id4"}.
QStringList idRange(int first, int count)
{
    QStringList ids;
    for (int i = first; i < first + count; ++i) {
        ids << QStringLiteral("id%1").arg(i);
    }
    return ids;
}

// A plain index whose line test throws once, at the line of the given event: a worker
// that fails in the middle of its range (out of memory, say).
class FailingParser : public LogParser
{
public:
    using LogParser::LogParser;

    // Builds the quoted id as the needle, so failAt(42) searches for "\"id42\"" and cannot match
    // id420. Arming lets the next scan throw once.
    void failAt(int id)
    {
        m_needle = "\"id" + std::to_string(id) + "\"";
        m_armed = true;
    }

protected:
    // Indexes like a plain parser, through updateIndex and indexLines, but with a line test that
    // can throw.
    void scan(QIODevice &file) override
    {
        updateIndex(file, [this](qint64 from, qint64 to) {
            indexLines(from, to, [this](const char *data, qsizetype size) {
                // The needle is tested first, so the flag is only touched on the matching line;
                // exchange(false) lets exactly one worker throw even if several reach that line.
                if (std::string_view(data, size_t(size)).find(m_needle) != std::string_view::npos && m_armed.exchange(false)) {
                    throw std::runtime_error("injected failure");
                }
                // Keeps the same verdict as a plain index, so after the failure a rescan gives the
                // normal count.
                return EventLineTest::isEvent(data, size, true) ? LineFate::Indexed : LineFate::Unread;
            });
        });
    }

private:
    std::string m_needle;
    std::atomic<bool> m_armed{false};
};

// The entries the index cache holds for the file at path; -1 when it holds none.
int cachedEntries(const QString &path)
{
    // Opened read-only because loadLines takes a descriptor; a file that cannot be opened counts
    // as having no entries.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    IndexCache::LineIndex index;
    const bool loaded = IndexCache::shared().loadLines(fd, index);
    ::close(fd);
    // The number of line offsets stored, or -1 when loadLines finds no usable entry.
    return loaded ? int(index.offsets.size()) : -1;
}

// The lines of a journal that the record parser accepts, "\n" included, in file order.
QList<QByteArray> acceptedLines(const QByteArray &journal)
{
    // Each line keeps its '\n', so lines match loadSingleString byte for byte; a final line with
    // no newline is kept as it is.
    QList<QByteArray> accepted;
    int start = 0;
    while (start < journal.size()) {
        int end = journal.indexOf('\n', start);
        // end points past the newline, or to the end of the journal for an unterminated last line.
        end = end < 0 ? journal.size() : end + 1;
        const QByteArray line = journal.mid(start, end - start);
        if (Event::fromJsonLine(line)) {
            accepted << line;
        }
        start = end;
    }
    return accepted;
}
}

class LogParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The parsers' cache is made once per process, in the cache home of that moment.
        QVERIFY(m_cacheHome.isValid());
        // Set before any parser is created, so the shared cache never writes to the user's real
        // cache home.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
    }

    // m_dir lives for the whole test object; the log is removed so every test and data row starts
    // from no file.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("events"));
        QFile::remove(m_path);
    }

    void edgeCases_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("replace"); // the second content replaces the file instead of growing it
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("firstCount");
        QTest::addColumn<int>("finalCount");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QStringList>("pageIds");
        QTest::addColumn<bool>("format");
        // Lines that are not events, after the first and after the second count.
        QTest::addColumn<int>("firstUnread");
        QTest::addColumn<int>("finalUnread");

        // withRejected holds 10 events and three other lines. A blank line is not counted as
        // unread, so firstUnread is 2 ("not json" and "{}").
        const QByteArray ten = validLines(0, 10);
        const QByteArray line3 = eventLine(3);
        const QByteArray withRejected = validLines(0, 3) + "not json\n" + validLines(3, 4) + "{}\n\n" + validLines(7, 3);

        // An empty file counts 0 events and fails checkFormat.
        QTest::newRow("empty file") << QByteArray() << false << false << QByteArray() << 0 << 0 << 0 << 10 << QStringList() << false << 0 << 0;
        QTest::newRow("rejected lines among valid ones") << withRejected << false << false << QByteArray() << 10 << 10 << 0 << 10 << idRange(0, 10) << true << 2 << 2;
        // After hideCurrent, only events appended later are counted and listed.
        QTest::newRow("hideCurrent then growth") << ten << true << false << validLines(10, 2) << 10 << 2 << 0 << 10 << idRange(10, 2) << true << 0 << 0;
        QTest::newRow("shorter replacement is re-indexed") << ten << false << true << validLines(20, 3) << 10 << 3 << 0 << 10 << idRange(20, 3) << true << 0 << 0;
        // Everything in a replacement file came after the moment of hiding.
        QTest::newRow("hidden lines, then a shorter replacement") << ten << true << true << validLines(20, 3) << 10 << 3 << 0 << 10 << idRange(20, 3) << true << 0 << 0;
        QTest::newRow("hidden lines, then a longer replacement") << ten << true << true << validLines(30, 12) << 10 << 12 << 0 << 20 << idRange(30, 12) << true << 0 << 0;
        // The partial fourth line counts as 1 unread line until its remainder and event 4 arrive;
        // then all 5 events count and nothing is unread.
        QTest::newRow("incomplete last line completed later")
            << validLines(0, 3) + line3.left(25) << false << false << line3.mid(25) + eventLine(4) << 3 << 5 << 0 << 10 << idRange(0, 5) << true << 1 << 0;
        // A complete object that only lacks its newline is already counted as event 3.
        QTest::newRow("complete object awaiting its newline")
            << validLines(0, 3) + line3.left(line3.size() - 1) << false << false << "\n" + eventLine(4) << 4 << 5 << 0 << 10 << idRange(0, 5) << true << 0 << 0;
        // The tail counted as event 3 grows into " junk", so id3 drops out (count stays 4: ids 0,
        // 1, 2 and 4) and one unread line appears.
        QTest::newRow("unterminated tail that turns out longer")
            << validLines(0, 3) + line3.left(line3.size() - 1) << false << false << QByteArray(" junk\n") + eventLine(4) << 4 << 4 << 0 << 10
            << (idRange(0, 3) << QStringLiteral("id4")) << true << 0 << 1;
        // Paging clips to the list: from 3 over 5 events gives id3 and id4; from 7 gives nothing;
        // from -2 with size 4 covers only -2..1, so id0 and id1.
        QTest::newRow("page reaching beyond the end") << validLines(0, 5) << false << false << QByteArray() << 5 << 5 << 3 << 10 << idRange(3, 2) << true << 0 << 0;
        QTest::newRow("page starting beyond the end") << validLines(0, 5) << false << false << QByteArray() << 5 << 5 << 7 << 10 << QStringList() << true << 0 << 0;
        QTest::newRow("page starting before the list") << validLines(0, 5) << false << false << QByteArray() << 5 << 5 << -2 << 4 << idRange(0, 2) << true << 0 << 0;
        // A non-JSON first line makes checkFormat false even though the events after it are
        // indexed.
        QTest::newRow("plain text before valid lines")
            << "kernel: booting\n" + validLines(0, 2) << false << false << QByteArray() << 2 << 2 << 0 << 10 << idRange(0, 2) << false << 1 << 1;
        QTest::newRow("blank lines and an empty object before the first object")
            << "\n\n{}\n[]\n{\"a\":1}\n" + validLines(0, 1) << false << false << QByteArray() << 1 << 1 << 0 << 10 << idRange(0, 1) << true << 3 << 3;
        // The junk before hideCurrent stays hidden; only "more junk" after it counts as unread.
        QTest::newRow("hidden unread lines stay hidden")
            << ten + "junk\n" << true << false << "more junk\n" + validLines(10, 2) << 10 << 2 << 0 << 10 << idRange(10, 2) << true << 1 << 1;
    }

    // Each case runs with one worker and with several, which must agree.
    void edgeCases()
    {
        QFETCH(QByteArray, initial);
        QFETCH(bool, hide);
        QFETCH(bool, replace);
        QFETCH(QByteArray, second);
        QFETCH(int, firstCount);
        QFETCH(int, finalCount);
        QFETCH(int, position);
        QFETCH(int, pageSize);
        QFETCH(QStringList, pageIds);
        QFETCH(bool, format);
        QFETCH(int, firstUnread);
        QFETCH(int, finalUnread);

        // The file is written again for each worker count, so both passes start from the same
        // bytes.
        for (unsigned workers : {1u, 3u}) {
            QVERIFY(writeFile(m_path, initial));
            LogParser parser(m_path);
            parser.setWorkerCount(workers);
            QCOMPARE(parser.count(), firstCount);
            QCOMPARE(parser.unreadLines(), qint64(firstUnread));
            if (hide) {
                parser.hideCurrent();
                QCOMPARE(parser.count(), 0);
                QCOMPARE(parser.unreadLines(), qint64(0));
            }
            if (replace) {
                QVERIFY(writeFile(m_path, second));
            } else if (!second.isEmpty()) {
                QVERIFY(appendFile(m_path, second));
            }
            QCOMPARE(parser.count(), finalCount);
            QCOMPARE(parser.count(), finalCount); // an unchanged file stays as it is
            QCOMPARE(parser.unreadLines(), qint64(finalUnread));

            AbstractLogParser::LoadResult page = parser.load(position, pageSize);
            QVERIFY(page.ok);
            // Takes ownership of the raw pointers so they are deleted at the end of the loop body;
            // page.events still gives read access.
            const std::vector<std::unique_ptr<Event>> owned(page.events.begin(), page.events.end());
            QCOMPARE(idsOf(page.events), pageIds);
            for (size_t i = 0; i < page.events.size(); ++i) {
                // Event numbers are 1-based positions in the whole list; a negative start counts
                // from 0, so position -2 gives numbers 1 and 2.
                QCOMPARE(page.events[i]->number(), std::max(position, 0) + int(i) + 1);
            }
            QCOMPARE(parser.checkFormat(), format);
        }
    }

    void unreadLinesOfEveryKind_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<bool>("growth"); // the lines that are not events come in a growth step
        QTest::newRow("plain, full scan") << false << false;
        QTest::newRow("plain, growth") << false << true;
        QTest::newRow("filtered, full scan") << true << false;
        QTest::newRow("filtered, growth") << true << true;
    }

    // Defective JSON, a line over the length limit and a line without a valid date are
    // counted; an event that the filter passes over is not.
    void unreadLinesOfEveryKind()
    {
        QFETCH(bool, filtered);
        QFETCH(bool, growth);
        // The name_en value alone is MaxLineSize bytes, so this line is over the reader's limit.
        QByteArray overLong = "{\"MSG\":{\"pam\":{\"name_en\":\"";
        overLong += QByteArray(int(LineReader::MaxLineSize), 'x');
        overLong += "\"}},\"ISODATE\":\"2024-03-01T10:00:00Z\"}\n";
        // Three non-events: an object that is never closed, the over-long line, and a line with no
        // ISODATE.
        const QByteArray bad = "{\"MSG\":{\"pam\":{}}\n" + overLong + "{\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"message_id\":\"x\"}}}\n";
        const QByteArray first = validLines(0, 1);
        const QByteArray rest = bad + validLines(1, 1);
        QVERIFY(writeFile(m_path, growth ? first : first + rest));

        // Only id1 passes the filter, so id0 is passed over without being counted as unread.
        FilterPack pack;
        pack.id = QStringLiteral("id1");
        pack.checkId = true;
        std::unique_ptr<AbstractLogParser> parser;
        if (filtered) {
            parser = std::make_unique<FilteringLogParser>(m_path, pack);
        } else {
            parser = std::make_unique<LogParser>(m_path);
        }
        if (growth) {
            // Before the growth the filtered parser sees no event, since id0 does not pass, and
            // nothing is unread yet.
            QCOMPARE(parser->count(), filtered ? 0 : 1);
            QCOMPARE(parser->unreadLines(), qint64(0));
            QVERIFY(appendFile(m_path, rest));
        }
        QCOMPARE(parser->count(), filtered ? 1 : 2);
        // The three bad lines count the same whether the filter is on or off, and whether they
        // arrived in the first scan or later.
        QCOMPARE(parser->unreadLines(), qint64(3));
    }

    void overLongFirstLine_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("unread");
        // An over-long event leaves the decision to the next line; over-long text is no log.
        QTest::newRow("event") << QByteArray("{\"MSG\":{\"pam\":{\"name_en\":\"") << 1 << qint64(1);
        QTest::newRow("event after blanks") << QByteArray("  \t{\"x\":\"") << 1 << qint64(1);
        // Over-long text with no opening brace makes checkedCount return -1, and no line is
        // counted as unread.
        QTest::newRow("text") << QByteArray("not a journal ") << -1 << qint64(0);
    }

    void overLongFirstLine()
    {
        QFETCH(QByteArray, start);
        QFETCH(int, count);
        QFETCH(qint64, unread);
        // The first line is longer than MaxLineSize; one valid event follows.
        QByteArray journal = start + QByteArray(int(LineReader::MaxLineSize), 'x') + "\"}}}\n";
        journal += validLines(0, 1);
        QVERIFY(writeFile(m_path, journal));
        LogParser parser(m_path);
        QCOMPARE(parser.checkedCount(), count);
        QCOMPARE(parser.unreadLines(), unread);
    }

    void singleReads()
    {
        // The "noise" line is not an event, so index 2 is still eventLine(2).
        const QByteArray journal = "noise\n" + validLines(0, 4);
        QVERIFY(writeFile(m_path, journal));
        LogParser parser(m_path);
        QCOMPARE(parser.loadSingleString(2), eventLine(2).toStdString());
        const std::unique_ptr<Event> event = parser.loadSingle(3);
        QVERIFY(event);
        QCOMPARE(event->messageId(), QStringLiteral("id3"));
        // A single read carries no list number, unlike an event from load().
        QCOMPARE(event->number(), 0);
        // Before the list, one past its end, and far beyond it all give no event and an empty
        // string.
        for (int outside : {-1, 4, 1000}) {
            QVERIFY(!parser.loadSingle(outside));
            QVERIFY(parser.loadSingleString(outside).empty());
        }
        parser.hideCurrent();
        // Hidden events are out of reach of single reads too, until showAll brings back all 4.
        QVERIFY(parser.loadSingleString(0).empty());
        parser.showAll();
        QCOMPARE(parser.count(), 4);
    }

    // Lines blanked in place, the modification time given back as touch -r does: the
    // index built before names lines that are gone. It is built again, whether the size
    // stayed (the change time tells) or the file also grew (a page or an export finds the
    // blanks), and an export that has written nothing yet goes on with the new index.
    void staleIndexRebuilt_data()
    {
        QTest::addColumn<bool>("appended");
        QTest::addColumn<QString>("reading");
        for (const bool appended : {false, true}) {
            for (const QString reading : {QStringLiteral("page"), QStringLiteral("export"), QStringLiteral("single")}) {
                QTest::addRow("%s, %s", appended ? "grown too" : "same size", qPrintable(reading)) << appended << reading;
            }
        }
    }

    void staleIndexRebuilt()
    {
        QFETCH(bool, appended);
        QFETCH(QString, reading);
        const QByteArray journal = validLines(0, 200);
        QVERIFY(writeFile(m_path, journal));
        LogParser parser(m_path);
        QCOMPARE(parser.count(), 200);
        struct stat before {
        };
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &before), 0);

        const int from = journal.indexOf(eventLine(100));
        QByteArray blanked = journal.mid(from, journal.indexOf(eventLine(110)) - from);
        for (char &c : blanked) {
            // Newlines are kept, so the file keeps its length and each blanked line becomes spaces
            // only, which is not an event.
            c = c == '\n' ? c : ' ';
        }
        // An export should hold the original journal minus the ten blanked lines.
        QByteArray expected = journal.left(from) + journal.mid(from + blanked.size());
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(from));
            QCOMPARE(file.write(blanked), qint64(blanked.size()));
        }
        if (appended) {
            QVERIFY(appendFile(m_path, validLines(200, 5)));
            expected += validLines(200, 5);
        }
        // Gives back the old access and modification times; the kernel still updates the change
        // time, which is the only sign of a same-size rewrite.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_path).constData(), times, 0), 0);

        // 200 minus the ten blanked lines, plus 5 when the file grew.
        const int events = appended ? 195 : 190;
        if (reading == QLatin1String("single")) {
            // With ids 100 to 109 gone, index 105 now holds event 115.
            QCOMPARE(QByteArray::fromStdString(parser.loadSingleString(105)), eventLine(115));
        } else if (reading == QLatin1String("export")) {
            LineCopy copy;
            QByteArray written;
            // Asks for 1000 lines from 0, more than exist, so everything left is exported; the
            // callback returns true to go on after each batch.
            QVERIFY(parser.copyStrings(0, 1000, copy, [&written](const LineCopy &lines) {
                for (const std::string_view &run : lines.runs) {
                    written.append(run.data(), int(run.size()));
                }
                return true;
            }));
            QCOMPARE(written, expected);
        } else {
            const AbstractLogParser::LoadResult page = parser.load(95, 20);
            QVERIFY(page.ok);
            // Positions 95 to 114 now hold ids 95-99 and 110-124, so the last event is numbered
            // 115.
            QCOMPARE(idsOf(page.events), idRange(95, 5) + idRange(110, 15));
            QCOMPARE(page.events.back()->number(), 115);
            qDeleteAll(page.events);
        }
        QCOMPARE(parser.count(), events);
    }

    // An index taken whole from the cache still guards the file: rewritten in place with
    // other, longer content, the file is read again rather than taken to have grown.
    void cachedIndexNoticesARewrite()
    {
        QVERIFY(writeFile(m_path, validLines(0, 10)));
        // A parser used only once indexes the file, so the cache has an entry for it.
        QCOMPARE(LogParser(m_path).count(), 10);
        LogParser parser(m_path);
        QCOMPARE(parser.count(), 10);
        // Same path, new and longer content; a parser that took the file as grown would keep the
        // old ten lines.
        QVERIFY(writeFile(m_path, validLines(1000, 14)));
        QCOMPARE(parser.count(), 14);
        // Index 1 now holds the second line of the new content, eventLine(1001).
        QCOMPARE(QByteArray::fromStdString(parser.loadSingleString(1)), eventLine(1001));
    }

    // A worker that fails loses its range: the operation fails and says why, nothing of
    // that scan reaches the cache, and the next operation reads the whole log again.
    void lostRangeFailsTheScan_data()
    {
        QTest::addColumn<unsigned>("workers");
        QTest::addColumn<bool>("growth");
        QTest::addColumn<int>("failingLine"); // of 3000, or of the 300 appended
        QTest::newRow("one worker") << 1u << false << 1500;
        QTest::newRow("three workers, first range") << 3u << false << 100;
        QTest::newRow("three workers, middle range") << 3u << false << 1500;
        QTest::newRow("three workers, last range") << 3u << false << 2900;
        QTest::newRow("growth scan") << 3u << true << 150;
    }

    void lostRangeFailsTheScan()
    {
        QFETCH(unsigned, workers);
        QFETCH(bool, growth);
        QFETCH(int, failingLine);
        // Content of its own for each row: nothing of it is in the cache yet.
        static int run = 0;
        const int first = 100000 * ++run;
        QVERIFY(writeFile(m_path, validLines(first, 3000)));
        FailingParser parser(m_path);
        parser.setWorkerCount(workers);
        int total = 3000;
        if (growth) {
            // For the growth row, the full file is indexed cleanly first, so only the appended
            // range can fail.
            QCOMPARE(parser.count(), 3000);
            QVERIFY(appendFile(m_path, validLines(first + 3000, 300)));
            total += 300;
            // The failure moves into the 300 appended lines.
            failingLine += 3000;
        }
        // Remembered so that the failed scan can be shown to leave the cache untouched.
        const int cachedBefore = cachedEntries(m_path);
        parser.failAt(first + failingLine);
        // The failure is also logged as a warning; expecting it keeps the test from failing on it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("part of the log could not be read.*injected failure")));
        // A lost range makes count() return -1, not a partial count.
        QCOMPARE(parser.count(), -1);
        QVERIFY(parser.scanLost());
        QVERIFY(parser.failure().contains(m_path));
        QVERIFY(parser.failure().contains(QLatin1String("injected failure")));
        QCOMPARE(cachedEntries(m_path), cachedBefore);

        // The armed flag was spent by the throw, so this rescan reads the whole log and finds
        // every line.
        QCOMPARE(parser.count(), total);
        QVERIFY(!parser.scanLost());
        QCOMPARE(QByteArray::fromStdString(parser.loadSingleString(failingLine)), eventLine(first + failingLine));
        // After a full clean scan, the cache holds one entry per line; the check only runs when
        // the cache is enabled.
        if (!growth && IndexCache::shared().isEnabled()) {
            QCOMPARE(cachedEntries(m_path), total);
        }
    }

    void unreadableFile()
    {
        // A file that does not exist: every operation fails or returns nothing, and no progress
        // signal is emitted.
        LogParser parser(m_dir.filePath(QStringLiteral("missing")));
        QSignalSpy progress(&parser, &AbstractLogParser::percentRead);
        QCOMPARE(parser.count(), -1);
        const AbstractLogParser::LoadResult page = parser.load(0, 10);
        QVERIFY(!page.ok);
        QVERIFY(page.events.empty());
        QVERIFY(!parser.loadSingle(0));
        QVERIFY(parser.loadSingleString(0).empty());
        QVERIFY(parser.countForSummary().isEmpty());
        QVERIFY(!parser.checkFormat());
        QCOMPARE(progress.count(), 0);
    }

    // The line test must accept exactly what the record parser accepts, and the index
    // must hold exactly those lines whatever the number of workers.
    void lineTestAgreesWithRecordParser_data()
    {
        QTest::addColumn<QByteArray>("journal");
        // Every .log fixture under the test data directory, recursively; each row is named by its
        // path relative to that directory.
        QDirIterator fixtures(QStringLiteral(KELV_TEST_DATA), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (fixtures.hasNext()) {
            QFile file(fixtures.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::newRow(qPrintable(QDir(QStringLiteral(KELV_TEST_DATA)).relativeFilePath(file.fileName()))) << file.readAll();
        }
        QTest::newRow("generated") << mixedJournal(4000, 7);
    }

    void lineTestAgreesWithRecordParser()
    {
        QFETCH(QByteArray, journal);
        int start = 0;
        int lineNumber = 0;
        while (start < journal.size()) {
            int end = journal.indexOf('\n', start);
            end = end < 0 ? journal.size() : end + 1;
            const QByteArray line = journal.mid(start, end - start);
            ++lineNumber;
            // Fails on the first line where the quick line test and the full record parser
            // disagree.
            if (EventLineTest::isEvent(line) != bool(Event::fromJsonLine(line))) {
                QFAIL(qPrintable(QStringLiteral("line %1 judged differently: %2").arg(lineNumber).arg(QString::fromUtf8(line))));
            }
            start = end;
        }

        QVERIFY(writeFile(m_path, journal));
        const QList<QByteArray> accepted = acceptedLines(journal);
        // The index must list the same lines, in order, with 1, 2 or 5 workers.
        for (unsigned workers : {1u, 2u, 5u}) {
            LogParser parser(m_path);
            parser.setWorkerCount(workers);
            QCOMPARE(parser.count(), accepted.size());
            for (int i = 0; i < accepted.size(); ++i) {
                QCOMPARE(QByteArray::fromStdString(parser.loadSingleString(i)), accepted.at(i));
            }
        }
    }

    // A tool that takes the records as the scan reads them gets each indexed event once,
    // in file order within each range, over ranges that cover the log without a gap, also
    // when the index cache could have served the index.
    void recordsHandedOnce_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<unsigned>("workers");
        QTest::newRow("one worker") << false << 1u;
        QTest::newRow("three workers") << false << 3u;
        QTest::newRow("filtered, three workers") << true << 3u;
    }

    void recordsHandedOnce()
    {
        QFETCH(bool, filtered);
        QFETCH(unsigned, workers);
        const QByteArray journal = mixedJournal(4000, 7);
        QVERIFY(writeFile(m_path, journal));
        FilterPack pack;
        pack.checkId = true;
        // With this filter, the filtered rows only get events whose id is session_open.
        pack.id = QStringLiteral("session_open");
        const auto makeParser = [&]() -> std::unique_ptr<AbstractLogParser> {
            if (filtered) {
                return std::make_unique<FilteringLogParser>(m_path, pack);
            }
            return std::make_unique<LogParser>(m_path);
        };
        // Indexed once without taking the records, so that a cache entry exists.
        const std::unique_ptr<AbstractLogParser> first = makeParser();
        const int count = first->count();
        QVERIFY(count > 0);
        const AbstractLogParser::LoadResult page = first->load(0, count);
        QVERIFY(page.ok);
        QStringList expected;
        for (const Event *event : page.events) {
            // The id plus the date with milliseconds identifies each event for the comparison.
            expected << event->messageId() + event->dateTime().toString(Qt::ISODateWithMs);
            // load() hands over ownership of its events, so they are deleted here.
            delete event;
        }

        // The listener is called from worker threads, so each callback takes the mutex.
        struct Records : AbstractLogParser::IndexedLines {
            std::mutex mutex;
            std::map<qint64, QStringList> byRange;
            std::map<qint64, qint64> ranges;
            void indexed(qint64 from, const Event &event) override
            {
                std::lock_guard<std::mutex> lock(mutex);
                byRange[from] << event.messageId() + event.dateTime().toString(Qt::ISODateWithMs);
            }
            void rangeRead(qint64 from, qint64 to) override
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Each range may start only once; a repeated start means a range was read twice.
                QVERIFY(ranges.emplace(from, to).second);
            }
        } records;
        const std::unique_ptr<AbstractLogParser> second = makeParser();
        second->setWorkerCount(workers);
        second->setIndexedLines(&records);
        QCOMPARE(second->count(), count);
        // Detached once the count is done, so that no later operation calls into records.
        second->setIndexedLines(nullptr);

        qint64 covered = 0;
        QStringList handed;
        // std::map iterates by start offset; each range must begin where the previous one ended,
        // which proves there is no gap and no overlap.
        for (const auto &[from, to] : records.ranges) {
            QCOMPARE(from, covered);
            covered = to;
            handed += records.byRange[from];
        }
        // The ranges together reach at least to the end of the file.
        QVERIFY(covered >= journal.size());
        QCOMPARE(handed, expected);
    }

    void splitPoints_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<unsigned>("workers");
        QTest::newRow("four lines, four workers") << validLines(0, 4) << 4u;
        QTest::newRow("more workers than lines") << validLines(0, 3) << 8u;
        // A 5000-byte line means evenly spaced cuts must be moved forward to the next line start.
        QTest::newRow("one long line among short ones") << "x\n" + QByteArray(5000, 'y') + "\nz\n" + validLines(0, 2) << 4u;
        QTest::newRow("no final newline") << validLines(0, 5).chopped(1) << 3u;
    }

    void splitPoints()
    {
        QFETCH(QByteArray, journal);
        QFETCH(unsigned, workers);
        QVERIFY(writeFile(m_path, journal));
        LogParser parser(m_path);
        parser.count(); // measures the file

        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The read position is moved away from 0 to check that splitPoints restores it.
        QVERIFY(file.seek(7));
        const std::set<qint64> points = parser.splitPoints(file, workers);
        QCOMPARE(file.pos(), qint64(7));
        QVERIFY(!points.empty());
        QCOMPARE(*points.begin(), qint64(0));
        // At most one point per worker, starting at 0; every point lies inside the file and just
        // after a newline.
        QVERIFY(points.size() <= workers);
        for (qint64 point : points) {
            QVERIFY(point < journal.size());
            QVERIFY(point == 0 || journal.at(int(point) - 1) == '\n');
        }
    }

    void percentOf()
    {
        LogParser parser(m_path);
        QCOMPARE(parser.percentOf(500), 0); // never indexed: no division by zero
        QVERIFY(writeFile(m_path, validLines(0, 10)));
        QCOMPARE(parser.count(), 10);
        const qint64 size = QFileInfo(m_path).size();
        // Percent is offset over the measured size: half the size gives 50.
        QCOMPARE(parser.percentOf(size / 2), 50);
        QCOMPARE(parser.percentOf(size), 100);
        // Offsets past the end give 100, and negative ones give 0.
        QCOMPARE(parser.percentOf(size * 3), 100);
        QCOMPARE(parser.percentOf(-5), 0);
    }

    void progressGrowsFromZero()
    {
        QVERIFY(writeFile(m_path, mixedJournal(6000, 3)));
        for (unsigned workers : {1u, 2u}) {
            LogParser parser(m_path);
            parser.setWorkerCount(workers);
            QSignalSpy progress(&parser, &AbstractLogParser::percentRead);
            QVERIFY(parser.count() > 0);
            // The first signal is 0; values then rise strictly and never pass 100, so there are at
            // most 101 signals.
            QVERIFY(progress.count() >= 2);
            QVERIFY(progress.count() <= 101);
            QCOMPARE(progress.first().first().toInt(), 0);
            for (int i = 1; i < progress.count(); ++i) {
                QVERIFY(progress.at(i).first().toInt() > progress.at(i - 1).first().toInt());
                QVERIFY(progress.at(i).first().toInt() <= 100);
            }
            progress.clear();
            QVERIFY(parser.count() > 0);
            QCOMPARE(progress.count(), 0); // nothing changed, nothing scanned
        }
    }

    // Single reads from another thread while the file grows and is rescanned: every read
    // sees a consistent index and the final count holds every line exactly once.
    void singleReadsDuringScans()
    {
        const QByteArray base = mixedJournal(20000, 11);
        QVERIFY(writeFile(m_path, base));
        LogParser parser(m_path);
        parser.setWorkerCount(2);
        const QByteArray first = acceptedLines(base).first();

        std::atomic<bool> done{false};
        std::thread scanner([&] {
            for (int round = 0; round < 30; ++round) {
                parser.count();
                QVERIFY(appendFile(m_path, validLines(round * 10, 10)));
            }
            done = true;
        });
        int reads = 0;
        while (!done) {
            QCOMPARE(QByteArray::fromStdString(parser.loadSingleString(0)), first);
            const AbstractLogParser::LoadResult page = parser.load(0, 3);
            const std::vector<std::unique_ptr<Event>> owned(page.events.begin(), page.events.end());
            QCOMPARE(page.events.size(), size_t(3));
            ++reads;
        }
        scanner.join();
        QVERIFY(reads > 0);
        // Every appended event counted exactly once: the base events plus 300.
        QCOMPARE(parser.count(), acceptedLines(base).size() + 300);
    }

    void stopEndsALongScanPromptly()
    {
        QByteArray chunk = mixedJournal(5000, 5);
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sixty copies of the same journal make a scan long enough to be stopped in the
            // middle.
            for (int i = 0; i < 60; ++i) {
                QCOMPARE(file.write(chunk), qint64(chunk.size()));
            }
        }
        LogParser parser(m_path);
        parser.setWorkerCount(2);
        std::atomic<int> result{-2};
        QElapsedTimer sinceStop;
        std::thread scanner([&] {
            result = parser.count();
        });
        // Gives the scan time to start before it is stopped.
        QTest::qWait(30);
        // The first stop returns false; a second call returns true because a stop is already in
        // progress.
        QVERIFY(!parser.stop());
        sinceStop.start();
        scanner.join();
        QVERIFY2(sinceStop.elapsed() < 5000, "the scan did not stop");
        // A stopped scan still returns a count that is not negative.
        QVERIFY(result >= 0);
        QVERIFY(parser.stop()); // already stopping
        // Later requests end at once.
        QElapsedTimer again;
        again.start();
        // After stop(), a new request returns without scanning the file again.
        parser.count();
        QVERIFY(again.elapsed() < 5000);
    }

private:
    // Shared by every test; init() deletes m_path before each one.
    QTemporaryDir m_dir;
    // Private cache home, set in initTestCase before any parser creates the cache.
    QTemporaryDir m_cacheHome;
    QString m_path;
};

KELV_ENGINE_TEST_MAIN(LogParserTest)

#include "logparsertest.moc"
