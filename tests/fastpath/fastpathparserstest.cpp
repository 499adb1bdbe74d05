// End to end: the parsers give the same index, matches and counts with the fast path as
// with the reference path alone, on a generated journal with every kind of line mixed in.

#include "AbstractLogParser.h"
#include "AuxParRegistry.h"
#include "Event.h"
#include "EventDecoder.h"
#include "FastLine.h"
#include "FilteringLogParser.h"
#include "JournalGenerator.h"
#include "LogParser.h"
#include "FastPathTestMain.h"
#include "SummaryParser.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// What a full page read shows of every event: enough to tell any two index entries apart.
QStringList listing(AbstractLogParser &parser)
{
    QStringList rows;
    const int count = parser.count();
    // count() comes first so that a single load from 0 to count reads the whole index as one page;
    // each event is deleted once formatted, so the page's events do not outlive this call.
    AbstractLogParser::LoadResult page = parser.load(0, count);
    for (Event *event : page.events) {
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(event->number())
                    .arg(event->dateTime().toString(Qt::ISODateWithMs), event->messageId(), event->source());
        delete event;
    }
    return rows;
}

// Flattens the nested counts into sorted rows such as "3 pam 2 5 9" (outer key as int, inner key,
// then lastHour, lastDay and lastWeek), so two maps compare equal whatever order they iterate in.
QStringList summaryRows(const MapForCounts &counts)
{
    QStringList rows;
    for (auto p = counts.cbegin(); p != counts.cend(); ++p) {
        for (auto s = p->cbegin(); s != p->cend(); ++s) {
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(int(p.key()))
                        .arg(s.key())
                        .arg(s->lastHour)
                        .arg(s->lastDay)
                        .arg(s->lastWeek);
        }
    }
    rows.sort();
    return rows;
}
}

// Each test builds its fast parser before switching EventDecoder to reference-only and then builds
// the second parser from the same file, so the order of these steps is what makes the two results
// differ in decoding path only.
class FastPathParsersTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Journal written once in initTestCase and read by index, summary and every filter row.
    QString m_path;

