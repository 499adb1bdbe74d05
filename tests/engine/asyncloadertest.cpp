/*
 * Drives AsyncLoader on a worker thread the way its owner does. Requests are posted to the loader
 * as queued calls and run there in the order they were posted. Answers come back as signals,
 * either relayed to an Owner living on the test thread or caught by lambdas whose context is the
 * test object, so they are recorded on the test thread only. LoaderRig builds and tears down this
 * arrangement. It does not own the parser, which must outlive it. init rewrites a 25-event file
 * before every test.
 */
#include "EngineTestSupport.h"

#include "AsyncLoader.h"
#include "Event.h"
#include "LogParser.h"
#include "SummaryParser.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace EngineFixture;

namespace
{
// Events id0 to id<count-1>, one second apart.
QByteArray validLines(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += eventLine(i);
    }
    return out;
}

// Owns the events of every page it records.
struct PageLog {
    // Each inner vector is one page. The unique_ptrs delete its events when the log goes out of
    // scope.
    std::vector<std::vector<std::unique_ptr<Event>>> pages;
    void take(const std::vector<Event *> &events)
    {
        // Wraps the raw pointers, so events handed here must not be deleted elsewhere.
        pages.emplace_back(events.begin(), events.end());
    }
};
}

// The owner's side on this thread: the loader's answers arrive here queued, so the spies
// on it record them on this thread only.
class Owner : public QObject
{
    Q_OBJECT
public:
    explicit Owner(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
Q_SIGNALS:
    void countFinished(int count);
    void loadFailed();
    void loadFinished(std::vector<Event *> events);
    void percentRead(int percent);
    void countsForSummaryFinished(MapForCounts counts);
};

// A loader on its own thread, set up and torn down in the documented order.
class LoaderRig
{
public:
    explicit LoaderRig(AbstractLogParser *parser)
        : parser(parser)
        , loader(new AsyncLoader(parser))
    {
        // Moved before any connection or start, so the loader's slots run on the worker thread.
        // The cross-thread connections then queue answers to the Owner.
        loader->moveToThread(&thread);
        QObject::connect(loader, &AsyncLoader::countFinished, &owner, &Owner::countFinished);
        QObject::connect(loader, &AsyncLoader::loadFailed, &owner, &Owner::loadFailed);
        QObject::connect(loader, &AsyncLoader::percentRead, &owner, &Owner::percentRead);
        QObject::connect(loader, &AsyncLoader::countsForSummaryFinished, &owner, &Owner::countsForSummaryFinished);
        // The loader is deleted by its own thread once that thread's event loop has ended.
        QObject::connect(&thread, &QThread::finished, loader, &QObject::deleteLater);
        thread.start();
    }
    ~LoaderRig()
    {
        // Stopping the parser first lets a scan in progress return, so quit can take effect.
        // Waiting ensures the loader is gone before the owner, and later the parser, are
        // destroyed.
        parser->stop();
        thread.quit();
        thread.wait();
    }
    template<typename Slot, typename... Args>
    void request(Slot slot, Args... args)
    {
        // The arguments are copied into the lambda, which runs the member on the loader's thread
        // after earlier requests.
        QMetaObject::invokeMethod(
            loader,
            [loader = loader, slot, args...] {
                (loader->*slot)(args...);
            },
            Qt::QueuedConnection);
    }

