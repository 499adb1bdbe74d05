// The main window against a small journal under a temporary system root, with a
// temporary settings home: tabs, filters, favourites, column choice and saved state.
#include "MainWindow.h"
#include "AuxParRegistry.h"
#include "ColumnChooser.h"
#include "ConfigHandler.h"
#include "DetailsWindow.h"
#include "LogInfoWindow.h"
#include "SummaryDialog.h"
#include "EventsModel.h"
#include "LogWidget.h"
#include "MainLogWidget.h"
#include "TimelineWidget.h"

#include "../SystemRootTestEnvironment.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QLabel>
#include <QTableWidget>
#include <QTreeView>
#include <QComboBox>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

#include <sys/stat.h>

namespace
{
// Set up in main() before the application object exists: the process-wide tables read
// the system root once.
QTemporaryDir *systemRoot = nullptr;
// Temporary home for the settings, set up in main(); settingsFile() names the INI file under it
// that the tests read back.
QTemporaryDir *settingsHome = nullptr;

// Line n of the journal: minute 10 + n / 60, second 10 + n % 50 and pid 100 + n; for n = 31 that
// is 10:10:41 with pid 131, and the tests find rows again by these pids.
QByteArray journalLine(int n, const char *messageId)
{
    return QByteArrayLiteral("{\"ISODATE\":\"2024-03-01T10:") + QByteArray::number(10 + n / 60) + ':' + QByteArray::number(10 + n % 50)
        + QByteArrayLiteral("+03:00\",\"HOST\":\"ws1\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"message_id\":\"") + messageId
        + QByteArrayLiteral("\",\"name_en\":\"Session opened\",\"name_ru\":\"x\",\"type_en\":\"Sessions\",\"pid\":") + QByteArray::number(100 + n)
        + QByteArrayLiteral(",\"user\":\"ivanov\"}}}\n");
}

// Makes the parent folders, truncates the file and writes lines with i % 3 == 0 as session_open,
// so 30 lines hold 10 session_open and 20 session_close. Returns an empty string when the file
// cannot be opened, which openLogFile then gets as if the dialog had been cancelled.
QString writeJournal(const QString &path, int lines)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    for (int i = 0; i < lines; ++i)
        file.write(journalLine(i, i % 3 == 0 ? "session_open" : "session_close"));
    return path;
}

// Path of the main log under the temporary system root; the window follows this file as its main
// tab.
QString mainLogPath()
{
    return systemRoot->path() + QStringLiteral("/tavrel/log/orvan/events");
}

QString settingsFile()
{
    return settingsHome->path() + QStringLiteral("/mirelko/kelv-event-viewer.conf");
}
}

// Entry texts of a menu or tool bar in order: separators as "|", a text-less action by its tool tip.
static QStringList entryTexts(const QList<QAction *> &actions)
{
    // A separator becomes "|" and an action without text is shown by its tool tip, so icon-only
    // tool bar actions can be listed as well.
    QStringList texts;
    for (QAction *entry : actions)
        texts << (entry->isSeparator() ? QStringLiteral("|") : entry->text().isEmpty() ? entry->toolTip() : entry->text());
    return texts;
}

// init() builds a fresh window for every test and cleanup() destroys it, so no tab, filter or
// selection carries over from one test to the next.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Resetting the pointer destroys the window, which writes the settings file; tests that read
    // settings back reset it first.
    std::unique_ptr<MainWindow> m_window;

    QTabWidget *tabs() const
    {
        return m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    }
    // Null when the page at index is not a LogWidget or the index is out of range.
    LogWidget *tab(int index) const
    {
        return qobject_cast<LogWidget *>(tabs()->widget(index));
    }
    static QTableView *viewOf(LogWidget *tab)
    {
        return tab->findChild<QTableView *>(QStringLiteral("eventsView"));
    }
    static EventsModel *modelOf(LogWidget *tab)
    {
        return qobject_cast<EventsModel *>(viewOf(tab)->model());
    }

    // Waits until the tab has shown its first page.
    static bool loaded(LogWidget *tab)
    {
        // Waits up to 10 s for the count message and at least one row, so a tab whose log holds no
        // events is never counted as loaded.
        return QTest::qWaitFor(
            [tab] {
                return tab->feedbackMessage().startsWith(QLatin1String("Events: ")) && modelOf(tab)->rowCount() > 0;
            },
            10000);
    }

    void selectRow(LogWidget *tab, int row)
    {
        viewOf(tab)->selectRow(row);
    }

    // First entry of the column chooser's list with that exact text, or null when none matches.
    QStandardItem *columnItem(const QString &title) const
    {
        const auto found = m_window->columnsBox()->checkModel()->findItems(title);
        return found.isEmpty() ? nullptr : found.first();
    }

