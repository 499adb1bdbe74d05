#include "LogTabTestSupport.h"

#include "EventGenerator.h"
#include "FilterPack.h"
#include "FilteringLogParser.h"
#include "LineCopy.h"
#include "TimelineWidget.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <thread>
#include <time.h>

namespace
{
const QDateTime Base(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);

QByteArray dated(const QString &id, const QDateTime &when, const char *priority)
{
    return "{\"ISODATE\":\"" + when.toString(Qt::ISODate).toUtf8() + "\",\"HOST\":\"ws1\",\"PRIORITY\":\"" + priority + "\",\"MSG\":{\"pam\":{\"message_id\":\""
        + id.toUtf8() + "\"}}}\n";
}

// Hour 10: events a0..a11, one every 4 minutes but a5 the latest (10:50) and a11 at 10:44,
// so that the newest of the hour is not the last in the file. Hour 12: b0..b5. A line that
// is not an event between them, and z0 three weeks later: 19 events over a span that any
// strip between 600 and 1000 pixels wide shows in buckets of six hours.
QByteArray journal()
{
    QByteArray data;
    for (int i = 0; i < 12; ++i) {
        const int minute = i == 5 ? 50 : i * 4;
        data += dated(QStringLiteral("a%1").arg(i), Base.addSecs(minute * 60), i % 3 ? "info" : "err");
    }
    data += "not an event\n";
    for (int i = 0; i < 6; ++i) {
        data += dated(QStringLiteral("b%1").arg(i), Base.addSecs(2 * 3600 + i * 300), "crit");
    }
    data += dated(QStringLiteral("z0"), Base.addDays(21), "debug");
    return data;
}

bool writeFile(const QString &path, const QByteArray &data, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(data) == data.size();
}

TimelineWidget *stripOf(QWidget &tab)
{
    return tab.findChild<TimelineWidget *>(QStringLiteral("timeline"));
}
}

class LogTimelineTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        useLogTabTestEnvironment();
        qputenv("TZ", "UTC");
        tzset();
    }