    AbstractLogParser *parser;
    AsyncLoader *loader;
    Owner owner;
    QThread thread;
};

class AsyncLoaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and truncates, so lines appended by an earlier test do not carry over.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("events"));
        QVERIFY(writeFile(m_path, validLines(25)));
    }

    void countOfMissingLog()
    {
        LogParser parser(m_dir.filePath(QStringLiteral("missing")));
        LoaderRig rig(&parser);
        QSignalSpy counted(&rig.owner, &Owner::countFinished);
        QSignalSpy progress(&rig.owner, &Owner::percentRead);
        QSignalSpy failed(&rig.owner, &Owner::loadFailed);
        rig.request(&AsyncLoader::asyncCount);
        rig.request(&AsyncLoader::asyncLoad, 0, 10);
        // Requests run in order, so once the load has failed, the count's answer has already been
        // queued.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(counted.count(), 1);
        // A log that cannot be read counts as -1.
        QCOMPARE(counted.first().first().toInt(), -1);
        QCOMPARE(progress.count(), 0);
    }

    // The status bar takes the figure before the count it belongs to, each time.
    void unreadLinesComeBeforeEachCount()
    {
        // Two unreadable lines after the 25 events: the expected answers are "unread 2" and then
        // "count 25".
        QVERIFY(appendFile(m_path, "not an event\n{}\n"));
        for (const QString &path : {m_path, m_dir.filePath(QStringLiteral("missing"))}) {
            LogParser parser(path);
            LoaderRig rig(&parser);
            QStringList answers;
            // These lambdas are connected to the loader directly. With this as the context, they
            // still run queued on the test thread.
            connect(rig.loader, &AsyncLoader::unreadLinesCounted, this, [&answers](qint64 lines) {
                answers << QStringLiteral("unread %1").arg(lines);
            });
            connect(rig.loader, &AsyncLoader::countFinished, this, [&answers](int count) {
                answers << QStringLiteral("count %1").arg(count);
            });
            rig.request(&AsyncLoader::asyncCount);
            rig.request(&AsyncLoader::asyncCheckedCount);
            // Both count requests answer with an unread figure followed by a count, which makes
            // four entries.
            QTRY_COMPARE(answers.size(), 4);
            const QStringList expected = path == m_path ? QStringList{QStringLiteral("unread 2"), QStringLiteral("count 25")}
                                                        : QStringList{QStringLiteral("unread 0"), QStringLiteral("count -1")};
            QCOMPARE(answers, expected + expected);
        }
    }

    void answersArriveQueuedAndInOrder()
    {
        LogParser parser(m_path);
        LoaderRig rig(&parser);
        QSignalSpy counted(&rig.owner, &Owner::countFinished);
        QSignalSpy progress(&rig.owner, &Owner::percentRead);
        PageLog log;
        connect(rig.loader, &AsyncLoader::loadFinished, this, [&log](const std::vector<Event *> &events) {
            // Page delivery must happen on the application's main thread.
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            log.take(events);
        });
        rig.request(&AsyncLoader::asyncCount);
        // Asking for 10 from index 20 of 25 events yields the last 5. Event numbers are 1-based,
        // so the first is 21.
        rig.request(&AsyncLoader::asyncLoad, 20, 10);
        rig.request(&AsyncLoader::asyncLoad, 0, 3);
        QTRY_COMPARE(log.pages.size(), size_t(2));
        QCOMPARE(counted.count(), 1);
        QCOMPARE(counted.first().first().toInt(), 25);
        QVERIFY(progress.count() >= 1);
        QCOMPARE(progress.first().first().toInt(), 0);
        QCOMPARE(log.pages[0].size(), size_t(5));
        QCOMPARE(log.pages[0].front()->number(), 21);
        QCOMPARE(log.pages[1].size(), size_t(3));
        QCOMPARE(log.pages[1].front()->messageId(), QStringLiteral("id0"));

        // Single reads straight from this thread, serialised with the loader by the parser.
        const std::unique_ptr<Event> single = rig.loader->asyncLoadSingle(4);
        QVERIFY(single);
        QCOMPARE(single->messageId(), QStringLiteral("id4"));
        // The single string is the stored line with its newline, byte for byte.
        QCOMPARE(rig.loader->asyncLoadSingleString(4), eventLine(4).toStdString());
        // Indexes run from 0 to 24, so 25 is past the end and yields null.
        QVERIFY(!rig.loader->asyncLoadSingle(25));
    }

    void summaryCounts()
    {
        // Two minutes ago falls inside the last hour.
        const QDateTime recent = QDateTime::currentDateTime().addSecs(-120);
        QVERIFY(writeFile(m_path, eventLine(QStringLiteral("a"), recent, "err", "pam") + eventLine(QStringLiteral("b"), recent, "err", "pam")));
        SummaryParser parser(m_path);
        LoaderRig rig(&parser);
        QSignalSpy summary(&rig.owner, &Owner::countsForSummaryFinished);
        rig.request(&AsyncLoader::asyncCountForSummary);
        QTRY_COMPARE(summary.count(), 1);
        const MapForCounts counts = summary.first().first().value<MapForCounts>();
        // Both events are err from pam, so Error/pam counts 2 for the last hour.
        QCOMPARE(counts.value(Event::Error).value(QStringLiteral("pam")).lastHour, 2);
    }

    // Pages queued for a receiver that goes away, and pages made after it went, are
    // deleted rather than leaked (the address sanitizer run checks the "deleted").
    void pagesOutliveTheirReceiver()
    {
        LogParser parser(m_path);
        LoaderRig rig(&parser);
        auto receiver = std::make_unique<PageReceiver>(rig.loader);
        PageLog log;
        connect(receiver.get(), &PageReceiver::pageReceived, this, [&log](const std::vector<Event *> &events) {
            log.take(events);
        });
        rig.request(&AsyncLoader::asyncLoad, 0, 5);
        QTRY_COMPARE(log.pages.size(), size_t(1));
        QCOMPARE(log.pages[0].size(), size_t(5));

        // Pages queued for the receiver, which goes before this thread takes them.
        QSemaphore posted;
        for (int i = 0; i < 5; ++i) {
            rig.request(&AsyncLoader::asyncLoad, i, 10);
        }
        QMetaObject::invokeMethod(
            rig.loader,
            [&posted] {
                posted.release();
            },
            Qt::QueuedConnection);
        // Blocking on the semaphore does not run this thread's event loop, so the queued pages
        // stay undelivered until the receiver is gone.
        posted.acquire(); // blocks without delivering anything here
        receiver.reset();
        QCoreApplication::processEvents();
        QCOMPARE(log.pages.size(), size_t(1));

        // After the receiver: the loader deletes what it makes.
        rig.request(&AsyncLoader::asyncLoad, 0, 10);
        QMetaObject::invokeMethod(
            rig.loader,
            [&posted] {
                posted.release();
            },
            Qt::QueuedConnection);
        posted.acquire();
        QCoreApplication::processEvents();
        QCOMPARE(log.pages.size(), size_t(1));
    }

private:
    // Lives as long as the test object, so files written in one test remain until init replaces
    // them.
    QTemporaryDir m_dir;
    QString m_path;
};

KELV_ENGINE_TEST_MAIN(AsyncLoaderTest)

#include "asyncloadertest.moc"
