// The journal history tab: the main log and its rotated logs as one, opened from the
// "&File" menu, following the main log across rotations, and its log information.
#include "MainWindow.h"
#include "ConfigHandler.h"
#include "EventsModel.h"
#include "JournalHistory.h"
#include "LogInfoWindow.h"
#include "LogWidget.h"
#include "MainLogWidget.h"
#include "SummaryDialog.h"

#include "../SystemRootTestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{
// logDir and settingsFile dereference these pointers, so they must be set before any test runs.
// main's only use of them is to pass them to execWithPackageConfiguration.
QTemporaryDir *systemRoot = nullptr;
QTemporaryDir *settingsHome = nullptr;

// Event first..first+count-1 of one numbering across the whole history: every third one
// "session_open", each with its number plus 1000 as its pid.
QByteArray journal(int first, int count)
{
    // Worked example: event 0 is at 10:00 +03:00 with "session_open" and pid 1000, and event 31 is
    // at 10:31 with "session_close" (31 % 3 is 1) and pid 1031. Each event is one JSON object on
    // its own line.
    QByteArray out;
    for (int n = first; n < first + count; ++n) {
        // Each event's time is a fixed start plus n minutes, so time order and number order agree
        // across every file.
        const QDateTime when = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 3 * 3600).addSecs(n * 60);
        out += "{\"ISODATE\":\"" + when.toString(Qt::ISODate).toUtf8() + "\",\"HOST\":\"ws1\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"message_id\":\""
            + (n % 3 == 0 ? "session_open" : "session_close") + "\",\"name_en\":\"Session\",\"type_en\":\"Sessions\",\"pid\":" + QByteArray::number(1000 + n)
            + "}}}\n";
    }
    return out;
}

QString logDir()
{
    return systemRoot->path() + QStringLiteral("/tavrel/log/orvan");
}

QString logFile(const QString &name)
{
    return logDir() + QLatin1Char('/') + name;
}

// By default the file is truncated; callers pass Append to grow the main log the way a running
// writer would.
bool write(const QString &name, const QByteArray &content, QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate)
{
    QFile file(logFile(name));
    return file.open(mode) && file.write(content) == content.size();
}

// Pipes content through "gzip -c" into the named log file, which is truncated first. Returns true
// only on a normal exit with code 0.
bool gzip(const QString &name, const QByteArray &content)
{
    QProcess process;
    process.setStandardOutputFile(logFile(name));
    process.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
    process.write(content);
    // Closing the write channel gives gzip its end of input. Without it gzip would keep waiting,
    // and waitForFinished would give up after its default 30 s.
    process.closeWriteChannel();
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString settingsFile()
{
    return settingsHome->path() + QStringLiteral("/mirelko/kelv-event-viewer.conf");
}

// Returns the first visible top-level widget whose title matches exactly, or null when there is
// none.
QWidget *windowTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title)
            return widget;
    }
    return nullptr;
}
}

class HistoryTest : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so no tab or state passes from one case to the
    // next.
    std::unique_ptr<MainWindow> m_window;

    QTabWidget *tabs() const
    {
        return m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    }
    LogWidget *tab(int index) const
    {
        return qobject_cast<LogWidget *>(tabs()->widget(index));
    }
    static EventsModel *modelOf(LogWidget *tab)
    {
        return qobject_cast<EventsModel *>(tab->findChild<QTableView *>(QStringLiteral("eventsView"))->model());
    }
    QString status() const
    {
        return m_window->statusBar()->currentMessage();
    }
    QAction *historyAction() const
    {
        for (QAction *action : m_window->findChildren<QAction *>()) {
            if (action->text() == QLatin1String("Open journal history"))
                return action;
        }
        return nullptr;
    }
    // The numbers of the events shown (their pids less 1000), in row order.
    static QList<int> shownPids(LogWidget *tab)
    {
        QList<int> pids;
        for (const Event *event : modelOf(tab)->events()) {
            const AuxPar *pid = event->parameter(AuxParId::Pid);
            // An event without a pid shows as -1, which fails the comparison instead of crashing
            // the test.
            pids << (pid ? pid->text().toInt() - 1000 : -1);
        }
        return pids;
    }
    // For example, range(10, 58) gives 10 through 67.
    static QList<int> range(int first, int count)
    {
        QList<int> out;
        for (int n = first; n < first + count; ++n)
            out << n;
        return out;
    }

    // Opens the history and waits until it shows all events, the newest page in view.
    LogWidget *openHistory(int events)
    {
        historyAction()->trigger();
        // The new or reused history tab becomes the current one.
        LogWidget *history = qobject_cast<LogWidget *>(tabs()->currentWidget());
        if (!history)
            return nullptr;
        // Waits for both the full count in the status bar and at least one row shown, for up to 20
        // s. Returns null on timeout so that callers' QVERIFY fails.
        if (!QTest::qWaitFor([&] { return status() == QStringLiteral("Events: %1").arg(events) && modelOf(history)->rowCount() > 0; }, 20000))
            return nullptr;
        return history;
    }