private:
    QString logPath() const
    {
        return m_dir->filePath(QStringLiteral("events"));
    }

    // A shown tab on the journal, its first page loaded.
    std::unique_ptr<LogWidget> loadedTab(const FilterPack *filter = nullptr)
    {
        auto tab = filter ? std::make_unique<LogWidget>(logPath(), *filter, QList<QAction *>()) : std::make_unique<LogWidget>(logPath(), QList<QAction *>());
        tab->resize(800, 500);
        tab->show();
        if (!QTest::qWaitForWindowExposed(tab.get()))
            return nullptr;
        tab->refresh();
        TabView view(*tab);
        if (!QTest::qWaitFor([&] { return view.rows() > 0; }))
            return nullptr;
        return tab;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = freshLogTabDir();
        QVERIFY(writeFile(logPath(), journal()));
    }

    // The strip stands above the table, about 80 pixels high, and holds the whole log's
    // counts when the first page shows.
    void countsComeWithTheFirstPage()
    {
        LogWidget tab(logPath(), QList<QAction *>());
        tab.resize(800, 500);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        TimelineWidget *strip = stripOf(tab);
        QVERIFY(strip);
        TabView view(tab);
        quint64 atFirstPage = 0;
        connect(view.view->model(), &QAbstractItemModel::modelReset, this, [&] {
            if (view.rows() > 0 && atFirstPage == 0)
                atFirstPage = strip->counts().total() + 1;
        });
        tab.refresh();
        QVERIFY(QTest::qWaitFor([&] { return atFirstPage > 0; }));
        QCOMPARE(atFirstPage - 1, quint64(19));
        QVERIFY(strip->isVisible());
        QVERIFY(strip->mapTo(&tab, QPoint()).y() < view.view->mapTo(&tab, QPoint()).y());
        QVERIFY(qAbs(strip->height() - 80) <= 20);
        const std::vector<Timeline::Bucket> hours = strip->counts().buckets(Timeline::BucketSize::Hour);
        QCOMPARE(hours.size(), size_t(3));
        QCOMPARE(hours[0].total, quint64(12));
        QCOMPARE(hours[0].counts[4], quint32(4));
        QCOMPARE(hours[1].counts[3], quint32(6));
    }

    void filteredTabCountsItsMatches()
    {
        FilterPack filter;
        filter.checkPriorities = true;
        filter.priorities = {3};
        const std::unique_ptr<LogWidget> tab = loadedTab(&filter);
        QVERIFY(tab);
        QTRY_COMPARE(stripOf(*tab)->counts().total(), quint64(6));
    }

    // A click shows the page of the bucket's newest event, selected; zooming and panning
    // ask the log nothing.
    void clickSelectsTheNewestEventOfTheBucket()
    {
        const std::unique_ptr<LogWidget> tab = loadedTab();
        QVERIFY(tab);
        TimelineWidget *strip = stripOf(*tab);
        QTRY_COMPARE(strip->counts().total(), quint64(19));
        QCOMPARE(strip->bucketSize(), Timeline::BucketSize::SixHours);
        TabView view(*tab);
        QCOMPARE(view.page(), 4); // five a page, the last one first
        QSignalSpy counts(tab.get(), &LogWidget::countRequest);
        const QPoint at(strip->xAt(Base.addSecs(50 * 60).toMSecsSinceEpoch()) + 1, 20);
        QTest::mouseClick(strip, Qt::LeftButton, {}, at);
        // The bucket 06:00 to 12:00 holds a0..a11; a5 is the newest, at position 5: page 2,
        // its first row.
        QTRY_COMPARE(view.page(), 2);
        QTRY_VERIFY(view.view->currentIndex().isValid());
        QCOMPARE(view.messageId(view.view->currentIndex().row()), QStringLiteral("a5"));
        QVERIFY(view.view->selectionModel()->isRowSelected(view.view->currentIndex().row(), QModelIndex()));

        const int before = counts.size();
        QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &wheel);
        QTest::keyClick(strip, Qt::Key_Left);
        QTest::keyClick(strip, Qt::Key_Home);
        QCOMPARE(counts.size(), before);
    }

    // While a job holds the log (as a whole-log export does), a click returns at once and
    // its answer comes when the job is done; of two clicks meanwhile, the later one counts.
    void clickNeverWaitsForTheLog()
    {
        const std::unique_ptr<LogWidget> tab = loadedTab();
        QVERIFY(tab);
        TimelineWidget *strip = stripOf(*tab);
        QTRY_COMPARE(strip->counts().total(), quint64(19));
        TabView view(*tab);
        QCOMPARE(view.page(), 4);
        QSemaphore holding;
        QSemaphore release;
        std::atomic<bool> released{false};
        std::thread job([&] {
            LineCopy copy;
            tab->generator()->copyLines(0, 1, copy, [&](const LineCopy &) {
                holding.release();
                // Bounded: a click that waits for the log must not hang the test.
                release.tryAcquire(1, 10000);
                released = true;
                return true;
            });
        });
        QVERIFY(holding.tryAcquire(1, 10000));

        const QPoint latest(strip->xAt(Base.addDays(21).toMSecsSinceEpoch()) + 1, 20);
        const QPoint first(strip->xAt(Base.addSecs(50 * 60).toMSecsSinceEpoch()) + 1, 20);
        QTest::mouseClick(strip, Qt::LeftButton, {}, latest);
        QTest::mouseClick(strip, Qt::LeftButton, {}, first);
        QVERIFY(!released);
        QCOMPARE(view.page(), 4);

        release.release();
        job.join();
        QTRY_COMPARE(view.page(), 2);
        QTRY_VERIFY(view.view->currentIndex().isValid());
        QCOMPARE(view.messageId(view.view->currentIndex().row()), QStringLiteral("a5"));
    }

    // A drag asks for a filter with only the time span set, to the minute, and that filter
    // finds exactly the events the strip counted in the span.
    void dragAsksForTheSpan()
    {
        const std::unique_ptr<LogWidget> tab = loadedTab();
        QVERIFY(tab);
        TimelineWidget *strip = stripOf(*tab);
        QTRY_COMPARE(strip->counts().total(), quint64(19));
        QSignalSpy requests(tab.get(), &LogWidget::filterRequest);
        const int from = strip->xAt(Base.addSecs(10 * 60).toMSecsSinceEpoch()) + 1;
        const int to = strip->xAt(Base.addSecs(30 * 3600).toMSecsSinceEpoch()) + 1;
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(from, 20));
        QMouseEvent move(QEvent::MouseMove, QPoint(to, 20), strip->mapToGlobal(QPoint(to, 20)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(to, 20));
        QCOMPARE(requests.size(), 1);
        const FilterPack pack = requests.at(0).at(0).value<FilterPack>();
        FilterPack timeOnly;
        timeOnly.checkFrom = timeOnly.checkTo = true;
        timeOnly.from = pack.from;
        timeOnly.to = pack.to;
        QVERIFY(pack == timeOnly);
        QCOMPARE(pack.from.time().second(), 0);
        QCOMPARE(pack.to.time().second(), 59);
        // The whole last minute: an event at its 59.5th second is in the span too.
        QCOMPARE(pack.to.time().msec(), 999);
        QVERIFY(pack.from <= Base.addSecs(10 * 60) && pack.to >= Base.addSecs(30 * 3600));

        quint64 inSpan = 0;
        for (const Timeline::Minute &minute : strip->counts().minutes()) {
            const qint64 at = qint64(minute.minute) * 60000;
            if (at >= pack.from.toMSecsSinceEpoch() && at <= pack.to.toMSecsSinceEpoch()) {
                for (quint32 n : minute.counts)
                    inSpan += n;
            }
        }
        FilteringLogParser parser(logPath(), pack);
        QCOMPARE(quint64(parser.count()), inSpan);
        QCOMPARE(inSpan, quint64(18)); // from 06:00 to 18:00 the next day: all but z0
    }

    // Events appended to a followed log are in the strip by the time the table shows them;
    // a log replaced by a shorter one is counted again from scratch.
    void growthAndRotation()
    {
        auto tab = shownFollowedTab(logPath());
        QVERIFY(tab);
        TimelineWidget *strip = stripOf(*tab);
        TabView view(*tab);
        QTRY_COMPARE(strip->counts().total(), quint64(19));
        quint64 whenShown = 0;
        connect(view.view->model(), &QAbstractItemModel::modelReset, this, [&] {
            if (view.messageIds().contains(QStringLiteral("c2")))
                whenShown = strip->counts().total();
        });
        QByteArray more;
        for (int i = 0; i < 3; ++i)
            more += dated(QStringLiteral("c%1").arg(i), Base.addSecs(2 * 3600 + 25 * 60), "alert");
        QVERIFY(writeFile(logPath(), more, QIODevice::WriteOnly | QIODevice::Append));
        QTRY_VERIFY(whenShown > 0);
        QCOMPARE(whenShown, quint64(22));
        QCOMPARE(strip->counts().buckets(Timeline::BucketSize::Hour)[1].counts[2], quint32(3));

        QVERIFY(writeFile(logPath(), dated(QStringLiteral("new"), Base.addDays(1), "info"), QIODevice::WriteOnly | QIODevice::Truncate));
        QTRY_COMPARE(strip->counts().total(), quint64(1));
        QCOMPARE(strip->counts().minutes().front().minute, qint32(Base.addDays(1).toSecsSinceEpoch() / 60));
    }

    // "Clear table" leaves only what comes later on the strip; "Refresh log" brings back all.
    void clearTableAndRefresh()
    {
        const std::unique_ptr<LogWidget> tab = loadedTab();
        QVERIFY(tab);
        TimelineWidget *strip = stripOf(*tab);
        QTRY_COMPARE(strip->counts().total(), quint64(19));
        tab->clearTable();
        QTRY_COMPARE(strip->counts().total(), quint64(0));
        QVERIFY(writeFile(logPath(), dated(QStringLiteral("d0"), Base.addDays(22), "warning") + dated(QStringLiteral("d1"), Base.addDays(22), "warning"),
                          QIODevice::WriteOnly | QIODevice::Append));
        tab->refresh();
        QTRY_COMPARE(strip->counts().total(), quint64(2));
        QCOMPARE(strip->counts().minutes().front().counts[5], quint32(2));
        tab->restoreTable();
        QTRY_COMPARE(strip->counts().total(), quint64(21));
    }

    void showAndHide()
    {
        const std::unique_ptr<LogWidget> tab = loadedTab();
        QVERIFY(tab);
        tab->setTimelineVisible(false);
        QVERIFY(!stripOf(*tab)->isVisible());
        tab->setTimelineVisible(true);
        QVERIFY(stripOf(*tab)->isVisible());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(LogTimelineTest)
#include "logtimelinetest.moc"
