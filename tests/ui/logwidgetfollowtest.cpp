#include "LogTabTestSupport.h"

#include "Event.h"
#include "LogFileWatcher.h"
#include "MainLogWidget.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

// The main log tab following its file: new events, the user's place, and rotation.
class LogWidgetFollowTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { useLogTabTestEnvironment(); }

private:
    enum Rotation { RenameAndRecreate, DeleteAndRecreate, RenameOver, CopyTruncate };

    QString logPath() const { return m_dir->filePath(QStringLiteral("events")); }

    // Replaces the log at logPath() by one holding count events "rotated0"...; their lines
    // are longer than the old ones, so old offsets do not fit the new file.
    bool rotate(Rotation how, int count)
    {
        const QString path = logPath();
        const QString rotated = path + QStringLiteral(".1");
        switch (how) {
        case RenameAndRecreate:
            return QFile::rename(path, rotated) && writeEvents(path, QStringLiteral("rotated"), count);
        case DeleteAndRecreate:
            return QFile::remove(path) && writeEvents(path, QStringLiteral("rotated"), count);
        case RenameOver:
            return writeEvents(rotated, QStringLiteral("rotated"), count)
                && std::rename(QFile::encodeName(rotated).constData(), QFile::encodeName(path).constData()) == 0;
        case CopyTruncate: {
            if (!QFile::copy(path, rotated))
                return false;
            QByteArray data;
            for (int i = 0; i < count; ++i)
                data += journalLine(QStringLiteral("rotated%1").arg(i));
            QFile file(path);
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
        }
        }
        return false;
    }

    std::unique_ptr<MainLogWidget> followedTab(int events)
    {
        if (!writeEvents(logPath(), QStringLiteral("old"), events))
            return nullptr;
        return shownFollowedTab(logPath());
    }

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = freshLogTabDir();
        QVERIFY(m_dir->isValid());
    }

    void followsToTheNewLastPage()
    {
        auto tab = followedTab(10);
        QVERIFY(tab);
        QVERIFY(tab->isFollowing());
        TabView view(*tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 10"));
        QTRY_COMPARE(view.rows(), 5);
        QCOMPARE(view.page(), 2);

        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 0, 3));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 13"));
        QTRY_COMPARE(view.messageIds(), QStringList({QStringLiteral("new0"), QStringLiteral("new1"), QStringLiteral("new2")}));
        QCOMPARE(view.page(), 3);
        QCOMPARE(view.pageCount(), 3);
    }

    void staysOnAnEarlierPage()
    {
        auto tab = followedTab(10);
        QVERIFY(tab);
        TabView view(*tab);
        QTRY_COMPARE(view.rows(), 5);
        view.pages->setCurrentPage(1);
        QTRY_COMPARE(view.number(0), 1);

        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 0, 6));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 16"));
        QTRY_COMPARE(view.pageCount(), 4);
        QCOMPARE(view.page(), 1);
        QCOMPARE(view.number(0), 1);
    }

    void staysWhereTheUserScrolled()
    {
        ConfigHandler::config().messagesPerPage = 100;
        auto tab = followedTab(150);
        QVERIFY(tab);
        TabView view(*tab);
        QTRY_COMPARE(view.rows(), 50);
        QVERIFY(view.scrollBar()->maximum() > 0);
        QVERIFY(view.scrolledToEnd());

        // At the end, the view keeps to the newest event.
        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 0, 10));
        QTRY_COMPARE(view.rows(), 60);
        QVERIFY(view.scrolledToEnd());

        // Scrolled up, it stays put, also with a selected row out of view (the row kept
        // through the reload must not pull the view back to it).
        view.view->selectRow(0);
        const int scrolledTo = view.scrollBar()->maximum() / 2;
        view.scrollBar()->setValue(scrolledTo);
        QVERIFY(!view.view->viewport()->rect().intersects(view.view->visualRect(view.view->currentIndex())));
        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 10, 10));
        QTRY_COMPARE(view.rows(), 70);
        QCOMPARE(view.page(), 2);
        QCOMPARE(view.scrollBar()->value(), scrolledTo);
        // The events that came meanwhile are counted for the way back.
        QCOMPARE(tab->newEventsWaiting(), 10);
    }

    // Reloads of the growing page keep the selection and the current row on their event,
    // so that the keyboard goes on from there (it starts at the first row without one).
    void keyboardGoesOnFromTheRowWhileTheLogGrows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expectedRow"); // -1: the page's last row; -2: some rows further down
        QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 21;
        QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier) << 19;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << -2;
        QTest::newRow("ctrl+end") << int(Qt::Key_End) << int(Qt::ControlModifier) << -1;
    }

    void keyboardGoesOnFromTheRowWhileTheLogGrows()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expectedRow);
        ConfigHandler::config().messagesPerPage = 100;
        auto tab = followedTab(40);
        QVERIFY(tab);
        TabView view(*tab);
        QTRY_COMPARE(view.rows(), 40);
        const QModelIndex clicked = view.view->model()->index(20, EventsModel::MessageIdColumn);
        view.view->scrollTo(clicked);
        QTest::mouseClick(view.view->viewport(), Qt::LeftButton, {}, view.view->visualRect(clicked).center());
        QCOMPARE(view.view->currentIndex().row(), 20);

        for (int i = 0; i < 3; ++i) {
            QVERIFY(appendEvents(logPath(), QStringLiteral("new"), i, 1));
            QTRY_COMPARE(view.rows(), 41 + i);
        }
        QCOMPARE(view.view->currentIndex().row(), 20);
        QCOMPARE(view.view->currentIndex().column(), int(EventsModel::MessageIdColumn));
        QCOMPARE(tab->selectedEvents().size(), size_t(1));
        QCOMPARE(tab->selectedEvents().front()->number(), 21);

        QTest::keyClick(view.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const int row = view.view->currentIndex().row();
        if (expectedRow == -1)
            QCOMPARE(row, view.rows() - 1);
        else if (expectedRow == -2)
            QVERIFY2(row > 21, qPrintable(QString::number(row)));
        else
            QCOMPARE(row, expectedRow);
        QCOMPARE(tab->selectedEvents().size(), size_t(1));
        QCOMPARE(tab->selectedEvents().front()->number(), row + 1);
    }

    // At the end of a growing log the view follows the newest events, but not so far
    // that the user's row leaves the screen, nor onto a new page.
    void followingKeepsTheSelectedRowInView_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("batches");
        QTest::newRow("on the page") << 100 << 40 << 6;
        QTest::newRow("over a page break") << 42 << 40 << 6;
    }

    void followingKeepsTheSelectedRowInView()
    {
        QFETCH(int, pageSize);
        QFETCH(int, events);
        QFETCH(int, batches);
        ConfigHandler::config().messagesPerPage = pageSize;
        auto tab = followedTab(events);
        QVERIFY(tab);
        TabView view(*tab);
        QTRY_COMPARE(view.rows(), events);
        QVERIFY(view.scrolledToEnd());
        const int lastRow = events - 1;
        const QModelIndex last = view.view->model()->index(lastRow, EventsModel::MessageIdColumn);
        QTest::mouseClick(view.view->viewport(), Qt::LeftButton, {}, view.view->visualRect(last).center());
        QCOMPARE(tab->selectedEvents().front()->number(), events);
        const QRect viewport = view.view->viewport()->rect();
        const int perBatch = viewport.height() / view.view->rowHeight(lastRow) / 2 + 1;

        int total = events;
        for (int batch = 0; batch < batches; ++batch) {
            QVERIFY(appendEvents(logPath(), QStringLiteral("new"), total, perBatch));
            total += perBatch;
            QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: %1").arg(total));
            QTRY_COMPARE(view.rows(), std::min(total, pageSize));
            QCOMPARE(view.page(), 1);
            const QModelIndex current = view.view->currentIndex();
            QCOMPARE(current.row(), lastRow);
            QVERIFY2(viewport.contains(view.view->visualRect(current)), qPrintable(QStringLiteral("batch %1").arg(batch)));
            QCOMPARE(tab->selectedEvents().front()->number(), events);
        }

    }

    // While the user is at a row (pointing at the table, or with a row selected) the
    // growing log does not move the rows: the button beside the page bar counts the new
    // events, and a click on it, or End, goes back to following.
    void followingHoldsTheViewForTheUser_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("point");
        QTest::addColumn<bool>("byEnd");
        QTest::newRow("selected row, button") << 100 << true << false << false;
        QTest::newRow("pointer over the table, button") << 100 << false << true << false;
        QTest::newRow("clicked row, End") << 100 << true << true << true;
        QTest::newRow("pointer over the table, End") << 100 << false << true << true;
        QTest::newRow("selected row over a page break, button") << 42 << true << false << false;
    }

    void followingHoldsTheViewForTheUser()
    {
        QFETCH(int, pageSize);
        QFETCH(bool, select);
        QFETCH(bool, point);
        QFETCH(bool, byEnd);
        ConfigHandler::config().messagesPerPage = pageSize;
        auto tab = followedTab(40);
        QVERIFY(tab);
        TabView view(*tab);
        QTRY_COMPARE(view.rows(), 40);
        QVERIFY(view.scrolledToEnd());
        auto *button = tab->findChild<QPushButton *>(QStringLiteral("newEventsButton"));
        QVERIFY(button);
        QVERIFY(button->isHidden());

        // A row in the middle of the viewport, as the user aims at it.
        const QPoint aim = view.view->viewport()->rect().center();
        const QModelIndex aimed = view.view->indexAt(aim);
        QVERIFY(aimed.isValid());
        const int aimedNumber = view.number(aimed.row());
        if (select && point)
            QTest::mouseClick(view.view->viewport(), Qt::LeftButton, {}, aim);
        else if (select)
            view.view->selectRow(aimed.row());
        else {
            // From elsewhere, so that the pointer comes onto the table.
            QTest::mouseMove(view.pages);
            QTest::mouseMove(view.view->viewport(), aim);
        }
        const int scrolledTo = view.scrollBar()->value();

        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 0, 5));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 45"));
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("5 new events"));
        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 5, 3));
        QTRY_COMPARE(button->text(), QStringLiteral("8 new events"));
        QCOMPARE(tab->newEventsWaiting(), 8);
        QTRY_COMPARE(view.rows(), std::min(48, pageSize));
        // Nothing moved under the pointer.
        QCOMPARE(view.page(), 1);
        QCOMPARE(view.scrollBar()->value(), scrolledTo);
        QCOMPARE(view.number(view.view->indexAt(aim).row()), aimedNumber);
        if (select)
            QCOMPARE(tab->selectedEvents().front()->number(), aimedNumber);

        if (byEnd)
            QTest::keyClick(view.view, Qt::Key_End);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isHidden());
        QCOMPARE(tab->newEventsWaiting(), 0);
        QVERIFY(tab->selectedEvents().empty());
        QTRY_COMPARE(view.page(), view.pageCount());
        QTRY_COMPARE(view.number(view.rows() - 1), 48);
        QTRY_VERIFY(view.scrolledToEnd());

        // Following again, even with the pointer still on the table after End.
        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 8, 2));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 50"));
        QTRY_COMPARE(view.number(view.rows() - 1), 50);
        QVERIFY(view.scrolledToEnd());
        QVERIFY(button->isHidden());
    }

    // A filtered tab of the followed log follows it as well.
    void filteredTabFollows()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("old"), 6));
        auto tab = std::make_unique<MainLogWidget>(logPath(), FilterPack::forMessageId(QStringLiteral("old2")), QList<QAction *>());
        tab->setFollowInterval(20);
        tab->startReading();
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 1"));
        QVERIFY(appendEvents(logPath(), QStringLiteral("old"), 0, 4));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 2"));
        TabView view(*tab);
        QTRY_COMPARE(view.rows(), 2);
        QCOMPARE(view.messageIds(), QStringList({QStringLiteral("old2"), QStringLiteral("old2")}));
        QCOMPARE(view.number(1), 2);
    }

    void stopReadingStopsFollowing()
    {
        auto tab = followedTab(3);
        QVERIFY(tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 3"));
        tab->stopReading();
        QVERIFY(!tab->isFollowing());
        QSignalSpy counts(tab.get(), &LogWidget::countRequest);
        // A watcher of its own, slower than the tab's: once it reports the append, a tab
        // still following would have asked for a count.
        LogFileWatcher witness(logPath());
        witness.setInterval(200);
        QSignalSpy seen(&witness, &LogFileWatcher::changed);
        witness.setActive(true);
        QVERIFY(appendEvents(logPath(), QStringLiteral("new"), 0, 2));
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
        QCOMPARE(counts.count(), 0);
        tab->startReading();
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 5"));
    }

    void rotation_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("newEvents");
        QTest::addColumn<bool>("watching");
        QTest::newRow("rename and recreate, smaller") << int(RenameAndRecreate) << 3 << true;
        QTest::newRow("rename and recreate, bigger") << int(RenameAndRecreate) << 14 << true;
        QTest::newRow("delete and recreate, bigger") << int(DeleteAndRecreate) << 14 << true;
        QTest::newRow("rename over the path, bigger") << int(RenameOver) << 14 << true;
        QTest::newRow("copytruncate, bigger") << int(CopyTruncate) << 14 << true;
        QTest::newRow("recreated empty") << int(RenameAndRecreate) << 0 << true;
        // Not following: the next refresh alone must notice the new file.
        QTest::newRow("unwatched rename, bigger") << int(RenameAndRecreate) << 14 << false;
        QTest::newRow("unwatched copytruncate, bigger") << int(CopyTruncate) << 14 << false;
    }

    void rotation()
    {
        QFETCH(int, how);
        QFETCH(int, newEvents);
        QFETCH(bool, watching);
        auto tab = followedTab(10);
        QVERIFY(tab);
        TabView view(*tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 10"));
        QTRY_COMPARE(view.rows(), 5);
        if (!watching)
            tab->stopReading();

        QVERIFY(rotate(Rotation(how), newEvents));
        if (!watching)
            tab->startReading();
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: %1").arg(newEvents));
        const int lastRows = newEvents == 0 ? 0 : (newEvents - 1) % 5 + 1;
        QTRY_COMPARE(view.rows(), lastRows);
        for (const QString &id : view.messageIds())
            QVERIFY2(id.startsWith(QLatin1String("rotated")), qPrintable(id));
        // Every position of the list is a line of the new file, in its order.
        for (int i = 0; i < newEvents; ++i) {
            const std::unique_ptr<Event> event = tab->generator()->event(i);
            QVERIFY2(event, qPrintable(QString::number(i)));
            QCOMPARE(event->messageId(), QStringLiteral("rotated%1").arg(i));
        }

        // And the new file is followed from then on.
        QVERIFY(appendEvents(logPath(), QStringLiteral("later"), 0, 1));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: %1").arg(newEvents + 1));
        QTRY_COMPARE(view.messageId(view.rows() - 1), QStringLiteral("later0"));
    }

    void rotationEndsAClearedView()
    {
        auto tab = followedTab(10);
        QVERIFY(tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 10"));
        tab->clearTable();
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 0"));
        // Everything in the new file came after the clearing.
        QVERIFY(rotate(RenameAndRecreate, 3));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 3"));
    }

    void logAppearingLaterIsPickedUp()
    {
        auto tab = followedTab(2);
        QVERIFY(tab);
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 2"));
        QVERIFY(QFile::rename(logPath(), logPath() + QStringLiteral(".1")));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Can't open log file."));
        QVERIFY(writeEvents(logPath(), QStringLiteral("new"), 4));
        QTRY_COMPARE(tab->feedbackMessage(), QStringLiteral("Events: 4"));
    }

    void watcherCoalescesBursts()
    {
        QVERIFY(writeEvents(logPath(), QStringLiteral("old"), 1));
        LogFileWatcher watcher(logPath());
        watcher.setInterval(100);
        QSignalSpy changed(&watcher, &LogFileWatcher::changed);
        watcher.setActive(true);
        // Slower: by the time it reports the burst, a second report of the first would
        // have come.
        LogFileWatcher witness(logPath());
        witness.setInterval(350);
        QSignalSpy seen(&witness, &LogFileWatcher::changed);
        witness.setActive(true);
        for (int i = 0; i < 20; ++i)
            QVERIFY(appendEvents(logPath(), QStringLiteral("new"), i, 1));
        QTRY_COMPARE(changed.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
        QCOMPARE(seen.count(), 1);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(LogWidgetFollowTest)
#include "logwidgetfollowtest.moc"