private Q_SLOTS:
    void init()
    {
        // Each case starts without saved settings, which the later check on recent files relies
        // on.
        QFile::remove(settingsFile());
        QDir(logDir()).removeRecursively();
        QVERIFY(QDir().mkpath(logDir()));
        // Oldest first: 10 events compressed, 20 rotated, 30 in the main log.
        QVERIFY(gzip(QStringLiteral("events.2.gz"), journal(0, 10)));
        QVERIFY(write(QStringLiteral("events.1"), journal(10, 20)));
        QVERIFY(write(QStringLiteral("events"), journal(30, 30)));
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        QTRY_COMPARE(status(), QStringLiteral("Events: 30"));
    }

    void cleanup()
    {
        m_window.reset();
    }

    void actionInTheFileMenu()
    {
        QAction *action = historyAction();
        QVERIFY(action);
        QCOMPARE(action->toolTip(), QStringLiteral("Open the main log and all its rotated logs as one"));
        QMenu *file = m_window->menuBar()->findChild<QMenu *>(QStringLiteral("menuFile"));
        QVERIFY(file);
        const QList<QAction *> entries = file->actions();
        const int openLog = entries.indexOf(m_window->action(QStringLiteral("actionOpenLog")));
        QVERIFY(openLog >= 0);
        // value() returns null past the end, so a missing next entry fails the comparison rather
        // than crashing.
        QCOMPARE(entries.value(openLog + 1), action);
    }

    void opensOneTabForTheWholeHistory()
    {
        // 60 is 10 + 20 + 30, the events of all three files.
        LogWidget *history = openHistory(60);
        QVERIFY(history);
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->tabText(1), QStringLiteral("Journal history"));
        QVERIFY(JournalHistory::isHistoryPath(history->path()));
        // Oldest file first, and every file in its own order.
        QCOMPARE(shownPids(history), range(0, 60));
        // It follows the main log, as the main tab does.
        auto *following = qobject_cast<MainLogWidget *>(history);
        QVERIFY(following && following->isFollowing());
        QVERIFY(m_window->action(QStringLiteral("actionStopReading"))->isEnabled());
        // Not a file the user opened.
        QVERIFY(ConfigHandler::config().recentFiles.isEmpty());

        // Asked again, it is the same tab.
        tabs()->setCurrentIndex(0);
        historyAction()->trigger();
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->currentIndex(), 1);

        // Details step across the border of two files.
        const EventGenerator *generator = history->generator();
        QCOMPARE(generator->count(), 60);
        // 9 and 10, and 29 and 30, are the last and first events of neighbouring files.
        for (int position : {9, 10, 29, 30}) {
            const std::unique_ptr<Event> event = generator->event(position);
            QVERIFY(event);
            QCOMPARE(event->parameter(AuxParId::Pid)->text(), QString::number(1000 + position));
        }

        // A filter gives a filtered history.
        m_window->applyFilter(FilterPack::forMessageId(QStringLiteral("session_open")));
        // Of events 0–59, the 20 with n % 3 == 0 are "session_open", which gives the count below.
        QCOMPARE(tabs()->count(), 3);
        QCOMPARE(tabs()->tabText(2), QStringLiteral("Journal history (filtered)"));
        QCOMPARE(tab(2)->path(), history->path());
        QTRY_COMPARE(status(), QStringLiteral("Events: 20"));

        // It closes like any other tab.
        m_window->closeTab(2);
        tabs()->setCurrentIndex(1);
        m_window->action(QStringLiteral("actionCloseTab"))->trigger();
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(tabs()->tabText(0), QStringLiteral("MAIN LOG"));
    }

    // logrotate during the session: the main log moves to events.1 and is compressed a
    // moment later, the others move one number up, a new main log starts, and at the
    // limit the oldest file goes.
    void rotationLosesAndDoublesNothing()
    {
        LogWidget *history = openHistory(60);
        QVERIFY(history);

        // The renames run from the oldest file down, so each target name is free when its file
        // arrives; in the opposite order a file would be overwritten.
        QVERIFY(QFile::rename(logFile(QStringLiteral("events.2.gz")), logFile(QStringLiteral("events.3.gz"))));
        QVERIFY(QFile::rename(logFile(QStringLiteral("events.1")), logFile(QStringLiteral("events.2"))));
        QVERIFY(QFile::rename(logFile(QStringLiteral("events")), logFile(QStringLiteral("events.1"))));
        // The new main log holds events 60–64, bringing the total to 65.
        QVERIFY(write(QStringLiteral("events"), journal(60, 5)));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Events: 65"), 10000);
        QTRY_COMPARE(shownPids(history), range(0, 65));

        // events.2 compressed: the plain file stays until the compressed one is complete.
        QFile plain(logFile(QStringLiteral("events.2")));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        // The compressed copy is complete before the plain file goes, so at every moment the
        // events exist in at least one file. The count must still not double them.
        QVERIFY(gzip(QStringLiteral("events.2.gz"), plain.readAll()));
        QVERIFY(plain.remove());
        QVERIFY(write(QStringLiteral("events"), journal(65, 3), QIODevice::Append));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Events: 68"), 10000);
        QTRY_COMPARE(shownPids(history), range(0, 68));

        // The oldest file dropped at the rotation limit takes its events along.
        QVERIFY(QFile::remove(logFile(QStringLiteral("events.3.gz"))));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Events: 58"), 10000);
        QTRY_COMPARE(shownPids(history), range(10, 58));
    }

    // On the history's tab the summary counts every file of it, and its rows filter that tab.
    void summaryCountsTheWholeHistory()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // Each call gives count "err" events with "auth_failed", timed within the ten minutes
        // before now. The init events date from 2024 and have "notice" priority.
        const auto recentErrors = [&now](const char *source, int count) {
            QByteArray out;
            for (int i = 0; i < count; ++i) {
                out += "{\"ISODATE\":\"" + now.addSecs(-600 + i).toString(Qt::ISODate).toUtf8() + "\",\"PRIORITY\":\"err\",\"MSG\":{\"" + source
                    + "\":{\"message_id\":\"auth_failed\",\"name_en\":\"Failed\"}}}\n";
            }
            return out;
        };
        // Two error events go in the compressed file and three in the rotated one, replacing
        // init's contents. With the main log's 30 events this makes 35.
        QVERIFY(gzip(QStringLiteral("events.2.gz"), recentErrors("sudo", 2)));
        QVERIFY(write(QStringLiteral("events.1"), recentErrors("pam", 3)));
        LogWidget *history = openHistory(35);
        QVERIFY(history);

        m_window->action(QStringLiteral("actionSummary"))->trigger();
        QTRY_VERIFY(windowTitled(QStringLiteral("Summary of events")));
        auto *dialog = qobject_cast<SummaryDialog *>(windowTitled(QStringLiteral("Summary of events")));
        QVERIFY(dialog);
        const QAbstractItemModel *model = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))->model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("error"));
        // A single "error" row counting 5 shows that both older files are included.
        QCOMPARE(model->index(0, 4).data().toInt(), 5);

        // The double click is emitted directly on a cell of that row. The dialog then hides and
        // opens a third tab that filters the history.
        Q_EMIT dialog->findChild<QTreeView *>(QStringLiteral("treeView"))->doubleClicked(model->index(0, 2));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(tabs()->count(), 3);
        LogWidget *filtered = tab(2);
        QVERIFY(filtered->isFiltered());
        QVERIFY(filtered->isHistory());
        QTRY_COMPARE(filtered->feedbackMessage(), QStringLiteral("Events: 5"));
    }

    void logInfoListsTheFiles()
    {
        LogWidget *history = openHistory(60);
        QVERIFY(history);
        m_window->action(QStringLiteral("actionShowLogInfo"))->trigger();
        QWidget *window = windowTitled(QStringLiteral("Log file information"));
        QVERIFY(window);
        auto *table = window->findChild<QTableWidget *>(QStringLiteral("historyFiles"));
        QVERIFY(table && table->isVisible());
        // The files are listed oldest first, matching the order of the event counts below.
        const QStringList names{QStringLiteral("events.2.gz"), QStringLiteral("events.1"), QStringLiteral("events")};
        QTRY_COMPARE(table->rowCount(), names.size());
        quint64 total = 0;
        const QList<int> events{10, 20, 30};
        for (int row = 0; row < names.size(); ++row) {
            const QString path = logFile(names[row]);
            QCOMPARE(table->item(row, 0)->text(), path);
            // Sizes are compared as the text LogInfoWindow::sizeText formats, not as raw numbers.
            QCOMPARE(table->item(row, 1)->text(), LogInfoWindow::sizeText(quint64(QFileInfo(path).size())));
            QCOMPARE(table->item(row, 2)->text(), QString::number(events[row]));
            total += quint64(QFileInfo(path).size());
        }
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("size"))->text(), LogInfoWindow::sizeText(total));
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("path"))->text(), logFile(QStringLiteral("events")));

        // One log has no table.
        tabs()->setCurrentIndex(0);
        // The same table pointer is checked after a second trigger, so the test expects the
        // existing information window to be updated rather than a new one opened.
        m_window->action(QStringLiteral("actionShowLogInfo"))->trigger();
        QVERIFY(table->isHidden());
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("path"))->text(), logFile(QStringLiteral("events")));
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("size"))->text(), LogInfoWindow::sizeText(quint64(QFileInfo(logFile(QStringLiteral("events"))).size())));
    }
};

int main(int argc, char **argv)
{
    // The index cache of these runs stays with them.
    QTemporaryDir cacheHome;
    // This is set before any application object exists. cacheHome outlives the call below, so the
    // cache lasts for the whole run and is removed afterwards.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    return execWithPackageConfiguration<HistoryTest>(argc, argv, QStringLiteral(KELV_SOURCE_DATA), systemRoot, settingsHome);
}

#include "historytest.moc"