private Q_SLOTS:
    void initTestCase()
    {
        // These tests watch scans at work: no file's index may come from the cache.
        qputenv("KELV_INDEX_CACHE", "0");
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("journal.log"));
        JournalGenerator generator(4242);
        // Around now, so that the summary's hour, day and week windows all get lines.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Lines run from nine days before now to an hour after, so they fall on both sides of the
        // week window as well as inside the day and hour windows.
        generator.setTimeRange(now - 9 * 86400, now + 3600);
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(generator.journal(12000));
        // Unknown members whose text the record re-forms: numbers as the Qt parser reads
        // them, objects compact with sorted keys. A keyword only that text holds is not in
        // the line as written.
        const QByteArray date = "{\"ISODATE\":\"" + QDateTime::currentDateTime().addSecs(-60).toString(Qt::ISODate).toUtf8() + "\",\"PRIORITY\":\"info\",";
        file.write(date + "\"MSG\":{\"pam\":{\"message_id\":\"reshaped\",\"n\":1e3}}}\n");
        file.write(date + "\"MSG\":{\"pam\":{\"message_id\":\"reshaped\",\"f\":54003.0,\"g\":2}}}\n");
        file.write(date + "\"MSG\":{\"pam\":{\"message_id\":\"reshaped\",\"o\":{\"b\": 1, \"a\": 2}}}}\n");
    }

    // Runs after every test function and every filter data row; without it the next "fast" parser
    // would also decode reference-only and each comparison would be between two identical paths.
    void cleanup() { EventDecoder::setReferenceOnly(false); }

    void index()
    {
        LogParser fast(m_path);
        const QStringList fastRows = listing(fast);
        EventDecoder::setReferenceOnly(true);
        LogParser reference(m_path);
        const QStringList referenceRows = listing(reference);
        // Guards against a vacuous pass where both listings are empty or nearly so.
        QVERIFY2(referenceRows.size() > 6000, qPrintable(QString::number(referenceRows.size())));
        QCOMPARE(fastRows, referenceRows);
    }

    void summary()
    {
        SummaryParser fast(m_path);
        const QStringList fastRows = summaryRows(fast.countForSummary());
        EventDecoder::setReferenceOnly(true);
        SummaryParser reference(m_path);
        const QStringList referenceRows = summaryRows(reference.countForSummary());
        // As in index, a near-empty summary would make the comparison prove nothing.
        QVERIFY(referenceRows.size() > 5);
        QCOMPARE(fastRows, referenceRows);
    }

    // A journal big enough for several ranges per worker (ranges are taken by whichever
    // worker is free): the index and the counts are those of its parts added up, and the
    // progress of all workers together runs from 0 to 100.
    void manyRangesPerWorker()
    {
        // Plain events with an odd line now and then: the fast path reads them, so the test
        // stays quick under sanitizers. Days away from every window boundary.
        JournalGenerator generator(77);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        static const char *const priorities[] = {"err", "info", "notice", "debug", "Debug"};
        static const char *const sources[] = {"pam", "auditd", "netmgr"};
        QByteArray part;
        // Of the 3000 slots, those with i % 50 == 7 (7, 57, ..., 2957) hold an odd line, so 60 are
        // odd and 2940 are plain events.
        for (int i = 0; i < 3000; ++i) {
            if (i % 50 == 7) {
                part += generator.oddLine();
                // A newline is added when the odd line lacks one, so the next event starts on its
                // own line.
                if (!part.endsWith('\n')) {
                    part += '\n';
                }
                continue;
            }
            // Times step 97 s from six days ago: the last slot, i = 2999, is 518400 - 290903 =
            // 227497 s (about 2.6 days) before now, so every event sits in the week window and
            // none near the day or hour edges, whatever the "+03:00" label shifts.
            const QDateTime when = QDateTime::fromSecsSinceEpoch(now - 6 * 86400 + i * 97, Qt::UTC);
            part += "{\"ISODATE\":\"" + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                + "+03:00\",\"PRIORITY\":\"" + priorities[i % 5] + "\",\"MSG\":{\"" + sources[i % 3]
                + "\":{\"message_id\":\"id" + QByteArray::number(i % 17)
                + "\",\"name_ru\":\"Сеанс открыт\",\"auid\":1000,\"result\":\"success\"}}}\n";
        }
        // Three ranges or more whatever the number of workers.
        QByteArray whole;
        // The whole file is the part repeated copies times until it reaches 25 MiB, so every
        // expected count is the part's count times copies.
        int copies = 0;
        while (whole.size() < 25 * 1024 * 1024) {
            whole += part;
            ++copies;
        }
        const QString partPath = m_dir.filePath(QStringLiteral("part.log"));
        const QString wholePath = m_dir.filePath(QStringLiteral("whole.log"));
        for (const auto &[path, bytes] : {std::pair{partPath, part}, std::pair{wholePath, whole}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Checking the byte count makes sure a short write cannot pass as a smaller journal.
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }
        LogParser partIndex(partPath);
        const int partCount = partIndex.count();
        // Shows the odd lines did not swallow the plain events around them.
        QVERIFY(partCount > 1000);
        SummaryParser partSummary(partPath);
        const MapForCounts partCounts = partSummary.countForSummary();
        QVERIFY(!partCounts.isEmpty());

        for (unsigned workers : {1u, 2u}) {
            LogParser index(wholePath);
            index.setWorkerCount(workers);
            // The spy has to exist before count() so that the percentRead signals checked below
            // are recorded.
            QSignalSpy progress(&index, &AbstractLogParser::percentRead);
            QCOMPARE(index.count(), partCount * copies);
            // More than ten reports, starting at 0, ending at 100 and strictly rising: with two
            // workers the combined progress must still never repeat or step back.
            QVERIFY(progress.count() > 10);
            QCOMPARE(progress.first().first().toInt(), 0);
            QCOMPARE(progress.last().first().toInt(), 100);
            for (int i = 1; i < progress.count(); ++i) {
                QVERIFY(progress.at(i).first().toInt() > progress.at(i - 1).first().toInt());
            }
            // Positions all over the file, the last one included, hold the part's events in turn.
            for (int position = 0; position < partCount * copies; position += 15991) {
                for (const int at : {position, partCount * copies - 1 - position}) {
                    const std::unique_ptr<Event> event = index.loadSingle(at);
                    // Since the whole is the part repeated, position at maps to at % partCount in
                    // the part.
                    const std::unique_ptr<Event> expected = partIndex.loadSingle(at % partCount);
                    QVERIFY(event && expected);
                    QCOMPARE(event->dateTime(), expected->dateTime());
                    QCOMPARE(event->messageId(), expected->messageId());
                    QCOMPARE(event->source(), expected->source());
                }
            }

            SummaryParser summary(wholePath);
            summary.setWorkerCount(workers);
            // Every copy has the same timestamps, so each window's count scales by copies exactly.
            MapForCounts expected = partCounts;
            for (auto p = expected.begin(); p != expected.end(); ++p) {
                for (auto c = p->begin(); c != p->end(); ++c) {
                    c->lastHour *= copies;
                    c->lastDay *= copies;
                    c->lastWeek *= copies;
                }
            }
            QCOMPARE(summaryRows(summary.countForSummary()), summaryRows(expected));
        }
    }

    void filter_data()
    {
        QTest::addColumn<FilterPack>("pack");
        const QDateTime now = QDateTime::currentDateTime();
        // Starts from a default FilterPack and lets the row's lambda set only the fields it tests.
        auto pack = [](auto change) {
            FilterPack p;
            change(p);
            return p;
        };
        // Search rows set only the search fields, leaving every other check off.
        auto search = [](const QString &keyword, bool caseSensitive, bool wholeWord) {
            FilterPack p;
            p.checkSearch = true;
            p.search = keyword;
            p.caseSensitive = caseSensitive;
            p.wholeWord = wholeWord;
            return p;
        };
        // Baseline row: with no check set, the filtered listing must still match between paths.
        QTest::newRow("nothing checked") << FilterPack();
        QTest::newRow("message id") << pack([](FilterPack &p) {
            p.checkId = true;
            p.id = QStringLiteral("session_open");
        });
        QTest::newRow("priorities") << pack([](FilterPack &p) {
            p.checkPriorities = true;
            p.priorities = {6, 7, 0};
        });
        // Priorities checked with an empty list, an edge case the two paths must treat alike.
        QTest::newRow("no priorities") << pack([](FilterPack &p) { p.checkPriorities = true; });
        QTest::newRow("time range") << pack([now](FilterPack &p) {
            p.checkFrom = p.checkTo = true;
            p.from = now.addDays(-5);
            p.to = now.addDays(-1);
        });
        QTest::newRow("event types") << pack([](FilterPack &p) {
            p.checkEventTypes = p.checkTypeExcludes = true;
            // The empty string in the list of event types is kept as a second entry on purpose,
            // next to an exclusion text.
            p.eventTypes = QStringList{QStringLiteral("Sessions"), QStringLiteral("")};
            p.typeExcludes = QStringLiteral("SESS");
        });
        QTest::newRow("names") << pack([](FilterPack &p) {
            p.checkNameContains = p.checkNameExcludes = true;
            p.nameContains = QStringLiteral("SESSION");
            p.nameExcludes = QStringLiteral("closed");
        });
        QTest::newRow("parameter") << pack([](FilterPack &p) {
            p.checkId = true;
            p.id = QStringLiteral("usb_attach");
            // Adds a parameter condition keyed by AuxParId::Auid on top of the message id.
            p.parameterValues.insert(AuxParId::Auid, QVariant(QStringLiteral("1000")));
        });
        QTest::newRow("search root") << search(QStringLiteral("root"), false, false);
        QTest::newRow("search root, whole word") << search(QStringLiteral("root"), false, true);
        QTest::newRow("search ROOT, case") << search(QStringLiteral("ROOT"), true, false);
        QTest::newRow("search Cyrillic") << search(QStringLiteral("сеанс"), false, false);
        QTest::newRow("search a source name") << search(QStringLiteral("authentication"), false, false);
        QTest::newRow("search a label text") << search(QStringLiteral("medium"), false, false);
        QTest::newRow("search a label part") << search(QStringLiteral("HIGH"), false, true);
        QTest::newRow("search a yes/no word") << search(QStringLiteral("success"), false, true);
        QTest::newRow("search a priority word") << search(QStringLiteral("informational"), false, false);
        // Single-letter and digit searches hit many fields at once, including text of dates.
        QTest::newRow("search a letter of dates") << search(QStringLiteral("t"), false, false);
        QTest::newRow("search with digits") << search(QStringLiteral("2026"), false, false);
        QTest::newRow("search absent word") << search(QStringLiteral("zebra"), false, false);
        QTest::newRow("search a number as re-formed") << search(QStringLiteral("1000"), false, false);
        // This search spans the end of a re-formed number and the character after it, so it only
        // matches if both paths search the same re-formed text.
        QTest::newRow("search across a re-formed number") << search(QStringLiteral("54003;"), false, false);
        QTest::newRow("search a re-formed object") << search(QStringLiteral("1}"), false, false);
    }

    void filter()
    {
        // Each data row runs this body once, with cleanup resetting the decoder between rows.
        QFETCH(FilterPack, pack);
        FilteringLogParser fast(m_path, pack);
        const QStringList fastRows = listing(fast);
        EventDecoder::setReferenceOnly(true);
        FilteringLogParser reference(m_path, pack);
        const QStringList referenceRows = listing(reference);
        QCOMPARE(fastRows, referenceRows);
    }
};

KELV_FAST_PATH_TEST_MAIN(FastPathParsersTest)

#include "fastpathparserstest.moc"
