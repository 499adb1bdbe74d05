/*
 * Checks the log tab, LogWidget, against journal files written by the shared test helpers into a
 * fresh directory for each test: paging with the last page shown first, error and status feedback,
 * clearing and restoring, selection and its details, the bottom panel, column widths, the
 * empty-table label, huge values, unread lines, the context menu, filters, the busy state, closing
 * mid-scan and gzip-compressed logs. Most tests build a tab, call refresh(), then poll with QTRY
 * macros until feedbackMessage() and the rows seen through TabView match, because counting and
 * loading go through the tab's AsyncLoader and come back as queued answers. settled() gives a
 * stronger wait when a test must show that nothing more changes. Some tests set
 * ConfigHandler::config() fields such as messagesPerPage and favorites, and init() clears
 * favorites.
 */
#include "AsyncLoader.h"
#include "EventGenerator.h"
#include "LogTabTestSupport.h"

#include "DisplayText.h"
#include "Event.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Waits until the tab's loader has answered all that the tab asked of it, and what the
// answers made the tab ask in turn: a round trip through the loader's thread comes back
// after every answer posted before it. False when it takes too long.
bool settled(LogWidget &tab)
{
    // Works in rounds: each round posts a probe through the loader's thread and back to the GUI
    // thread, then checks whether the tab asked for any count or load while the probe travelled.
    AsyncLoader *loader = tab.generator()->loader();
    // These spies count the requests the tab sends to the loader, so a change in their sum means
    // an answer led to a new request.
    QSignalSpy counts(&tab, &LogWidget::countRequest);
    QSignalSpy loads(&tab, &LogWidget::loadRequest);
    // The cap of 20 rounds turns a tab that keeps asking into a false result instead of an endless
    // wait.
    for (int round = 0; round < 20; ++round) {
        const int asked = counts.count() + loads.count();
        // Shared ownership keeps the flag alive for the queued lambdas even if this function has
        // already returned on a timeout.
        auto back = std::make_shared<std::atomic<bool>>(false);
        // Queued on the loader, the probe runs only after the requests already queued to it.
        QMetaObject::invokeMethod(
            loader,
            [back] {
                // Posted from the loader's thread, this lands behind the answers the loader posted
                // before it, so once the flag is set those answers have been handled.
                QMetaObject::invokeMethod(
                    qApp,
                    [back] {
                        *back = true;
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        // Each round waits at most ten seconds for its probe to come back.
        if (!QTest::qWaitFor([&back] { return back->load(); }, 10000))
            return false;
        // No new request during the round means the tab is quiet: for example, 3 requests before
        // the probe and still 3 after it gives true.
        if (counts.count() + loads.count() == asked)
            return true;
    }
    // Twenty rounds that each brought new requests count as not settled.
    return false;
}
}

// Each private slot is a test that QTest runs after init(), so every test starts with its own
// empty directory and no favourites.
class LogWidgetTest : public QObject
{
    Q_OBJECT
public:
    // QTest calls this static hook before it constructs the application, so the shared test
    // environment is in place before any widget exists.
    static void initMain() { useLogTabTestEnvironment(); }

private:
    // Every test writes its log to the same file name, inside the directory that init() creates
    // for it.
    QString logPath() const { return m_dir->filePath(QStringLiteral("events")); }

    // Runs the external gzip tool with -c and sends its standard output to the target file. It
    // returns true only if the process finishes within QProcess's default wait and exits with 0,
    // so a missing gzip binary also gives false.
    static bool gzip(const QString &from, const QString &to)
    {
        QProcess gzip;
        gzip.setStandardOutputFile(to);
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), from});
        return gzip.waitForFinished() && gzip.exitCode() == 0;
    }

    // Opens path in a tab and waits for its first page.
    static void loaded(LogWidget &tab, int events)
    {
        tab.refresh();
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("Events: %1").arg(events));
        // The last page holds the remainder of the events, or a full page when they divide evenly:
        // with five rows a page, 11 events give (10 % 5) + 1 = 1 row and 10 events give 9 % 5 + 1
        // = 5 rows. An empty log gives no rows at all.
        QTRY_COMPARE(TabView(tab).rows(), events == 0 ? 0 : (events - 1) % LogWidget::pageSize() + 1);
    }

    // Replaced in init() before each test, which drops the previous test's directory together with
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = freshLogTabDir();
        QVERIFY(m_dir->isValid());
        // Favourites live in the shared configuration, so they are cleared here to stop
        // contextMenu's favourite from reaching other tests.
        ConfigHandler::config().favorites.clear();
    }

    // Each row gives the event count, the configured page size, and the pages and last-page rows
    // expected. The last two rows fix the default size: 1001 events make two pages with one row on
    // the last, which means 1000 a page, while 11 events fit in one page of 11.
    void pagesWithLastPageFirst_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lastPageRows");
        QTest::newRow("empty log") << 0 << 5 << 1 << 0;
        QTest::newRow("less than a page") << 3 << 5 << 1 << 3;
        QTest::newRow("two full pages") << 10 << 5 << 2 << 5;
        QTest::newRow("two pages and one") << 11 << 5 << 3 << 1;
        QTest::newRow("page size 0 means the default") << 11 << 0 << 1 << 11;
        QTest::newRow("negative page size means the default") << 1001 << -2 << 2 << 1;
    }

    void pagesWithLastPageFirst()
    {
        QFETCH(int, events);
        QFETCH(int, pageSize);
        QFETCH(int, pages);
        QFETCH(int, lastPageRows);
        // The page size is read from the shared configuration, so it must be set before the tab is
        // built.
        ConfigHandler::config().messagesPerPage = pageSize;
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), events));

        LogWidget tab(logPath(), {});
        // The spy is attached before refresh() so that it sees the single load the refresh leads
        // to.
        QSignalSpy loads(&tab, &LogWidget::loadRequest);
        tab.refresh();
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("Events: %1").arg(events));
        QCOMPARE(tab.feedbackKind(), int(LogWidget::StatusFeedback));
        TabView view(tab);
        QTRY_COMPARE(view.rows(), lastPageRows);
        QCOMPARE(view.pageCount(), pages);
        // The page shown equals the page count: the tab opens on its last page.
        QCOMPARE(view.page(), pages);
        QCOMPARE(tab.findChild<QLabel *>(QStringLiteral("pagesTotal"))->text(), QStringLiteral(" of %1").arg(pages));
        QCOMPARE(tab.generator()->count(), events);
        // The last page is loaded once, and it ends with the newest event.
        QCOMPARE(loads.count(), 1);
        // A load request carries the first row's offset and the row count. Eleven events at five a
        // page give (3 - 1) * 5 = 10 and 1, and a page size of -2 falls back to the default,
        // giving (2 - 1) * 1000 = 1000 and 1.
        const int size = pageSize < 1 ? LogWidget::defaultPageSize : pageSize;
        QCOMPARE(loads.first(), QVariantList({(pages - 1) * size, lastPageRows}));
        // Events are numbered from 1, so the last row of the last page holds the number equal to
        // the total.
        if (lastPageRows > 0)
            QCOMPARE(view.number(lastPageRows - 1), events);
    }

    void firstPageIsScrolledToNewestEvent()
    {
        // 150 events at 100 a page leave 50 rows on page 2, more than a 300-pixel-high window can
        // show, so the scroll bar has room to move.
        ConfigHandler::config().messagesPerPage = 100;
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 150));
        LogWidget tab(logPath(), {});
        tab.resize(600, 300);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        loaded(tab, 150);
        TabView view(tab);
        QCOMPARE(view.page(), 2);
        QVERIFY(view.scrollBar()->maximum() > 0);
        QVERIFY(view.scrolledToEnd());
    }

    void unreadableLogIsReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // A file that does not exist and a file that holds something other than journal lines must
        // both be reported the same way.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("plain text") << QByteArray("not a journal\n{\"a\":1}\n") << true;
    }

    void unreadableLogIsReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        if (exists) {
            QFile file(logPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        LogWidget tab(logPath(), {});
        QSignalSpy counts(&tab, &LogWidget::countRequest);
        QSignalSpy feedback(&tab, &LogWidget::feedbackRequest);
        tab.refresh();
        // Compared without QTRY: the failure is reported by the time refresh() returns, with
        // exactly one feedback signal and no count request sent to the loader.
        QCOMPARE(tab.feedbackMessage(), QStringLiteral("Can't open log file."));
        QCOMPARE(feedback.count(), 1);
        QCOMPARE(counts.count(), 0);
    }

    void clearThenRestore()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("old"), 10));
        LogWidget tab(logPath(), {});
        loaded(tab, 10);
        TabView view(tab);

        // Clearing makes the tab count from the current end of the file, so the count drops to 0
        // without the file changing.
        tab.clearTable();
        QVERIFY(tab.isCleared());
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("Events: 0"));
        QTRY_COMPARE(view.rows(), 0);

        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 0, 2));
        tab.refresh();
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("Events: 2"));
        QTRY_COMPARE(view.messageIds(), QStringList({QStringLiteral("new0"), QStringLiteral("new1")}));
        // Events that arrive after the clear are numbered from 1 within the cleared view.
        QCOMPARE(view.number(0), 1);
        QCOMPARE(tab.generator()->event(0)->messageId(), QStringLiteral("new0"));

        // Restoring counts the whole file again: 10 old events plus 2 new ones make 12, and the
        // two new rows return as numbers 11 and 12.
        tab.restoreTable();
        QVERIFY(!tab.isCleared());
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("Events: 12"));
        // The cleared view already lists the same two events (numbered from 1): wait for the reload.
        QTRY_COMPARE(view.number(0), 11);
        QCOMPARE(view.messageIds(), QStringList({QStringLiteral("new0"), QStringLiteral("new1")}));
    }

    void selectionKeptWhenPageReloads()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 12));
        LogWidget tab(logPath(), {});
        loaded(tab, 12);
        TabView view(tab);
        // The test moves to page 1, which holds events 1 to 5, and selects row 2, which is event
        // 3.
        view.pages->setCurrentPage(1);
        QTRY_COMPARE(view.number(0), 1);
        view.view->selectRow(2);
        QCOMPARE(tab.selectedEvents().size(), size_t(1));

        // A single model reset shows that the growing file reloads the shown page in place.
        QSignalSpy resets(view.view->model(), &QAbstractItemModel::modelReset);
        QVERIFY(appendEvents(logPath(), QStringLiteral("more"), 0, 5));
        tab.refresh();
        QTRY_COMPARE(resets.count(), 1);
        QCOMPARE(view.page(), 1);
        // Appending 5 events to 12 makes 17, and four pages at five rows a page. The tab stays on
        // page 1, and event 3 stays selected through the reload.
        QCOMPARE(view.pageCount(), 4);
        const std::vector<Event *> selected = tab.selectedEvents();
        QCOMPARE(selected.size(), size_t(1));
        QCOMPARE(selected.front()->number(), 3);
    }

    void selectionListsRowsInOrder()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 5));
        LogWidget tab(logPath(), {});
        loaded(tab, 5);
        TabView view(tab);
        QSignalSpy selection(&tab, &LogWidget::selectionChanged);
        // The selection is given from row 3 back to row 1 and covers all columns. The events still
        // come back in row order, rows 1 to 3 holding events 2 to 4.
        view.view->selectionModel()->select(QItemSelection(view.view->model()->index(3, 0), view.view->model()->index(1, 3)),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The first argument of selectionChanged tells whether anything is selected.
        QCOMPARE(selection.last().first().toBool(), true);
        std::vector<int> numbers;
        for (const Event *event : tab.selectedEvents())
            numbers.push_back(event->number());
        QCOMPARE(numbers, std::vector<int>({2, 3, 4}));
        QCOMPARE(tab.pageEvents().size(), size_t(5));
        view.view->clearSelection();
        QCOMPARE(selection.last().first().toBool(), false);
        QVERIFY(tab.selectedEvents().empty());
    }

    void detailsOfLastSelectedEvent()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 7));
        LogWidget tab(logPath(), {});
        loaded(tab, 7);
        TabView view(tab);
        QSignalSpy details(&tab, &LogWidget::showDetails);
        // Enter with no row selected asks for no details.
        tab.tableEnterClicked();
        QCOMPARE(details.count(), 0);

        view.view->selectRow(1);
        tab.tableEnterClicked();
        // A double-click with an invalid index still opens the selected event's details, so both
        // calls send the same arguments.
        tab.on_eventsView_doubleClicked(QModelIndex());
        QCOMPARE(details.count(), 2);
        for (const QVariantList &args : std::as_const(details)) {
            QCOMPARE(args.at(0).value<const EventGenerator *>(), tab.generator());
            // The second argument is the event's zero-based position in the generator: 6 is the
            // last of the seven events.
            QCOMPARE(args.at(1).toInt(), 6);
        }
    }

    // The bottom panel and the details window (through shownEventsReplaced) let go of
    // an event once it has left the table; a reload of the same page keeps it.
    void eventsLeavingTheTableLeaveThePanel_data()
    {
        // Each row names a change made after a row is selected, and whether the tab should report
        // that the shown events were replaced.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("another page") << "page" << true;
        QTest::newRow("cleared table") << "clear" << true;
        QTest::newRow("new filter") << "filter" << true;
        QTest::newRow("file gone") << "remove" << true;
        QTest::newRow("page grows") << "append" << false;
        QTest::newRow("row unselected") << "unselect" << false;
    }

    void eventsLeavingTheTableLeaveThePanel()
    {
        QFETCH(QString, change);
        QFETCH(bool, replaced);
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 12));
        // The tab is built with an empty FilterPack, so setFilter() later acts on a filtered tab.
        LogWidget tab(logPath(), FilterPack(), {});
        loaded(tab, 12);
        TabView view(tab);
        auto *panel = tab.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QVERIFY(panel);
        view.view->selectRow(1);
        // The panel must show something for the selected event before the change, so that its
        // emptying can be seen.
        const int rowsShown = panel->rowCount();
        QVERIFY(rowsShown > 0);

        QSignalSpy replacedSpy(&tab, &LogWidget::shownEventsReplaced);
        if (change == QLatin1String("page")) {
            view.pages->setCurrentPage(1);
        } else if (change == QLatin1String("clear")) {
            tab.clearTable();
        } else if (change == QLatin1String("filter")) {
            FilterPack pack;
            pack.checkId = true;
            pack.id = QStringLiteral("id3");
            tab.setFilter(pack);
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(logPath()));
            tab.refresh();
        } else if (change == QLatin1String("append")) {
            QVERIFY(appendEvents(logPath(), QStringLiteral("more"), 0, 1));
            tab.refresh();
            // 13 events leave three rows on the last page, so the same page grows and the selected
            // event stays on it.
            QTRY_COMPARE(view.rows(), 3);
        } else {
            view.view->clearSelection();
        }
        // The signal may arrive through the loader, so the test polls for the expected count. Zero
        // is expected for the changes that keep the selected event in the table.
        QTRY_COMPARE(replacedSpy.count(), replaced ? 1 : 0);
        QTRY_COMPARE(panel->rowCount(), replaced ? 0 : rowsShown);
        // A second page after a new filter changes nothing more.
        QVERIFY(settled(tab));
        QCOMPARE(replacedSpy.count(), replaced ? 1 : 0);
        QCOMPARE(panel->rowCount(), replaced ? 0 : rowsShown);
        // Only the grown page keeps its selected row; every other change leaves nothing selected.
        QCOMPARE(tab.selectedEvents().size(), size_t(change == QLatin1String("append") ? 1 : 0));
    }

    // Columns fit what every loaded page shows, not only the first one.
    void columnsFitEveryPage_data()
    {
        // Each row leads the tab to a page whose message ids are much longer than those it showed
        // first.
        QTest::addColumn<QString>("change");
        QTest::newRow("to a page of longer values") << "page";
        QTest::newRow("longer values on a growing page") << "append";
        QTest::newRow("filter re-applied after no result") << "filter";
    }

    void columnsFitEveryPage()
    {
        QFETCH(QString, change);
        const QString longPrefix = QStringLiteral("a-message-identifier-of-some-length-");
        FilterPack nothing;
        nothing.checkId = true;
        nothing.id = QStringLiteral("nothing");
        std::unique_ptr<LogWidget> tab;
        // Five long ids followed by five short ones put the short values on the last page, which
        // is the one shown first.
        if (change == QLatin1String("page")) {
            // The page shown first holds the short values.
            QVERIFY(writeEvents(logPath(), longPrefix, 5));
            QVERIFY(appendEvents(logPath(), QStringLiteral("s"), 5, 5));
            tab = std::make_unique<LogWidget>(logPath(), QList<QAction *>());
        } else if (change == QLatin1String("append")) {
            // A page of 100 keeps all five events on one page, so the long ids arrive on the page
            // already shown.
            ConfigHandler::config().messagesPerPage = 100;
            QVERIFY(writeEvents(logPath(), QStringLiteral("s"), 2));
            tab = std::make_unique<LogWidget>(logPath(), QList<QAction *>());
        } else {
            QVERIFY(writeEvents(logPath(), longPrefix, 5));
            // This filter matches no event, so the tab first shows an empty table and gets the
            // long values only when the filter is dropped.
            tab = std::make_unique<LogWidget>(logPath(), nothing, QList<QAction *>());
        }
        tab->resize(900, 400);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        TabView view(*tab);
        if (change == QLatin1String("page")) {
            loaded(*tab, 10);
            view.pages->setCurrentPage(1);
        } else if (change == QLatin1String("append")) {
            loaded(*tab, 2);
            QVERIFY(appendEvents(logPath(), longPrefix, 2, 3));
            tab->refresh();
        } else {
            loaded(*tab, 0);
            tab->setFilter(FilterPack());
        }
        // The test polls until a long id is in the view, which means the new page has been laid
        // out.
        QTRY_VERIFY(!view.messageIds().filter(longPrefix).isEmpty());

        const QHeaderView *header = view.view->horizontalHeader();
        // Every column before the event-name column must be at least as wide as both its content
        // and its header, and the event-name column itself stretches to fill the rest.
        for (int column = 0; column < EventsModel::EventNameColumn; ++column) {
            QVERIFY2(header->sectionSize(column) >= view.view->sizeHintForColumn(column), qPrintable(QString::number(column)));
            QVERIFY(header->sectionSize(column) >= header->sectionSizeHint(column));
        }
        QCOMPARE(header->sectionResizeMode(EventsModel::EventNameColumn), QHeaderView::Stretch);
    }

    // A width the user dragged stays through page loads; the other columns still fit.
    void columnWidthSetByHandIsKept()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("a-message-identifier-of-some-length-"), 5));
        QVERIFY(appendEvents(logPath(), QStringLiteral("s"), 5, 5));
        LogWidget tab(logPath(), {});
        tab.resize(900, 400);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        loaded(tab, 10);
        TabView view(tab);
        QHeaderView *header = view.view->horizontalHeader();
        const int column = EventsModel::MessageIdColumn;
        const int before = header->sectionSize(column);

        // Drag the column's right edge further right.
        const int edge = header->sectionViewportPosition(column) + before - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        // The move carries the left button as held, so the header treats it as a drag of that edge
        // by 37 pixels.
        QMouseEvent move(QEvent::MouseMove, QPoint(edge + 37, y), header->viewport()->mapToGlobal(QPoint(edge + 37, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 37, y));
        // The new width is the old width plus the 37 pixels dragged.
        QCOMPARE(header->sectionSize(column), before + 37);
        const int chosen = header->sectionSize(column);

        // Page 1 holds the long ids, which would widen the column if fitting ignored the width set
        // by hand.
        view.pages->setCurrentPage(1);
        QTRY_COMPARE(view.number(0), 1);
        QCOMPARE(header->sectionSize(column), chosen);
        const int dateColumn = EventsModel::DateTimeColumn;
        QVERIFY(header->sectionSize(dateColumn) >= view.view->sizeHintForColumn(dateColumn));
        // An explicit fitColumns() call also leaves the dragged width alone.
        tab.fitColumns();
        QCOMPARE(header->sectionSize(column), chosen);
    }

    void emptyResultIsSaidInTheTable_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("text");
        // Each row sets the event count, whether a filter that matches nothing is applied, and the
        // text expected in the table, where an empty text means no label.
        QTest::newRow("empty log") << 0 << false << "The log holds no events.";
        QTest::newRow("filter matching nothing") << 3 << true << "No events match this filter.";
        QTest::newRow("events") << 3 << false << QString();
    }

    void emptyResultIsSaidInTheTable()
    {
        QFETCH(int, events);
        QFETCH(bool, filtered);
        QFETCH(QString, text);
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), events));
        FilterPack pack;
        pack.checkId = true;
        pack.id = QStringLiteral("nothing");
        std::unique_ptr<LogWidget> tab =
            filtered ? std::make_unique<LogWidget>(logPath(), pack, QList<QAction *>()) : std::make_unique<LogWidget>(logPath(), QList<QAction *>());
        tab->resize(600, 300);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        TabView view(*tab);
        auto *label = view.view->findChild<QLabel *>(QStringLiteral("emptyTableLabel"));
        QVERIFY(label);
        // Nothing is said before the count is known.
        QVERIFY(!label->isVisible());
        loaded(*tab, filtered ? 0 : events);
        if (text.isEmpty()) {
            QVERIFY(!label->isVisible());
            return;
        }
        QTRY_VERIFY(label->isVisible());
        QCOMPARE(label->text(), text);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        // The label covers the table's whole viewport.
        QCOMPARE(label->geometry(), view.view->viewport()->rect());
        QCOMPARE(tab->feedbackMessage(), QStringLiteral("Events: 0"));

        // It goes with the first event.
        if (filtered) {
            tab->setFilter(FilterPack());
            // Checked without waiting: dropping the filter hides the label at once, before any
            // count comes back.
            QVERIFY(!label->isVisible());
        }
        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 0, 1));
        tab->refresh();
        QTRY_VERIFY(view.rows() > 0);
        QVERIFY(!label->isVisible());
    }

    // A value of many megabytes is shown clipped: neither the table's size hints and
    // painting nor the bottom panel lay all of it out on the GUI thread.
    void hugeValueKeepsTheWindowAnswering()
    {
        // 20 << 20 is 20,971,520 bytes.
        const QByteArray name(20 << 20, 'n');
        QFile file(logPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(journalLine(QStringLiteral("small")));
        // The second line has its text "User logged in" replaced by the 20 MB run, and the checks
        // below read that value as the event's name.
        file.write(QByteArray(journalLine(QStringLiteral("huge"))).replace("User logged in", name));
        file.close();

        auto tab = std::make_unique<LogWidget>(logPath(), QList<QAction *>());
        tab->resize(900, 400);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        QElapsedTimer clock;
        clock.start();
        loaded(*tab, 2);
        // The time taken includes laying out the first page, not only loading it.
        QCoreApplication::processEvents();
        const qint64 firstPage = clock.restart();
        TabView view(*tab);
        // The cell shows DisplayText's clipped form of the name, not the full run.
        QCOMPARE(view.view->model()->index(1, EventsModel::EventNameColumn).data().toString(),
                 DisplayText::clipped(QString::fromLatin1(name)));

        view.view->selectRow(1);
        QCoreApplication::processEvents();
        // Selecting fills the bottom panel, and this time covers that work.
        const qint64 selecting = clock.restart();
        // The whole value is still there for the text view and copies.
        QCOMPARE(tab->selectedEvents().front()->nameEn().size(), name.size());
        // Destroying the tab is timed as well, because freeing it must not lay out the full value
        // either.
        tab.reset();
        const qint64 closing = clock.elapsed();
        qInfo("20 MB event name: first page %lld ms, selecting %lld ms, closing %lld ms", firstPage, selecting, closing);
        // Unclipped, each of these took well over ten seconds.
        QVERIFY2(selecting < 3000, qPrintable(QString::number(selecting)));
        QVERIFY2(firstPage < 10000, qPrintable(QString::number(firstPage)));
        QVERIFY2(closing < 3000, qPrintable(QString::number(closing)));
    }

    void unreadLinesAreReported_data()
    {
        // Each row gives raw file content, the events expected and the lines that could not be
        // read.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("events");
        QTest::addColumn<qint64>("unread");
        const QByteArray good = journalLine(QStringLiteral("ok"));
        QTest::newRow("clean log") << good + good << 2 << qint64(0);
        // Two good lines and two broken ones give 2 events and 2 unread lines.
        QTest::newRow("defective lines") << good + "{\"ISODATE\":\n" + good + "{broken json}\n" << 2 << qint64(2);
        // The second line's date is replaced with a word, so it cannot be read and counts as
        // unread.
        QTest::newRow("no valid date") << good + QByteArray(good).replace("2024-03-01T10:15:02+03:00", "yesterday") << 1 << qint64(1);
    }

    void unreadLinesAreReported()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, events);
        QFETCH(qint64, unread);
        QFile file(logPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();
        LogWidget tab(logPath(), {});
        loaded(tab, events);
        // Unread lines are reported through their own accessor, not through the count message.
        QCOMPARE(tab.unreadLines(), unread);
        // The count of events keeps its own text.
        QCOMPARE(tab.feedbackMessage(), QStringLiteral("Events: %1").arg(events));
    }

    void generatorReadsByPosition()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 7));
        LogWidget tab(logPath(), {});
        loaded(tab, 7);
        const EventGenerator *generator = tab.generator();
        QCOMPARE(generator->count(), 7);
        QCOMPARE(generator->event(0)->messageId(), QStringLiteral("id0"));
        // rawLine returns the line exactly as stored in the file, so it matches what journalLine
        // wrote.
        QCOMPARE(QByteArray::fromStdString(generator->rawLine(6)), journalLine(QStringLiteral("id6")));
        QVERIFY(!generator->event(7));
        // Positions outside 0 to count - 1 give a null event and an empty raw line, not a failure.
        QVERIFY(!generator->event(-1));
        QVERIFY(generator->rawLine(7).empty());

        // Jobs read through it on their own thread while the tab keeps loading.
        QString last;
        // Another thread reads events while the GUI thread keeps refreshing. The last of the 200
        // reads is i = 199, and 199 % 7 = 3, so it gets id3.
        std::thread job([&] {
            for (int i = 0; i < 200; ++i)
                last = generator->event(i % 7)->messageId();
        });
        for (int i = 0; i < 20; ++i) {
            tab.refresh();
            QCoreApplication::processEvents();
        }
        job.join();
        QCOMPARE(last, QStringLiteral("id3"));
    }

    void contextMenu()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 3));
        ConfigHandler::config().favorites = {QStringLiteral("id0")};
        QList<QAction *> actions;
        // Each action carries its name as data, which the tab and the rule below match on.
        for (const char *data : {"print", "filterById", "notifyById", "addToFavs", "removeFromFavs"}) {
            auto *action = new QAction(QString::fromLatin1(data), this);
            action->setData(QString::fromLatin1(data));
            actions << action;
        }
        QAction *print = actions.at(0), *filterById = actions.at(1), *notify = actions.at(2), *add = actions.at(3), *remove = actions.at(4);
        // Print is disabled by the caller here, and the checks below show that the tab leaves its
        // state alone.
        print->setEnabled(false);
        // The rule is registered through a static call, not on this tab, and enables notifying
        // only for the event with id1.
        LogWidget::setContextActionRule(QStringLiteral("notifyById"), [](QAction *action, const Event &event) {
            action->setEnabled(event.messageId() == QLatin1String("id1"));
        });

        LogWidget tab(logPath(), actions);
        tab.resize(600, 300);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        loaded(tab, 3);
        TabView view(tab);
        const auto openMenu = [&view]() -> QMenu * {
            Q_EMIT view.view->customContextMenuRequested(QPoint(5, 5));
            return qobject_cast<QMenu *>(QApplication::activePopupWidget());
        };

        // With nothing selected, no menu opens.
        QVERIFY(!openMenu());

        // Row 0 holds id0, which is a favourite: adding is disabled, removing is enabled, and the
        // rule disables notifying.
        view.view->selectRow(0); // a favourite without notifications
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions(), actions);
        QVERIFY(filterById->isEnabled());
        QVERIFY(!add->isEnabled());
        QVERIFY(remove->isEnabled());
        QVERIFY(!notify->isEnabled());
        QVERIFY(!print->isEnabled());
        menu->close();

        // Row 1 holds id1, which is not a favourite and passes the rule, so adding and notifying
        // are enabled and removing is not.
        view.view->selectRow(1);
        menu = openMenu();
        QVERIFY(menu);
        QVERIFY(add->isEnabled());
        QVERIFY(!remove->isEnabled());
        QVERIFY(notify->isEnabled());
        menu->close();

        print->setEnabled(true);
        // With several rows selected, every action that acts on a single event is disabled, while
        // print keeps the state the caller gave it.
        view.view->selectAll();
        menu = openMenu();
        QVERIFY(menu);
        for (QAction *action : {filterById, notify, add, remove})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QVERIFY(print->isEnabled());
        menu->close();
    }

    void filteredTab()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 7));
        FilterPack pack;
        pack.checkId = true;
        pack.id = QStringLiteral("id3");
        LogWidget tab(logPath(), pack, {});
        QVERIFY(tab.isFiltered());
        loaded(tab, 1);
        TabView view(tab);
        // Only the event matching the filter is counted and shown.
        QCOMPARE(view.messageIds(), QStringList({QStringLiteral("id3")}));

        pack.id = QStringLiteral("id5");
        tab.setFilter(pack);
        QTRY_COMPARE(view.messageIds(), QStringList({QStringLiteral("id5")}));
        // Filtered rows are numbered within the filtered result, so id5 is number 1.
        QCOMPARE(view.number(0), 1);

        LogWidget plain(logPath(), {});
        QVERIFY(!plain.isFiltered());
        QSignalSpy counts(&plain, &LogWidget::countRequest);
        // setFilter on a tab built without a filter sends no count request.
        plain.setFilter(pack);
        QCOMPARE(counts.count(), 0);
    }

    void busyTabKeepsItsPageUntilTheJobIsDone()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 7));
        LogWidget tab(logPath(), {});
        loaded(tab, 7);
        TabView view(tab);

        // While busy, the tab leaves the file alone: refresh() and a page change send no request,
        // and both the page and the count stay as they were.
        tab.setBusy(true);
        QVERIFY(tab.isBusy());
        const std::vector<Event *> page = tab.pageEvents();
        QSignalSpy counts(&tab, &LogWidget::countRequest);
        QSignalSpy done(&tab, &LogWidget::jobDone);
        QVERIFY(appendEvents(logPath(), QStringLiteral("more"), 0, 5));
        tab.refresh();
        view.pages->setCurrentPage(1);
        QCOMPARE(counts.count(), 0);
        QCOMPARE(tab.pageEvents(), page);
        QCOMPARE(tab.generator()->count(), 7);

        // Jobs release the tab from their own thread.
        std::thread job([&tab] { tab.setBusy(false); });
        job.join();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(!tab.isBusy());
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("Events: 12"));
        // The page asked for while busy, page 1, is the one shown after the release.
        QTRY_COMPARE(view.number(0), 1);
        QCOMPARE(tab.generator()->count(), 12);
    }

    void closingWhileWorkIsInFlight_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<bool>("waitForLoad");
        // 60,000 events keep the first scan running when the tab is destroyed; the second row
        // waits until a page load has been asked for.
        QTest::newRow("during a long scan") << 60000 << false;
        QTest::newRow("with a page on its way") << 7 << true;
    }

    void closingWhileWorkIsInFlight()
    {
        QFETCH(int, events);
        QFETCH(bool, waitForLoad);
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), events));
        auto tab = std::make_unique<LogWidget>(logPath(), QList<QAction *>());
        QSignalSpy loads(tab.get(), &LogWidget::loadRequest);
        tab->refresh();
        if (waitForLoad)
            QTRY_COMPARE(loads.count(), 1);
        QElapsedTimer clock;
        clock.start();
        // Destroying the tab must stop its work within five seconds.
        tab.reset();
        QVERIFY2(clock.elapsed() < 5000, "the scan was not stopped");
        // Any answers still queued for the destroyed tab are delivered here, and they must not
        // touch it.
        QCoreApplication::processEvents();
    }

    // A compressed log is read where it is: nothing is unpacked beside it or in the
    // temporary folder, and a filtered tab reads the same file.
    void compressedLogReadInPlace()
    {
        const QString plain = logPath();
        const QString gz = plain + QStringLiteral(".gz");
        QVERIFY(writeEvents(plain, QStringLiteral("gz"), 7));
        QVERIFY(gzip(plain, gz));
        QVERIFY(QFile::remove(plain));
        // A temporary folder of this test's own, where anything unpacked would show.
        QTemporaryDir temp;
        // qgetenv returns a null array when TMPDIR is unset, which the guard below uses to tell
        // unsetting apart from restoring.
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        // The guard restores TMPDIR even when a check below ends the test early.
        const auto restoreTmpdir = qScopeGuard([&tmpdir] {
            if (tmpdir.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmpdir);
        });

        auto tab = std::make_unique<LogWidget>(gz, QList<QAction *>());
        // The tab keeps the path it was given instead of a path to an unpacked copy.
        QCOMPARE(tab->path(), gz);
        loaded(*tab, 7);
        // With five rows a page, seven events leave gz5 and gz6 on the last page.
        QCOMPARE(TabView(*tab).messageId(1), QStringLiteral("gz6"));
        QVERIFY(tab->damagedEvents().empty());

        auto filtered = std::make_unique<LogWidget>(tab->path(), FilterPack::forMessageId(QStringLiteral("gz3")), QList<QAction *>());
        loaded(*filtered, 1);
        QCOMPARE(TabView(*filtered).messageId(0), QStringLiteral("gz3"));

        // After both tabs have loaded, only the archive is left in the log directory.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("events.gz")});
        QVERIFY(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // A truncated archive shows the events it could read, names the file and says that
    // they may be altered (the member's checksum cannot be checked), in the plain tab and
    // in a filtered one; the rows concerned carry a warning.
    void damagedArchive()
    {
        const QString gz = logPath() + QStringLiteral(".gz");
        // 20,000 events make an archive big enough that cutting it to half its size loses part of
        // its data.
        QVERIFY(writeEvents(logPath(), QStringLiteral("id"), 20000));
        QVERIFY(gzip(logPath(), gz));
        QFile archive(gz);
        QVERIFY(archive.open(QIODevice::ReadWrite));
        QVERIFY(archive.resize(archive.size() / 2));
        archive.close();

        LogWidget tab(gz, {});
        tab.refresh();
        // The test polls until a damaged range is known and the feedback has gone back to a status
        // message.
        QTRY_VERIFY_WITH_TIMEOUT(!tab.damagedEvents().empty() && tab.feedbackKind() == LogWidget::StatusFeedback, 10000);
        const int before = tab.generator()->count();
        QVERIFY(before > 0 && before < 20000);
        // The damage is one range, from event 1 to the last event read.
        QCOMPARE(tab.damagedEvents().size(), size_t(1));
        QCOMPARE(tab.damagedEvents()[0].first, qint64(1));
        QCOMPARE(tab.damagedEvents()[0].last, qint64(before));
        QCOMPARE(tab.feedbackMessage(),
                 QStringLiteral("Events: %1    events.gz is damaged: events 1–%1 may be altered, and its later events are lost.").arg(before));
        QTRY_VERIFY(TabView(tab).rows() > 0);
        // The last event shown is the last one read, marked as suspect.
        QCOMPARE(TabView(tab).number(TabView(tab).rows() - 1), before);
        const QModelIndex last = TabView(tab).view->model()->index(TabView(tab).rows() - 1, EventsModel::NumberColumn);
        // Suspect rows carry an icon and a tooltip in the number column.
        QVERIFY(last.data(Qt::DecorationRole).canConvert<QIcon>());
        QCOMPARE(last.data(Qt::ToolTipRole).toString(), QStringLiteral("This event may be altered: its compressed file failed its check."));

        // A filtered tab tells of the damage with its own events.
        LogWidget filtered(gz, FilterPack::forMessageId(QStringLiteral("id0")), {});
        filtered.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(filtered.feedbackMessage(),
                                  QStringLiteral("Events: 1    events.gz is damaged: events 1–1 may be altered, and its later events are lost."), 10000);
        // The filtered tab reports its own single event as damaged, not the plain tab's count.
        QCOMPARE(filtered.generator()->count(), 1);

        // Whole again: the plain count comes back, and the rows lose their mark.
        QVERIFY(gzip(logPath(), gz));
        tab.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(tab.feedbackMessage(), QStringLiteral("Events: 20000"), 10000);
        // The repaired archive clears the damaged ranges on the next refresh, and the first row
        // loses its icon.
        QVERIFY(tab.damagedEvents().empty());
        QTRY_VERIFY(TabView(tab).rows() > 0);
        QVERIFY(TabView(tab).view->model()->index(0, EventsModel::NumberColumn).data(Qt::DecorationRole).isNull());
    }

    // Not gzip at all: not a compressed log, whatever its name says.
    void textNamedLikeAnArchive()
    {
        // Only the name ends in .gz; the content is plain text.
        const QString gz = logPath() + QStringLiteral(".gz");
        QFile archive(gz);
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.write("just text\n");
        archive.close();
        LogWidget tab(gz, {});
        tab.refresh();
        // The tab judges the file by its content and gives its own message for it, not the generic
        // one for an unreadable log.
        QTRY_COMPARE(tab.feedbackMessage(), QStringLiteral("The file is not a gzip-compressed log."));
        QCOMPARE(TabView(tab).rows(), 0);
    }
};

// Builds the application, calling initMain() first, and runs each private slot as a test.
QTEST_MAIN(LogWidgetTest)
#include "logwidgettest.moc"
