/*
 * Tests SummaryParser::countForSummary, which maps a priority and a source to counts of events in
 * the last hour, day and week. Lines are built with timestamps relative to the current time, so a
 * window's edges are met without a fixed clock. The table-driven test checks which windows take a
 * single line, and which lines are not counted at all. Other tests compare results from several
 * worker counts with one worker, and recount as the file grows, including lines that are only
 * complete later.
 */
#include "EngineTestSupport.h"

#include "SummaryParser.h"

#include <QTemporaryDir>

#include <random>

using namespace EngineFixture;

namespace
{
// A negative secondsAgo puts the event in the future; with −3600 it lies one hour ahead. The
// offset changes only how the same instant is written.
QByteArray summaryLine(qint64 secondsAgo, const char *priority, const char *source, int offsetHours = 0)
{
    const QDateTime when = QDateTime::currentDateTime().addSecs(-secondsAgo).toOffsetFromUtc(offsetHours * 3600);
    return eventLine(QStringLiteral("x"), when, priority, source);
}

// Events spread over the last nine days with some lines of every uncounted kind.
QByteArray recentJournal(int lines, unsigned seed)
{
    static const char *const priorities[] = {"emerg", "crit", "err", "warning", "notice", "info", "debug", "Debug"};
    static const char *const sources[] = {"pam", "sudo", "sshd", "udev"};
    std::mt19937 rng(seed);
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        // Ages run from −600 to just under nine days, so some events lie up to ten minutes ahead
        // and some fall outside the week.
        const qint64 ago = qint64(rng() % (9 * 86400)) - 600; // a few in the future
        // Two cases in ten give lines the windows table shows are not counted: text that is not
        // JSON, and a body time with no ISODATE.
        switch (rng() % 10) {
        case 0:
            out += "not json\n";
            break;
        case 1:
            out += "{\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"time\":\"2024-03-01T10:00:00Z\"}}}\n";
            break;
        default:
            // Offsets from −2 to +2 hours, and "Debug" is among the priorities, which the table
            // shows is ignored.
            out += summaryLine(ago, priorities[rng() % 8], sources[rng() % 4], int(rng() % 5) - 2);
        }
    }
    return out;
}

// Every counted row in the windows table has week = 1, so summing lastWeek gives the number of
// counted events.
int total(const MapForCounts &counts)
{
    int sum = 0;
    for (const auto &bySource : counts) {
        for (const SummaryCounts &c : bySource) {
            sum += c.lastWeek;
        }
    }
    return sum;
}
}

class SummaryParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("events"));
        // The directory outlives each test, so the file is removed first; otherwise a test would
        // start from the previous test's content.
        QFile::remove(m_path);
    }

    void windows_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("priority"); // 0: no entry at all
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("week");

        const QString pam = QStringLiteral("pam");
        QTest::newRow("30 minutes") << summaryLine(30 * 60, "err", "pam") << 4 << pam << 1 << 1 << 1;
        QTest::newRow("30 minutes, another offset") << summaryLine(30 * 60, "err", "pam", 5) << 4 << pam << 1 << 1 << 1;
        // 61 minutes falls outside the hour but inside the day, whatever the −3 hour offset.
        QTest::newRow("61 minutes") << summaryLine(61 * 60, "emerg", "pam", -3) << 1 << pam << 0 << 1 << 1;
        QTest::newRow("3 days") << summaryLine(3 * 86400, "warning", "pam") << 5 << pam << 0 << 0 << 1;
        // Outside the week, nothing is counted, and no priority entry is made.
        QTest::newRow("8 days") << summaryLine(8 * 86400, "info", "pam") << 0 << QString() << 0 << 0 << 0;
        QTest::newRow("future") << summaryLine(-3600, "info", "pam") << 0 << QString() << 0 << 0 << 0;
        QTest::newRow("capitalised priority") << summaryLine(60, "Debug", "pam") << 0 << QString() << 0 << 0 << 0;
        // "debug" in lower case is counted as priority 8, while "Debug" above is not. A source not
        // in the known list is filed under unrecognizedSource().
        QTest::newRow("unlisted source") << summaryLine(60, "debug", "udev") << 8 << SummaryParser::unrecognizedSource() << 1 << 1 << 1;
        QTest::newRow("no ISODATE, body time") << QByteArray("{\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"time\":\"")
                + QDateTime::currentDateTime().addSecs(-60).toString(Qt::ISODate).toUtf8() + "\"}}}\n"
                                               << 0 << QString() << 0 << 0 << 0;
        QTest::newRow("MSG with two members") << QByteArray("{\"PRIORITY\":\"info\",\"ISODATE\":\"")
                + QDateTime::currentDateTime().addSecs(-60).toString(Qt::ISODate).toUtf8() + "\",\"MSG\":{\"a\":{},\"b\":{}}}\n"
                                              << 0 << QString() << 0 << 0 << 0;
    }

    void windows()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, priority);
        QFETCH(QString, source);
        QFETCH(int, hour);
        QFETCH(int, day);
        QFETCH(int, week);
        QVERIFY(writeFile(m_path, line));
        SummaryParser parser(m_path);
        const MapForCounts counts = parser.countForSummary();
        // Priority 0 in the table means the map must be empty.
        if (priority == 0) {
            QVERIFY(counts.isEmpty());
            return;
        }
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.value(Event::Priority(priority)).size(), 1);
        const SummaryCounts c = counts.value(Event::Priority(priority)).value(source);
        QCOMPARE(c.lastHour, hour);
        QCOMPARE(c.lastDay, day);
        QCOMPARE(c.lastWeek, week);
    }

    void workersAgree()
    {
        QVERIFY(writeFile(m_path, recentJournal(4000, 9)));
        SummaryParser single(m_path);
        single.setWorkerCount(1);
        const MapForCounts expected = single.countForSummary();
        // Requires enough counted events that agreement between worker counts is a real
        // comparison, not two empty maps.
        QVERIFY(total(expected) > 1000);
        for (unsigned workers : {2u, 3u, 8u}) {
            SummaryParser parser(m_path);
            parser.setWorkerCount(workers);
            QCOMPARE(parser.countForSummary(), expected);
        }
    }

    void growthAfterIncompleteLine()
    {
        const QByteArray line = summaryLine(60, "info", "pam");
        // Two whole lines plus the first 30 bytes of a third: only the two whole lines count.
        QVERIFY(writeFile(m_path, line + line + line.left(30)));
        SummaryParser parser(m_path);
        QCOMPARE(total(parser.countForSummary()), 2);
        // The remainder completes the split line and a fourth follows, giving 4.
        QVERIFY(appendFile(m_path, line.mid(30) + line));
        QCOMPARE(total(parser.countForSummary()), 4);
        // Complete but unterminated: counted, taken back when its newline comes, counted again.
        QVERIFY(appendFile(m_path, summaryLine(60, "crit", "sudo").chopped(1)));
        QCOMPARE(total(parser.countForSummary()), 5);
        QVERIFY(appendFile(m_path, "\n"));
        const MapForCounts counts = parser.countForSummary();
        // Still 5 after the newline, so the unterminated line was taken back before it was counted
        // again, not counted twice.
        QCOMPARE(total(counts), 5);
        QCOMPARE(counts.value(Event::Critical).value(QStringLiteral("sudo")).lastHour, 1);
        // ... and when it turns out not to be complete after all, it is taken back.
        QVERIFY(appendFile(m_path, summaryLine(60, "alert", "sshd").chopped(1)));
        QCOMPARE(total(parser.countForSummary()), 6);
        QVERIFY(appendFile(m_path, " trailing junk\n"));
        const MapForCounts after = parser.countForSummary();
        // The junk makes the alert line invalid, so the total drops back from 6 to 5, and the
        // Alert key disappears entirely.
        QCOMPARE(total(after), 5);
        QVERIFY(!after.contains(Event::Alert));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

KELV_ENGINE_TEST_MAIN(SummaryParserTest)

#include "summaryparsertest.moc"
