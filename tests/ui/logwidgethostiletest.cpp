#include "LogTabTestSupport.h"

#include "AbstractLogParser.h"
#include "AsyncLoader.h"
#include "EventGenerator.h"
#include "JournalHistory.h"
#include "MainLogWidget.h"

#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The log tab on files that are not logs or that turn into something else: a FIFO, a
// device, a huge run of blank lines, a hole left by a truncation. The window must stay
// responsive and say what it can.
class LogWidgetHostileTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        useLogTabTestEnvironment();
    }

private:
    QString logPath() const
    {
        return m_dir->filePath(QStringLiteral("events"));
    }

    std::unique_ptr<MainLogWidget> followedTab()
    {
        return shownFollowedTab(logPath());
    }

    // Opens the FIFO for writing after a while, so that a GUI thread blocked in opening
    // it for reading gets free and the test can fail instead of hanging.
    struct FifoWatchdog {
        explicit FifoWatchdog(const QString &path)
            : thread([this, path] {
                if (released.tryAcquire(1, 15000))
                    return;
                unblocked = true;
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    QSemaphore().tryAcquire(1, 200);
                    ::close(fd);
                }
            })
        {
        }
        ~FifoWatchdog()
        {
            released.release();
            thread.join();
        }
        QSemaphore released;
        std::atomic<bool> unblocked{false};
        std::thread thread;
    };

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = freshLogTabDir();
        QVERIFY(m_dir->isValid());
    }

    // A FIFO with no writer as the log: opening it for reading would block for ever.
    void fifoAsTheLog()
    {
        QCOMPARE(::mkfifo(QFile::encodeName(logPath()).constData(), 0600), 0);
        FifoWatchdog watchdog(logPath());
        auto tab = followedTab();
        QVERIFY(tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Can't open log file."));
        QVERIFY(!watchdog.unblocked);
        QCOMPARE(TabView(*tab).rows(), 0);
    }

    // A device as the log: it would be read without end.
    void deviceAsTheLog()
    {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), logPath()));
        auto tab = followedTab();
        QVERIFY(tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Can't open log file."));
        QCOMPARE(TabView(*tab).rows(), 0);
    }

    // A followed log that turns into something unreadable does not leave the events of
    // the old file on show; a log back at the path is shown again.
    void logTurningUnreadable()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("old"), 10));
        auto tab = followedTab();
        QVERIFY(tab);
        TabView view(*tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 10"));
        QTRY_COMPARE(view.rows(), 5);

        QVERIFY(QFile::remove(logPath()));
        QCOMPARE(::mkfifo(QFile::encodeName(logPath()).constData(), 0600), 0);
        FifoWatchdog watchdog(logPath());
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Can't open log file."));
        QTRY_COMPARE(view.rows(), 0);
        QCOMPARE(view.pageCount(), 1);
        QCOMPARE(tab->generator()->count(), 0);
        QVERIFY(!watchdog.unblocked);

        QVERIFY(QFile::remove(logPath()));
        QVERIFY(writeEvents(logPath(), QStringLiteral("new"), 3));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 3"));
        QTRY_COMPARE(view.messageIds(), QStringList({"new0", "new1", "new2"}));
    }

    // More blank lines than the format check looks at, then events: the log is shown,
    // and so is what is appended later.
    void longBlankRun()
    {
        {
            QFile file(logPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray blanks(1 << 20, '\n');
            for (qint64 written = 0; written <= AbstractLogParser::FormatLookahead; written += blanks.size())
                QCOMPARE(file.write(blanks), qint64(blanks.size()));
            QVERIFY(file.write("kernel: not a record\n") > 0);
        }
        QVERIFY(appendEvents(logPath(), QStringLiteral("after"), 0, 3));
        auto tab = followedTab();
        QVERIFY(tab);
        QTRY_COMPARE_WITH_TIMEOUT(tab->feedbackMessage(), QStringLiteral("Events: 3"), 30000);
        QVERIFY(appendEvents(logPath(), QStringLiteral("after"), 3, 1));
        QTRY_COMPARE_WITH_TIMEOUT(tab->feedbackMessage(), QStringLiteral("Events: 4"), 30000);
        QTRY_COMPARE(TabView(*tab).messageId(TabView(*tab).rows() - 1), QStringLiteral("after3"));
    }

    // Truncated under a writer that keeps its own offset: a hole of NULs, then the new
    // lines, all of which are shown.
    void holeAfterCopytruncate()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("old"), 2000));
        auto tab = followedTab();
        QVERIFY(tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 2000"));
        const qint64 oldSize = QFileInfo(logPath()).size();
        QVERIFY(QFile::resize(logPath(), 0));
        QByteArray lines;
        for (int i = 0; i < 3; ++i)
            lines += journalLine(QStringLiteral("new%1").arg(i));
        const int fd = ::open(QFile::encodeName(logPath()).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, lines.constData(), size_t(lines.size()), off_t(oldSize)), ssize_t(lines.size()));
        ::close(fd);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 3"));
        QTRY_COMPARE(TabView(*tab).messageIds(), QStringList({"new0", "new1", "new2"}));
    }

    // A refresh never waits for the file: here another reader of the same parser (as an
    // export job is) holds it in the middle of a scan, and the refresh still returns.
    void refreshDoesNotWaitForTheParser()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("old"), 20));
        LogWidget tab(logPath(), QList<QAction *>());
        AbstractLogParser *parser = tab.generator()->loader()->parser();
        QSemaphore inScan;
        QSemaphore release;
        std::atomic<bool> once{false};
        std::atomic<bool> scanResumed{false};
        connect(
            parser,
            &AbstractLogParser::percentRead,
            this,
            [&](int) {
                if (!once.exchange(true)) {
                    inScan.release();
                    release.tryAcquire(1, 15000);
                    scanResumed = true;
                }
            },
            Qt::DirectConnection);
        std::thread reader([parser] {
            parser->count();
        });
        QVERIFY(inScan.tryAcquire(1, 15000));
        // Would wait for the lock the scan holds if the format check ran here.
        tab.refresh();
        const bool returnedFirst = !scanResumed;
        release.release();
        reader.join();
        QVERIFY(returnedFirst);
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("Events: 20"));
    }

    // A history whose files cannot be opened for want of descriptors says which file and
    // why; with descriptors to spare it is read again.
    void historyThatCannotBeOpened()
    {
        QVERIFY(writeEvents(logPath() + QStringLiteral(".1"), QStringLiteral("old"), 3));
        QVERIFY(writeEvents(logPath(), QStringLiteral("new"), 2));
        LogWidget tab(JournalHistory::pathFor(logPath()), QList<QAction *>());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        struct rlimit saved {
        };
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        int inUse = 0;
        for (int fd = 0; fd < 1024; ++fd)
            inUse += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
        struct rlimit lower = saved;
        lower.rlim_cur = rlim_t(inUse + 40);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &lower) == 0);
        std::vector<int> spent;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            spent.push_back(fd);
        tab.refresh();
        const bool told = QTest::qWaitFor([&] {
            return tab.feedbackMessage().startsWith(QStringLiteral("Can't open log file"));
        });
        const QString message = tab.feedbackMessage();
        for (int fd : spent)
            ::close(fd);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
        QVERIFY2(told, qPrintable(message));
        QVERIFY2(message.startsWith(QStringLiteral("Can't open log file: ") + m_dir->path()) && message.endsWith(QString::fromLocal8Bit(std::strerror(EMFILE))),
                 qPrintable(message));

        tab.refresh();
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("Events: 5"));
    }
};

QTEST_MAIN(LogWidgetHostileTest)

#include "logwidgethostiletest.moc"
