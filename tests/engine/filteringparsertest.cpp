/*
 * Checks FilteringLogParser against a reference built with the plain parser. That reference uses
 * LogParser on one worker, loads every event and keeps the raw line of each event FilterMatcher
 * accepts. Comparisons use the raw line bytes from loadSingleString, in index order, so the order
 * of the lines and their content are both checked. The tests cover several filter packs on a
 * seeded mixed journal at several worker counts, a filter swap through setFilter, growth of the
 * file across line boundaries, and matches on single events.
 */
#include "EngineTestSupport.h"

#include "Event.h"
#include "FilterMatcher.h"
#include "FilteringLogParser.h"
#include "LogParser.h"

#include <QTemporaryDir>

#include <memory>

using namespace EngineFixture;

namespace
{
// Only the message-ID condition is switched on.
FilterPack idPack(const QString &id)
{
    FilterPack pack;
    pack.checkId = true;
    pack.id = id;
    return pack;
}

// The raw lines a parser shows, in order.
QList<QByteArray> shownLines(AbstractLogParser &parser)
{
    QList<QByteArray> lines;
    // Indexes 0 to count-1 of whatever the parser currently shows.
    const int count = parser.count();
    for (int i = 0; i < count; ++i) {
        lines << QByteArray::fromStdString(parser.loadSingleString(i));
    }
    return lines;
}

// The reference: the plain index, every event tested on its own.
QList<QByteArray> expectedLines(const QString &path, const FilterPack &pack)
{
    LogParser plain(path);
    // One worker keeps the reference independent of the parallel build being tested.
    plain.setWorkerCount(1);
    const FilterMatcher matcher(pack);
    QList<QByteArray> lines;
    const int count = plain.count();
    AbstractLogParser::LoadResult page = plain.load(0, count);
    // Takes ownership of the page's events so they are deleted at the end.
    const std::vector<std::unique_ptr<Event>> owned(page.events.begin(), page.events.end());
    for (const std::unique_ptr<Event> &event : owned) {
        if (matcher.matches(*event)) {
            // Event numbers are 1-based, while loadSingleString takes a 0-based index.
            lines << QByteArray::fromStdString(plain.loadSingleString(event->number() - 1));
        }
    }
    return lines;
}
}

class FilteringParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("events"));
        // init runs before each test, so each test starts without a file until it writes one.
        QFile::remove(m_path);
    }

    void buildEqualsOneEventAtATime_data()
    {
        QTest::addColumn<FilterPack>("pack");
        QTest::newRow("no condition") << FilterPack();
        QTest::newRow("message id") << idPack(QStringLiteral("session_open"));
        QTest::newRow("nothing matches") << idPack(QStringLiteral("no such id"));
        FilterPack search;
        search.checkSearch = true;
        search.search = QStringLiteral("root");
        search.wholeWord = true;
        QTest::newRow("whole-word search") << search;
        FilterPack priorities;
        priorities.checkPriorities = true;
        priorities.priorities = {4, 7};
        QTest::newRow("priorities") << priorities;
        FilterPack parameter;
        parameter.parameterValues.insert(36, QVariant(true)); // result
        QTest::newRow("parameter value") << parameter;
    }

    // A full build on several workers gives the same ascending list as one worker and as
    // the plain index filtered event by event.
    void buildEqualsOneEventAtATime()
    {
        QFETCH(FilterPack, pack);
        QVERIFY(writeFile(m_path, mixedJournal(3000, 21)));
        const QList<QByteArray> expected = expectedLines(m_path, pack);
        // Seven workers do not divide the file evenly, which exercises uneven splits.
        for (unsigned workers : {1u, 2u, 4u, 7u}) {
            FilteringLogParser parser(m_path, pack);
            parser.setWorkerCount(workers);
            QCOMPARE(shownLines(parser), expected);
        }
        if (pack.checkId && pack.id == QLatin1String("no such id")) {
            FilteringLogParser parser(m_path, pack);
            QCOMPARE(parser.count(), 0);
            // An empty filtered list still loads successfully, with no events.
            const AbstractLogParser::LoadResult page = parser.load(0, 100);
            QVERIFY(page.ok);
            QVERIFY(page.events.empty());
        }
    }

    void setFilterRebuilds()
    {
        QVERIFY(writeFile(m_path, mixedJournal(2000, 4)));
        const FilterPack open = idPack(QStringLiteral("session_open"));
        const FilterPack failed = idPack(QStringLiteral("auth_failed"));
        FilteringLogParser parser(m_path, open);
        QCOMPARE(shownLines(parser), expectedLines(m_path, open));
        // After the swap, the shown lines must be those of the new pack, with nothing left from
        // the old one.
        parser.setFilter(failed);
        QCOMPARE(parser.filter().id, failed.id);
        QCOMPARE(shownLines(parser), expectedLines(m_path, failed));
    }

    // Growth tests only the new lines, and a line incomplete at one update is tested
    // once it is complete, exactly once.
    void growthAfterIncompleteLine()
    {
        const QDateTime when(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
        const QByteArray match = eventLine(QStringLiteral("hit"), when);
        const QByteArray other = eventLine(QStringLiteral("miss"), when);
        // The file holds a match, a miss and the first 40 bytes of a match. Only the complete
        // match counts.
        QVERIFY(writeFile(m_path, match + other + match.left(40)));
        FilteringLogParser parser(m_path, idPack(QStringLiteral("hit")));
        parser.setWorkerCount(2);
        QCOMPARE(parser.count(), 1);
        // Bytes 40 to 49 still leave the line unfinished, so the count stays 1.
        QVERIFY(appendFile(m_path, match.mid(40, 10)));
        QCOMPARE(parser.count(), 1);
        // The rest completes the partial match, making 2. The miss and a further full match then
        // make 3.
        QVERIFY(appendFile(m_path, match.mid(50) + other + match));
        QCOMPARE(parser.count(), 3);
        // A complete object still waiting for its newline is shown, then kept once.
        QVERIFY(appendFile(m_path, match.chopped(1)));
        // The object is complete but has no newline yet, and it already counts as the 4th.
        QCOMPARE(parser.count(), 4);
        QVERIFY(appendFile(m_path, "\n" + other));
        // Its newline arriving must not count it a second time, and the added miss is not a match.
        QCOMPARE(parser.count(), 4);
        QCOMPARE(shownLines(parser), expectedLines(m_path, idPack(QStringLiteral("hit"))));
    }

    void matchesUsesThePack()
    {
        const QDateTime when(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
        const std::unique_ptr<Event> hit = Event::fromJsonLine(eventLine(QStringLiteral("hit"), when));
        const std::unique_ptr<Event> miss = Event::fromJsonLine(eventLine(QStringLiteral("miss"), when));
        QVERIFY(hit && miss);
        // matches tests an event against the current pack whether or not the file exists.
        // setFilter replaces that pack.
        FilteringLogParser parser(m_path, idPack(QStringLiteral("hit")));
        QVERIFY(parser.matches(*hit));
        QVERIFY(!parser.matches(*miss));
        parser.setFilter(idPack(QStringLiteral("miss")));
        QVERIFY(!parser.matches(*hit));
        QVERIFY(parser.matches(*miss));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

KELV_ENGINE_TEST_MAIN(FilteringParserTest)

#include "filteringparsertest.moc"
