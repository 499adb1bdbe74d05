#include "LogTabTestSupport.h"

#include "MainLogWidget.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

// How the main log tab feels on a big journal: the window keeps answering while the
// journal is indexed, and an appended event reaches the screen quickly. Needs a journal
// (e.g. from demo-journal) named by KELV_FEEL_JOURNAL; the tab appends to it.
class LogWidgetFeelTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { useLogTabTestEnvironment(); }

private Q_SLOTS:
    void bigJournal()
    {
        const QString path = QString::fromLocal8Bit(qgetenv("KELV_FEEL_JOURNAL"));
        if (path.isEmpty())
            QSKIP("KELV_FEEL_JOURNAL names no journal");
        ConfigHandler::config().messagesPerPage = 1000;

        // The longest time the event loop did not come round, sampled every 5 ms.
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        QTimer ticker;
        ticker.setInterval(5);
        qint64 stallAt = 0;
        QElapsedTimer clock;
        connect(&ticker, &QTimer::timeout, this, [&] {
            const qint64 gap = sinceTick.restart();
            if (gap > longestStall) {
                longestStall = gap;
                stallAt = clock.elapsed();
            }
        });

        MainLogWidget tab(path, {});
        tab.resize(1000, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        TabView view(tab);
        clock.start();
        sinceTick.start();
        ticker.start();
        tab.startReading();
        QTRY_VERIFY_WITH_TIMEOUT(tab.feedbackMessage().startsWith(QLatin1String("Events: ")) && view.rows() > 0, 600000);
        const qint64 firstPage = clock.elapsed();
        const qint64 stallWhileIndexing = longestStall;

        longestStall = 0;
        clock.restart();
        // Unique per run: the journal keeps what earlier runs appended.
        const QString prefix = QStringLiteral("feel%1-").arg(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(appendEvents(path, prefix, 0, 1));
        QTRY_COMPARE_WITH_TIMEOUT(view.messageId(view.rows() - 1), prefix + QLatin1Char('0'), 10000);
        const qint64 appended = clock.elapsed();

        qInfo("first page after %lld ms; longest stall while indexing %lld ms (at %lld ms); appended event shown after %lld ms",
              firstPage, stallWhileIndexing, stallAt, appended);
        QVERIFY2(stallWhileIndexing < 500, "the window froze while the journal was indexed");
        QVERIFY2(appended < 1000, "an appended event took a second or more to appear");
    }
};

QTEST_MAIN(LogWidgetFeelTest)
#include "logwidgetfeeltest.moc"