private Q_SLOTS:
    // The settings file is removed and the 30-line journal written again before the window is
    // built, so every test starts from defaults and a known main log.
    void init()
    {
        QFile::remove(settingsFile());
        writeJournal(mainLogPath(), 30);
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        QVERIFY(loaded(tab(0)));
    }

    void cleanup()
    {
        m_window.reset();
    }

    void startsOnTheMainLog()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("System events journal"));
        QCOMPARE(tabs()->count(), 1);
        QCOMPARE(tabs()->tabText(0), QStringLiteral("MAIN LOG"));
        QVERIFY(qobject_cast<MainLogWidget *>(tab(0)));
        QVERIFY(static_cast<MainLogWidget *>(tab(0))->isFollowing());
        // A followed main log leaves only Stop reading enabled; Start reading and Refresh log are
        // enabled only when following has stopped or the table was cleared.
        QVERIFY(!m_window->action(QStringLiteral("actionStartReading"))->isEnabled());
        QVERIFY(m_window->action(QStringLiteral("actionStopReading"))->isEnabled());
        QVERIFY(!m_window->action(QStringLiteral("actionRefreshLog"))->isEnabled());
        QVERIFY(tabs()->tabBar()->isHidden()); // one tab: no tab bar
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 30"));
        QVERIFY(m_window->progressBar()->isHidden());

        // Menus in order, the favourites right after the log menu, help last.
        QStringList menus;
        for (QAction *entry : m_window->menuBar()->actions())
            menus << entry->text();
        QCOMPARE(menus,
                 (QStringList{QStringLiteral("&File"),
                              QStringLiteral("&Log"),
                              QStringLiteral("Favorite events"),
                              QStringLiteral("&Settings"),
                              QStringLiteral("&Help")}));
        QCOMPARE(m_window->action(QStringLiteral("actionOpenLog"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QVERIFY(m_window->toolBar()->actions().contains(m_window->action(QStringLiteral("actionClearTable"))));
        QVERIFY(!m_window->toolBar()->isMovable());
    }

    void mainTabCannotBeClosed()
    {
        // The main tab has no close button, and neither a close request for it nor the
        // out-of-range indexes -1 and 5 remove a tab.
        QVERIFY(!tabs()->tabBar()->tabButton(0, QTabBar::RightSide));
        Q_EMIT tabs()->tabCloseRequested(0);
        m_window->closeTab(-1);
        m_window->closeTab(5);
        QCOMPARE(tabs()->count(), 1);
    }

    void openingAnOpenFileSwitchesToIt()
    {
        // A log outside the main journal gets a tab titled with its full path, and neither reading
        // action applies to it.
        const QString other = writeJournal(systemRoot->path() + QStringLiteral("/other.log"), 5);
        m_window->openLogFile(other);
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->tabText(1), other);
        QVERIFY(loaded(tab(1)));
        QVERIFY(!tabs()->tabBar()->isHidden());
        QVERIFY(!m_window->action(QStringLiteral("actionStartReading"))->isEnabled());
        QVERIFY(!m_window->action(QStringLiteral("actionStopReading"))->isEnabled());

        // Opening an open file again only switches to its tab; the recent list keeps the file once
        // although it was opened twice.
        tabs()->setCurrentIndex(0);
        m_window->openLogFile(other);
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->currentIndex(), 1);
        QCOMPARE(ConfigHandler::config().recentFiles, QStringList{other});
        QCOMPARE(m_window->recentMenu()->actions().size(), 1);
        QVERIFY(m_window->recentMenu()->isEnabled());

        m_window->openLogFile(QString()); // cancelled dialog
        QCOMPARE(tabs()->count(), 2);
    }

    void missingFileIsReported()
    {
        // The failed file still gets a tab whose message shows in the status bar; back on the main
        // tab the bar shows that tab's count again, so the bar follows the current tab.
        m_window->openLogFile(systemRoot->path() + QStringLiteral("/no-such-file"));
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Can't open log file."));
        tabs()->setCurrentIndex(0);
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 30"));
    }

    // A main log that is not a regular file: the window still comes up and says so.
    void hostileMainLog_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO without a writer") << true;
        QTest::newRow("link to /dev/zero") << false;
    }

    // The window is destroyed first so the main log can be replaced while nothing reads it.
    void hostileMainLog()
    {
        QFETCH(bool, fifo);
        m_window.reset();
        const QString path = mainLogPath();
        // The next test writes the journal again: a FIFO left behind would block it.
        struct Restore {
            QString path;
            ~Restore()
            {
                QFile::remove(path);
                writeJournal(path, 30);
            }
        } restore{path};
        QVERIFY(QFile::remove(path));
        // Either a FIFO with no writer or a symbolic link to /dev/zero, which never ends; in both
        // cases the window must come up rather than block or keep reading.
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        // Reaching an exposed window shows the constructor returned despite the log that is not a
        // regular file.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Can't open log file."));
        QCOMPARE(modelOf(tab(0))->rowCount(), 0);
    }

    void filtersOpenOrReuseAFilteredTab()
    {
        // Of the 30 lines, those with n % 3 == 0 are session_open, giving the 10 events.
        m_window->applyFilter(FilterPack::forMessageId(QStringLiteral("session_open")));
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->tabText(1), QStringLiteral("MAIN LOG (filtered)"));
        LogWidget *filtered = tab(1);
        QVERIFY(filtered->isFiltered());
        QVERIFY(qobject_cast<MainLogWidget *>(filtered));
        QVERIFY(loaded(filtered));
        QCOMPARE(filtered->feedbackMessage(), QStringLiteral("Events: 10"));
        // Opened from the followed main log, it follows too, and the window says so.
        QVERIFY(static_cast<MainLogWidget *>(filtered)->isFollowing());
        QVERIFY(!m_window->action(QStringLiteral("actionStartReading"))->isEnabled());
        QVERIFY(m_window->action(QStringLiteral("actionStopReading"))->isEnabled());
        {
            QFile log(mainLogPath());
            QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Append));
            log.write(journalLine(30, "session_open") + journalLine(31, "session_close") + journalLine(32, "session_open"));
        }
        QTRY_COMPARE(filtered->feedbackMessage(), QStringLiteral("Events: 12"));
        QTRY_COMPARE(modelOf(filtered)->rowCount(), 12);

        // A filter applied to a filtered tab replaces its filter.
        m_window->applyFilter(FilterPack::forMessageId(QStringLiteral("session_close")));
        QCOMPARE(tabs()->count(), 2);
        QTRY_COMPARE(filtered->feedbackMessage(), QStringLiteral("Events: 21"));

        m_window->closeTab(1);
        QCOMPARE(tabs()->count(), 1);

        // From a main tab that does not follow, the filtered tab does not either.
        m_window->action(QStringLiteral("actionStopReading"))->trigger();
        m_window->applyFilter(FilterPack::forMessageId(QStringLiteral("session_open")));
        QCOMPARE(tabs()->count(), 2);
        QVERIFY(loaded(tab(1)));
        QVERIFY(!static_cast<MainLogWidget *>(tab(1))->isFollowing());
        QVERIFY(m_window->action(QStringLiteral("actionStartReading"))->isEnabled());
        QVERIFY(!m_window->action(QStringLiteral("actionStopReading"))->isEnabled());
    }

    // The strip above the table: "Show timeline" hides and shows it in every tab and is
    // remembered; a drag on it opens a filtered tab of that time span.
    void timelineStrip()
    {
        // The strip is shown by default and counts all 30 events of the main log.
        QAction *show = m_window->findChild<QAction *>(QStringLiteral("actionShowTimeline"));
        QVERIFY(show && show->isCheckable() && show->isChecked());
        auto *strip = tab(0)->findChild<TimelineWidget *>(QStringLiteral("timeline"));
        QVERIFY(strip && strip->isVisible());
        QTRY_COMPARE(strip->counts().total(), quint64(30));

        // All 30 events lie in one minute: a drag over its bar spans that minute.
        const qint64 first = qint64(strip->counts().minutes().front().minute) * 60000;
        const int from = strip->xAt(first) + 1;
        const int to = strip->xAt(first + 50000);
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(from, 10));
        // Sent as a raw event so that the move reports the left button as held, which makes it
        // part of the drag.
        QMouseEvent move(QEvent::MouseMove, QPoint(to, 10), strip->mapToGlobal(QPoint(to, 10)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(to, 10));
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->tabText(1), QStringLiteral("MAIN LOG (filtered)"));
        QVERIFY(loaded(tab(1)));
        QCOMPARE(tab(1)->feedbackMessage(), QStringLiteral("Events: 30"));

        // One trigger hides the strip in the filtered tab and also in the main tab, seen after
        // switching back to it.
        show->trigger();
        QVERIFY(!tab(1)->findChild<TimelineWidget *>(QStringLiteral("timeline"))->isVisible());
        tabs()->setCurrentIndex(0);
        QVERIFY(!strip->isVisible());
        m_window.reset(); // writes the settings
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("MainWindow/Show timeline")), QVariant(false));
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        QVERIFY(loaded(tab(0)));
        // The new window reads the stored false, so the action starts unchecked and the strip
        // hidden.
        QVERIFY(!m_window->findChild<QAction *>(QStringLiteral("actionShowTimeline"))->isChecked());
        QVERIFY(!tab(0)->findChild<TimelineWidget *>(QStringLiteral("timeline"))->isVisible());
    }

    void filterBySelectedMessageId()
    {
        QAction *byId = m_window->action(QStringLiteral("actionFilterById"));
        byId->trigger(); // nothing selected: nothing happens
        QCOMPARE(tabs()->count(), 1);

        selectRow(tab(0), 0);
        QCOMPARE(m_window->selectedMessageId(), QStringLiteral("session_open"));
        QCOMPARE(m_window->selectedEventName(), QStringLiteral("Session opened"));
        byId->trigger();
        QCOMPARE(tabs()->count(), 2);
        QVERIFY(loaded(tab(1)));
        QCOMPARE(tab(1)->feedbackMessage(), QStringLiteral("Events: 10"));
    }

    void menusAndToolBarInOrder()
    {
        const QList<QAction *> bar = m_window->menuBar()->actions();
        // Entry 0 of the menu bar is the File menu, 1 the Log menu and 3 the Settings menu; entry
        // 2, the favourites, is checked in its own test.
        QCOMPARE(entryTexts(bar.at(0)->menu()->actions()),
                 (QStringList{QStringLiteral("Open log"),
                              QStringLiteral("Open journal history"),
                              QStringLiteral("Copy"),
                              QStringLiteral("Recently opened files"),
                              QStringLiteral("|"),
                              QStringLiteral("Print"),
                              QStringLiteral("Export"),
                              QStringLiteral("|"),
                              QStringLiteral("Exit")}));
        QCOMPARE(entryTexts(bar.at(1)->menu()->actions()),
                 (QStringList{QStringLiteral("Start reading"),
                              QStringLiteral("Stop reading"),
                              QStringLiteral("|"),
                              QStringLiteral("Clear table"),
                              QStringLiteral("Refresh log"),
                              QStringLiteral("Reload log"),
                              QStringLiteral("Filter"),
                              QStringLiteral("Saved filters"),
                              QStringLiteral("Summary of events"),
                              QStringLiteral("Show log info")}));
        QCOMPARE(entryTexts(bar.at(3)->menu()->actions()), (QStringList{QStringLiteral("Application settings"), QStringLiteral("Show details"), QStringLiteral("Show timeline")}));
        QStringList tools = entryTexts(m_window->toolBar()->actions());
        tools.removeLast(); // the "Show columns" box
        QCOMPARE(tools,
                 (QStringList{QStringLiteral("Open log"),
                              QStringLiteral("Open journal history"),
                              QStringLiteral("Copy"),
                              QStringLiteral("|"),
                              QStringLiteral("Event details"),
                              QStringLiteral("Print"),
                              QStringLiteral("Export"),
                              QStringLiteral("Summary of events"),
                              QStringLiteral("|"),
                              QStringLiteral("Start reading"),
                              QStringLiteral("Stop reading"),
                              QStringLiteral("|"),
                              QStringLiteral("Clear table"),
                              QStringLiteral("Refresh log"),
                              QStringLiteral("Filter"),
                              QStringLiteral("|"),
                              QStringLiteral("Show log info"),
                              QStringLiteral("|")}));
        // Event details has no text of its own, which is why the tool bar list above shows it by
        // its tool tip.
        QVERIFY(m_window->action(QStringLiteral("actionEventDetails"))->text().isEmpty());
        QCOMPARE(m_window->action(QStringLiteral("actionExport"))->toolTip(), QStringLiteral("Log export"));
        QCOMPARE(m_window->action(QStringLiteral("actionFilter"))->toolTip(), QStringLiteral("Message filter"));
    }

    void favouritesMenuFollowsTheList()
    {
        // Only "Edit list" while there are no favourites: it is the only way to the editor.
        QCOMPARE(entryTexts(m_window->favoritesMenu()->actions()), QStringList{QStringLiteral("Edit list")});
        QVERIFY(m_window->favoritesMenu()->isEnabled());
        QAction *add = m_window->action(QStringLiteral("actionAddToFavorites"));
        // With no row selected the action adds nothing, so no favourite with an empty id is
        // stored.
        add->trigger(); // no selection: no empty favourite
        QVERIFY(ConfigHandler::config().favorites.empty());

        // Row 1 is session_close and row 0 session_open; with two ids stored, the menu holds both,
        // then a separator and Edit list.
        selectRow(tab(0), 1);
        add->trigger();
        selectRow(tab(0), 0);
        add->trigger();
        QCOMPARE(entryTexts(m_window->favoritesMenu()->actions()),
                 (QStringList{QStringLiteral("session_close"), QStringLiteral("session_open"), QStringLiteral("|"), QStringLiteral("Edit list")}));

        // Entry 1 is session_open, so the filtered tab shows its 10 events.
        m_window->favoritesMenu()->actions().at(1)->trigger();
        QCOMPARE(tabs()->count(), 2);
        QVERIFY(loaded(tab(1)));
        QCOMPARE(tab(1)->feedbackMessage(), QStringLiteral("Events: 10"));

        tabs()->setCurrentIndex(0);
        selectRow(tab(0), 1);
        // Row 1 is session_close, the id that is removed, leaving session_open alone above Edit
        // list.
        m_window->action(QStringLiteral("actionRemoveFromFavorites"))->trigger();
        QCOMPARE(entryTexts(m_window->favoritesMenu()->actions()),
                 (QStringList{QStringLiteral("session_open"), QStringLiteral("|"), QStringLiteral("Edit list")}));
    }

    void savedFiltersMenuFollowsWrites()
    {
        // With no saved filter the menu is disabled; it is filled once the configuration is
        // written, which is why writeConfig() comes before the checks.
        QVERIFY(!m_window->savedFiltersMenu()->isEnabled());
        FilterPack pack = FilterPack::forMessageId(QStringLiteral("session_close"));
        pack.name = QStringLiteral("closed sessions");
        ConfigHandler::storeFilter(pack);
        m_window->findChild<ConfigHandler *>()->writeConfig();
        QCOMPARE(m_window->savedFiltersMenu()->actions().size(), 1);
        QVERIFY(m_window->savedFiltersMenu()->isEnabled());

        m_window->savedFiltersMenu()->actions().at(0)->trigger();
        QCOMPARE(tabs()->count(), 2);
        QVERIFY(loaded(tab(1)));
        // The saved filter selects session_close, 20 of the 30 events.
        QCOMPARE(tab(1)->feedbackMessage(), QStringLiteral("Events: 20"));
    }

    void clearAndRefresh()
    {
        QAction *clear = m_window->action(QStringLiteral("actionClearTable"));
        QAction *refresh = m_window->action(QStringLiteral("actionRefreshLog"));
        // Clearing empties only the table, not the file, and enables Refresh log; refreshing reads
        // the file back to 30 events and disables Refresh log again.
        clear->trigger();
        QVERIFY(refresh->isEnabled());
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 0"));
        refresh->trigger();
        QVERIFY(!refresh->isEnabled());
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 30"));

        QAction *stop = m_window->action(QStringLiteral("actionStopReading"));
        // Stopping turns following off and swaps which of the two reading actions is enabled.
        stop->trigger();
        QVERIFY(!static_cast<MainLogWidget *>(tab(0))->isFollowing());
        QVERIFY(m_window->action(QStringLiteral("actionStartReading"))->isEnabled());
        QVERIFY(!stop->isEnabled());
    }

    void columnChoiceAppliesToEveryTab()
    {
        const QString pidTitle = AuxParRegistry::instance().prototype(AuxParId::Pid)->title();
        QStandardItem *pid = columnItem(pidTitle);
        QVERIFY(pid);
        // The pid column is hidden by default; ticking its entry shows it in the current tab at
        // once.
        const int column = modelOf(tab(0))->columnForParameter(AuxParId::Pid);
        QVERIFY(viewOf(tab(0))->isColumnHidden(column));
        pid->setCheckState(Qt::Checked);
        QVERIFY(!viewOf(tab(0))->isColumnHidden(column));

        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/second.log"), 3));
        QCOMPARE(tabs()->currentIndex(), 1);
        // A tab opened later takes the current choice, and unticking hides the column in every
        // tab, the one in view and the one behind it.
        QVERIFY(!viewOf(tab(1))->isColumnHidden(column));
        pid->setCheckState(Qt::Unchecked);
        QVERIFY(viewOf(tab(1))->isColumnHidden(column));
        tabs()->setCurrentIndex(0);
        QVERIFY(viewOf(tab(0))->isColumnHidden(column));

        // The list: a title row, then every parameter but the two event type ones, and the
        // groups, sorted by text.
        QStandardItemModel *columns = m_window->columnsBox()->checkModel();
        QCOMPARE(columns->item(0)->text(), QStringLiteral("Show columns"));
        // One title row, then every parameter but two, then each group; with Count 20 and 3 groups
        // that would be 1 + 18 + 3 = 22 rows.
        QCOMPARE(columns->rowCount(), 1 + AuxParId::Count - 2 + int(AuxParRegistry::instance().groups().size()));
        // Starts at row 2 so that the title in row 0 is left out of the order check, which
        // compares each row with the one before it.
        for (int row = 2; row < columns->rowCount(); ++row)
            QVERIFY(columns->item(row - 1)->text() <= columns->item(row)->text());
    }

    // Neither the wheel, nor the arrow keys, nor the click that opens the list change the
    // choice; a click on an entry of the open list ticks it and leaves the list open.
    void columnsBoxChangesOnlyByItsEntries()
    {
        ColumnChooser *box = m_window->columnsBox();
        QStandardItemModel *columns = box->checkModel();
        const QString none = box->currentText();
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        // A wheel step down and the Down key would change an ordinary combo box's current item;
        // here neither ticks an entry nor changes the text.
        QWheelEvent wheel(at, box->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QTest::keyClick(box, Qt::Key_Down);
        QVERIFY(box->checkedParameters().isEmpty());
        QCOMPARE(box->currentText(), none);

        // The opening click: pressed on the box, released over an entry of the list that
        // has just come up under the pointer.
        QTest::mousePress(box->lineEdit(), Qt::LeftButton, Qt::NoModifier, box->lineEdit()->rect().center());
        QAbstractItemView *list = box->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex under = columns->index(1, 0);
        list->scrollTo(under);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(under).center());
        QVERIFY(box->checkedParameters().isEmpty());
        QVERIFY(box->checkedGroups().isEmpty());
        QCOMPARE(box->currentText(), none);

        // A click on row 4 inside the open list ticks it and leaves the list open; the text
        // changes only after the list is closed.
        const QModelIndex entry = columns->index(4, 0);
        list->scrollTo(entry);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(entry).center());
        QCOMPARE(columns->item(4)->checkState(), Qt::Checked);
        QVERIFY(list->isVisible());
        box->hidePopup();
        QVERIFY(box->currentText() != none);
    }

    // The closed box counts the table's columns: the fixed ones and the ticked entries.
    void columnsBoxSummary_data()
    {
        QTest::addColumn<int>("ticked");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }

    void columnsBoxSummary()
    {
        QFETCH(int, ticked);
        ColumnChooser *box = m_window->columnsBox();
        QStandardItemModel *columns = box->checkModel();
        // Ticks rows ticked down to 1, skipping the title row 0.
        for (int row = ticked; row >= 1; --row)
            columns->item(row)->setCheckState(Qt::Checked);
        // The count is the fixed columns plus the ticked entries, out of the fixed columns plus
        // every entry but the title; with 5 fixed columns, 3 ticked and 30 rows this reads "8 of
        // 34 columns".
        const int fixed = EventsModel::firstParameterColumn;
        QCOMPARE(box->currentText(), QStringLiteral("%1 of %2 columns").arg(fixed + ticked).arg(fixed + columns->rowCount() - 1));
        QCOMPARE(box->toolTip(), QStringLiteral("Show columns"));
    }

    // The usual keys of tabbed windows, pressed where the user's focus is: in the table.
    void tabKeys_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("tabsAfter");
        QTest::addColumn<int>("currentAfter");
        const int ctrl = Qt::ControlModifier;
        // Each row starts with three tabs; Ctrl+Tab from the last wraps to tab 0 and
        // Ctrl+Shift+Tab from tab 0 wraps to tab 2. Ctrl+W on tab 1 leaves two tabs with the
        // former tab 2 current, and on the main log it does nothing.
        QTest::newRow("Ctrl+Tab") << 0 << int(Qt::Key_Tab) << ctrl << 3 << 1;
        QTest::newRow("Ctrl+Tab from the last") << 2 << int(Qt::Key_Tab) << ctrl << 3 << 0;
        QTest::newRow("Ctrl+Shift+Tab") << 0 << int(Qt::Key_Tab) << int(ctrl | Qt::ShiftModifier) << 3 << 2;
        QTest::newRow("Ctrl+Shift+Backtab") << 1 << int(Qt::Key_Backtab) << int(ctrl | Qt::ShiftModifier) << 3 << 0;
        QTest::newRow("Ctrl+PgDown") << 1 << int(Qt::Key_PageDown) << ctrl << 3 << 2;
        QTest::newRow("Ctrl+PgUp") << 1 << int(Qt::Key_PageUp) << ctrl << 3 << 0;
        QTest::newRow("Ctrl+W") << 1 << int(Qt::Key_W) << ctrl << 2 << 1;
        QTest::newRow("Ctrl+W on the main log") << 0 << int(Qt::Key_W) << ctrl << 3 << 0;
    }

    void tabKeys()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, tabsAfter);
        QFETCH(int, currentAfter);
        // Both files are truncated and written again for each data row, so every row starts with
        // three-line logs in tabs 1 and 2.
        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/keys1.log"), 3));
        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/keys2.log"), 3));
        QVERIFY(loaded(tab(1)) && loaded(tab(2)));
        // The window has to be active and the table focused for the key to go through the window's
        // shortcuts as a user's press would.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        tabs()->setCurrentIndex(from);
        QTableView *view = viewOf(tab(from));
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->selectRow(1);
        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabs()->count(), tabsAfter);
        QCOMPARE(tabs()->currentIndex(), currentAfter);
        // The keys belong to the window: the table keeps its row.
        if (tabs()->indexOf(tab(from)) >= 0 && tabsAfter == 3)
            QCOMPARE(view->currentIndex().row(), 1);
    }

    // The keys a desktop user tries first, pressed in the table: F5 reads the current log
    // again, Ctrl+Shift+O opens the journal history (also on the tool bar). No two actions
    // of the window share a key.
    void reloadAndHistoryKeys()
    {
        // The file gets two more lines after its first read; F5 must read it again in the same
        // tab, 5 + 2 = 7 events, without opening another.
        const QString path = writeJournal(systemRoot->path() + QStringLiteral("/reload.log"), 5);
        m_window->openLogFile(path);
        QVERIFY(loaded(tab(1)));
        QCOMPARE(tab(1)->feedbackMessage(), QStringLiteral("Events: 5"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(journalLine(5, "session_open") + journalLine(6, "session_open"));
        file.close();

        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTableView *view = viewOf(tab(1));
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_F5);
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 7"));
        QCOMPARE(tabs()->count(), 2);

        // The key is told beside the action's text in the log menu.
        QAction *reload = nullptr;
        // Looked up by its key in the Log menu, so the check covers the shortcut the menu shows
        // beside the text.
        for (QAction *entry : m_window->menuBar()->actions().at(1)->menu()->actions()) {
            if (entry->shortcut() == QKeySequence(Qt::Key_F5))
                reload = entry;
        }
        QVERIFY(reload);
        QCOMPARE(reload->text(), QStringLiteral("Reload log"));

        // Found on the tool bar by its tool tip; Ctrl+Shift+O pressed in the table then opens the
        // history as a third tab.
        QAction *history = toolBarAction(QStringLiteral("Open the main log and all its rotated logs as one"));
        QVERIFY(history);
        QCOMPARE(history->text(), QStringLiteral("Open journal history"));
        QCOMPARE(history->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        QTest::keyClick(view, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs()->count(), 3);
        QCOMPARE(tabs()->tabText(2), QStringLiteral("Journal history"));

        // Every key sequence of every action in the window may be owned once; on a clash the
        // message names the key and both actions' texts.
        QHash<QKeySequence, QString> owners;
        for (const QAction *action : m_window->findChildren<QAction *>()) {
            for (const QKeySequence &key : action->shortcuts()) {
                QVERIFY2(!owners.contains(key), qPrintable(key.toString() + QLatin1Char(' ') + owners.value(key) + QLatin1Char(' ') + action->text()));
                owners.insert(key, action->text());
            }
        }
    }

    // Log files dropped on the window open in tabs of their own, as "Open log" opens them;
    // what is not a local file is refused.
    void droppedFilesOpenInTabs()
    {
        // Both files are accepted on enter and on drop and open in drop order, the last one
        // current, and both reach the recent list in that order.
        const QString first = writeJournal(systemRoot->path() + QStringLiteral("/dropped1.log"), 3);
        const QString second = writeJournal(systemRoot->path() + QStringLiteral("/dropped2.log"), 4);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        const QPoint at = m_window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(tabs()->count(), 3);
        QCOMPARE(tabs()->tabText(1), first);
        QCOMPARE(tabs()->tabText(2), second);
        QCOMPARE(tabs()->currentIndex(), 2);
        QVERIFY(loaded(tab(2)));
        QCOMPARE(tab(2)->feedbackMessage(), QStringLiteral("Events: 4"));
        QCOMPARE(ConfigHandler::config().recentFiles, (QStringList{first, second}));

        QMimeData remote;
        // A list mixing a remote URL and a directory is refused; the event starts unaccepted, so
        // the check passes only if the window leaves it so.
        remote.setUrls({QUrl(QStringLiteral("https://example.org/events")), QUrl::fromLocalFile(systemRoot->path())});
        QDragEnterEvent refused(at, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
        refused.setAccepted(false);
        QApplication::sendEvent(m_window.get(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void ctrlFSearchesInTheFilterWindow()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        viewOf(tab(0))->setFocus();
        // Ctrl+F in the table opens the filter window with the focus in its search line.
        QTest::keyClick(viewOf(tab(0)), Qt::Key_F, Qt::ControlModifier);
        QWidget *filter = windowTitled(QStringLiteral("Message filter"));
        QVERIFY(filter);
        auto *search = filter->findChild<QLineEdit *>(QStringLiteral("searchLine"));
        QVERIFY(search->isEnabled());
        QCOMPARE(filter->focusWidget(), search);
        // "Filter" itself still just opens the window.
        QCOMPARE(m_window->action(QStringLiteral("actionFilter"))->shortcut(), QKeySequence());
    }

    void busyTabLivesUntilItsJobEnds()
    {
        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/busy.log"), 3));
        // The QPointer turns null once the tab is deleted, which shows when the window actually
        // lets it go.
        QPointer<LogWidget> busy = tab(1);
        QVERIFY(loaded(busy));
        busy->setBusy(true);
        // Closing a busy tab takes it out of the tab widget at once, but it survives even after
        // deferred deletions run and 50 ms pass; it is deleted only after setBusy(false).
        m_window->closeTab(1);
        QCOMPARE(tabs()->count(), 1); // out of view at once
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
        QVERIFY(busy);
        busy->setBusy(false);
        QTRY_VERIFY(!busy);

        // A tab that is not busy is deleted after closing with no further step.
        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/idle.log"), 3));
        QPointer<LogWidget> idle = tab(1);
        m_window->closeTab(1);
        QTRY_VERIFY(!idle);
    }

    // The visible top-level window with that title, as a user finds it.
    static QWidget *windowTitled(const QString &title)
    {
        // Only visible top-level widgets count, so a window that was hidden is not found by its
        // title.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle() == title)
                return widget;
        }
        return nullptr;
    }

    void filterWindowComposesSavesAndApplies()
    {
        m_window->action(QStringLiteral("actionFilter"))->trigger();
        QWidget *filter = windowTitled(QStringLiteral("Message filter"));
        QVERIFY(filter);
        auto *apply = filter->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Apply);
        // Apply stays disabled until a criterion is set; ticking the id box and typing an id
        // enables it.
        QVERIFY(!apply->isEnabled());
        filter->findChild<QCheckBox *>(QStringLiteral("checkBoxId"))->setChecked(true);
        filter->findChild<QLineEdit *>(QStringLiteral("id"))->setText(QStringLiteral("session_open"));
        QVERIFY(apply->isEnabled());

        // Save as: the name dialog proposes a name; the filter reaches the menu and the file.
        QTest::mouseClick(filter->findChild<QToolButton *>(QStringLiteral("saveAsButton")), Qt::LeftButton);
        // Saving under a name puts the filter in the saved-filters menu and writes it to the
        // settings file under "Filters/Name 0", and the window's combo box then holds two entries.
        QWidget *naming = windowTitled(QStringLiteral("Filter saving"));
        QVERIFY(naming);
        naming->findChild<QLineEdit *>(QStringLiteral("filterName"))->setText(QStringLiteral("opened"));
        naming->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        QCOMPARE(entryTexts(m_window->savedFiltersMenu()->actions()), QStringList{QStringLiteral("opened")});
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Filters/Name 0")).toString(), QStringLiteral("opened"));
        auto *saved = filter->findChild<QComboBox *>(QStringLiteral("savedFilters"));
        QCOMPARE(saved->count(), 2);

        // Choosing the saved entry fills the id field back in; Apply then closes the window and
        // opens a filtered tab with the 10 session_open events.
        saved->setCurrentIndex(1);
        QCOMPARE(filter->findChild<QLineEdit *>(QStringLiteral("id"))->text(), QStringLiteral("session_open"));
        apply->click();
        QVERIFY(!filter->isVisible());
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->tabText(1), QStringLiteral("MAIN LOG (filtered)"));
        QVERIFY(loaded(tab(1)));
        QCOMPARE(tab(1)->feedbackMessage(), QStringLiteral("Events: 10"));
    }

    void editListChangesTheFavorites()
    {
        // The last favourites entry is Edit list; an id added and saved in the editor replaces the
        // empty list in the menu, and the count is written when the window is destroyed.
        m_window->favoritesMenu()->actions().last()->trigger();
        QWidget *editor = windowTitled(QStringLiteral("Favorite message IDs"));
        QVERIFY(editor);
        editor->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("session_close"));
        editor->findChild<QToolButton *>(QStringLiteral("buttonPlus"))->click();
        editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        QCOMPARE(entryTexts(m_window->favoritesMenu()->actions()),
                 (QStringList{QStringLiteral("session_close"), QStringLiteral("|"), QStringLiteral("Edit list")}));
        m_window.reset();
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Favorite events/Favorite events number")).toInt(), 1);
    }

    void newPageSizeReachesEveryTab()
    {
        // A 250-line log fits on one page at the default size, so all 250 rows show.
        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/long.log"), 250));
        LogWidget *longTab = tab(1);
        QVERIFY(loaded(longTab));
        QCOMPARE(modelOf(longTab)->rowCount(), 250);

        m_window->action(QStringLiteral("actionApplicationSettings"))->trigger();
        QWidget *settingsDialog = windowTitled(QStringLiteral("Application settings"));
        QVERIFY(settingsDialog);
        // With 100 events a page the tab shows its last page: 250 = 100 + 100 + 50, so 50 rows;
        // the main tab's 30 still fit on one page.
        settingsDialog->findChild<QSpinBox *>(QStringLiteral("messages"))->setValue(100);
        settingsDialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        // The last page of 250 events at 100 a page holds 50.
        QTRY_COMPARE(modelOf(longTab)->rowCount(), 50);
        QCOMPARE(modelOf(tab(0))->rowCount(), 30);
        m_window.reset();
        const QSettings written(settingsFile(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("Application settings/Messages per page")).toInt(), 100);
        // The main log was left as it was: a run under another system root reads its own.
        QVERIFY(!written.contains(QStringLiteral("Application settings/Main log path")));
    }

    void stateIsSavedAndRestored()
    {
        // One parameter column and the first group are ticked and the window resized; destroying
        // the window writes them to the settings.
        columnItem(AuxParRegistry::instance().prototype(AuxParId::User)->title())->setCheckState(Qt::Checked);
        const auto &groups = AuxParRegistry::instance().groups();
        QVERIFY(!groups.empty());
        columnItem(groups.front()->title)->setCheckState(Qt::Checked);
        m_window->resize(1400, 800);
        m_window.reset(); // writes the settings

        QSettings settings(settingsFile(), QSettings::IniFormat);
        // Each parameter is stored as 1 or 0 under its key, so the untouched pid is written as 0.
        QCOMPARE(settings.value(QStringLiteral("Visible Columns/user")).toInt(), 1);
        QCOMPARE(settings.value(QStringLiteral("Visible Columns/pid")).toInt(), 0);
        QCOMPARE(settings.value(QStringLiteral("MainWindow/Size")).toSize(), QSize(1400, 800));

        // The new window restores the ticked entries and the size before it is shown; the table
        // column follows once the first page is in.
        m_window = std::make_unique<MainWindow>();
        QCOMPARE(m_window->columnsBox()->checkedParameters(), QList<int>{AuxParId::User});
        QCOMPARE(m_window->columnsBox()->checkedGroups().size(), 1);
        QCOMPARE(m_window->columnsBox()->checkedGroups().front()->title, groups.front()->title);
        QCOMPARE(m_window->columnsBox()->currentText(), m_window->columnsBox()->summaryText());
        QCOMPARE(m_window->size(), QSize(1400, 800));
        QVERIFY(loaded(tab(0)));
        QVERIFY(!viewOf(tab(0))->isColumnHidden(modelOf(tab(0))->columnForParameter(AuxParId::User)));
    }

    // ---- details, copy, summary, log information -------------------------------------

    QAction *toolBarAction(const QString &toolTip) const
    {
        // First tool bar action with that tool tip, or null when none has it.
        for (QAction *entry : m_window->toolBar()->actions()) {
            if (entry->toolTip() == toolTip)
                return entry;
        }
        return nullptr;
    }

    void copyAndDetailsFollowTheSelection()
    {
        // Both actions start disabled because nothing is selected; copyEvents() with no selection
        // leaves the clipboard as it was.
        QAction *copy = toolBarAction(QStringLiteral("Copy"));
        QAction *details = toolBarAction(QStringLiteral("Event details"));
        QVERIFY(copy && details);
        QVERIFY(details->text().isEmpty());
        QCOMPARE(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QVERIFY(!copy->isEnabled());
        QVERIFY(!details->isEnabled());

        // Nothing selected: the clipboard keeps what it had.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        m_window->copyEvents();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        selectRow(tab(0), 3);
        QVERIFY(copy->isEnabled());
        QVERIFY(details->isEnabled());
        copy->trigger();
        const QString one = QGuiApplication::clipboard()->text();
        QVERIFY2(one.startsWith(QLatin1String("Event name: Session opened\nMessage ID: session_open\n")), qPrintable(one));
        QVERIFY(one.contains(QLatin1String("Process ID: 103\n")));
        QVERIFY(one.endsWith(QLatin1Char('\n')));

        // Several rows: one line per event in row order, with the ticked columns.
        columnItem(AuxParRegistry::instance().prototype(AuxParId::Pid)->title())->setCheckState(Qt::Checked);
        viewOf(tab(0))->selectionModel()->select(modelOf(tab(0))->index(5, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        copy->trigger();
        const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QLatin1String("\tSession opened\t103\t")));
        QVERIFY(lines[1].endsWith(QLatin1String("\tSession opened\t105\t")));

        // The actions follow the current tab's selection.
        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/copy.log"), 3));
        QVERIFY(loaded(tab(1)));
        QVERIFY(!copy->isEnabled());
        tabs()->setCurrentIndex(0);
        QVERIFY(copy->isEnabled());

        viewOf(tab(0))->clearSelection();
        QVERIFY(!copy->isEnabled());
        QVERIFY(!details->isEnabled());
    }

    void detailsOfTheSelectedEvent()
    {
        // Row 4 opens the details at position 4, and its table holds pid 104.
        selectRow(tab(0), 4);
        toolBarAction(QStringLiteral("Event details"))->trigger();
        auto *details = qobject_cast<DetailsWindow *>(windowTitled(QStringLiteral("Event details")));
        QVERIFY(details);
        QVERIFY(details->isVisible());
        QCOMPARE(details->position(), 4);
        auto *table = details->findChild<QTableWidget *>(QStringLiteral("eventTable"));
        QTRY_COMPARE(table->findItems(QStringLiteral("104"), Qt::MatchExactly).size(), 1);

        // The steps run on from there; a double-click on a row shows that row.
        QTest::keyClick(details, Qt::Key_Right);
        QCOMPARE(details->position(), 5);
        details->hide();
        viewOf(tab(0))->selectRow(9);
        Q_EMIT viewOf(tab(0))->doubleClicked(modelOf(tab(0))->index(9, 0));
        QTRY_VERIFY(details->isVisible());
        QCOMPARE(details->position(), 9);

        // A closed tab's generator is not used any more.
        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/details.log"), 4));
        QVERIFY(loaded(tab(1)));
        selectRow(tab(1), 1);
        m_window->eventDetailsClicked();
        QCOMPARE(details->generator(), tab(1)->generator());
        m_window->closeTab(1);
        QTRY_VERIFY(!details->generator());
        QCOMPARE(table->rowCount(), 0);
    }

    void summaryFiltersTheMainLog()
    {
        // Three recent errors from PAM and one from sudo; the older events are outside the week.
        const QDateTime now = QDateTime::currentDateTime();
        QFile file(mainLogPath());
        QVERIFY(file.open(QIODevice::Append));
        for (int i = 0; i < 4; ++i) {
            // Timestamps of ten minutes ago put these four lines inside the summary's week, while
            // the 2024 lines fall outside it; 30 + 4 makes the 34 awaited next.
            file.write("{\"ISODATE\":\"" + now.addSecs(-600 + i).toString(Qt::ISODate).toUtf8() + "\",\"PRIORITY\":\"err\",\"MSG\":{\""
                       + (i < 3 ? "pam" : "sudo") + "\":{\"message_id\":\"auth_failed\",\"name_en\":\"Failed\"}}}\n");
        }
        file.close();
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 34"));

        QAction *summary = toolBarAction(QStringLiteral("Summary of events"));
        QVERIFY(summary);
        summary->trigger();
        QTRY_VERIFY(windowTitled(QStringLiteral("Summary of events")));
        auto *dialog = qobject_cast<SummaryDialog *>(windowTitled(QStringLiteral("Summary of events")));
        // Window-modal, so it blocks the main window and not the whole application.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        const QAbstractItemModel *model = tree->model();
        // Only the four recent errors count, giving one priority row, error, whose column 4 holds
        // 4.
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("error"));
        QCOMPARE(model->index(0, 4).data().toInt(), 4);

        // A priority's row: a filtered tab of the main log with that priority alone.
        Q_EMIT tree->doubleClicked(model->index(0, 2));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(tabs()->tabText(1), QStringLiteral("MAIN LOG (filtered)"));
        QVERIFY(loaded(tab(1)));
        QCOMPARE(tab(1)->feedbackMessage(), QStringLiteral("Events: 4"));

        // A source's row refilters that tab by priority and source.
        summary->trigger();
        QTRY_VERIFY(dialog->isVisible());
        const QModelIndex error = tree->model()->index(0, 0);
        int pamRow = -1;
        // The source row is found by its SourceRole data rather than its position; the pam row
        // narrows the same tab to the 3 PAM errors.
        for (int row = 0; row < tree->model()->rowCount(error); ++row) {
            if (tree->model()->index(row, 1, error).data(SummaryDialog::SourceRole).toString() == QLatin1String("pam"))
                pamRow = row;
        }
        QVERIFY(pamRow >= 0);
        Q_EMIT tree->doubleClicked(tree->model()->index(pamRow, 1, error));
        QCOMPARE(tabs()->count(), 2);
        QTRY_COMPARE(tab(1)->feedbackMessage(), QStringLiteral("Events: 3"));
    }

    void logInfoOfTheCurrentTab()
    {
        // The rotation config is written under the temporary system root and names the main log by
        // its path within that root; its size 100M is shown as "100 megabytes".
        const QString logrotate = systemRoot->path() + QStringLiteral("/etc/logrotate.d/syslog-ng-mod-orvan");
        QDir().mkpath(QFileInfo(logrotate).path());
        QFile config(logrotate);
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write("/tavrel/log/orvan/events\n{\n    rotate 4\n    size 100M\n}\n");
        config.close();

        QAction *info = toolBarAction(QStringLiteral("Show log info"));
        QVERIFY(info);
        info->trigger();
        QWidget *window = windowTitled(QStringLiteral("Log file information"));
        QVERIFY(window && window->isVisible());
        const auto text = [window](const char *name) {
            return window->findChild<QLabel *>(QLatin1String(name))->text();
        };
        QCOMPARE(text("path"), mainLogPath());
        QCOMPARE(text("size"), LogInfoWindow::sizeText(quint64(QFileInfo(mainLogPath()).size())));
        QCOMPARE(text("rotation"), QStringLiteral("100 megabytes"));

        // Another log has no rotation scheme.
        m_window->openLogFile(writeJournal(systemRoot->path() + QStringLiteral("/info.log"), 2));
        info->trigger();
        QCOMPARE(text("path"), systemRoot->path() + QStringLiteral("/info.log"));
        QVERIFY(text("rotation").isEmpty());

        // A rotated log is told by the compressed file itself, which is read in place.
        const QString gz = systemRoot->path() + QStringLiteral("/info.log.gz");
        // gzip -c writes the compressed copy; the information then gives the .gz file's own size
        // and modification time rather than those of the text inside.
        QProcess gzip;
        gzip.setStandardOutputFile(gz);
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), systemRoot->path() + QStringLiteral("/info.log")});
        QVERIFY(gzip.waitForFinished() && gzip.exitCode() == 0);
        m_window->openLogFile(gz);
        info->trigger();
        const QFileInfo opened(gz);
        QCOMPARE(text("path"), gz);
        QCOMPARE(text("size"), LogInfoWindow::sizeText(quint64(opened.size())));
        QCOMPARE(text("modified"), opened.lastModified().toString(Qt::ISODate));
        QVERIFY(text("rotation").isEmpty());
        QFile::remove(logrotate);
    }
};

int main(int argc, char **argv)
{
    // Sets up the package data, the temporary system root and the settings home, filling in both
    // pointers before the tests run.
    return execWithPackageConfiguration<MainWindowTest>(argc, argv, QStringLiteral(KELV_SOURCE_DATA), systemRoot, settingsHome);
}

#include "mainwindowtest.moc"
