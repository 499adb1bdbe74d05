// The summary tree from given counts and from a real count on the dialog's thread.
#include "SummaryDialog.h"
#include "LogFile.h"
#include "OutputTestSupport.h"
#include "SummaryParser.h"

#include <QHeaderView>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <thread>

class SummaryDialogTest : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before the application object exists, so this environment applies
    // to every dialog built below.
    static void initMain()
    {
        useOutputTestEnvironment();
    }

private:
    // Holds what one filterRequest carried; priority -1 means no signal arrived.
    struct Request {
        int priority = -1;
        QString source;
    };

    static QStringList headers(const QStandardItemModel *model)
    {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->headerData(column, Qt::Horizontal).toString();
        return texts;
    }
    // Reads the five columns the dialog's headers name, under parent.
    static QStringList rowTexts(const QStandardItemModel *model, int row, const QModelIndex &parent = QModelIndex())
    {
        QStringList texts;
        for (int column = 0; column < 5; ++column)
            texts << model->index(row, column, parent).data().toString();
        return texts;
    }
    // The row whose column 0 (top level) or column 1 (child) shows text.
    static QModelIndex rowOf(const QStandardItemModel *model, const QString &text, const QModelIndex &parent = QModelIndex())
    {
        // Top-level rows name the priority in column 0; child rows leave column 0 empty and name
        // the source in column 1. The index returned is in column 0, so callers can use its row or
        // pass it as a parent.
        const int column = parent.isValid() ? 1 : 0;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            if (model->index(row, column, parent).data().toString() == text)
                return model->index(row, 0, parent);
        }
        return QModelIndex();
    }

    // Hour, day and week counts per priority and source; "mystery" is a key the dictionary does
    // not name.
    static MapForCounts sampleCounts()
    {
        MapForCounts counts;
        counts[Event::Error][QStringLiteral("pam")] = {1, 2, 3};
        counts[Event::Error][QStringLiteral("sudo")] = {0, 4, 10};
        counts[Event::Error][QStringLiteral("mystery")] = {5, 5, 5};
        counts[Event::Notice][QStringLiteral("pam")] = {0, 0, 7};
        return counts;
    }

    static Request doubleClick(SummaryDialog &dialog, const QModelIndex &index)
    {
        Request request;
        // The connection lives only as long as this context, so the lambda, which writes into the
        // local request, is gone once this function returns.
        QObject context;
        QObject::connect(&dialog, &SummaryDialog::filterRequest, &context, [&request](Event::Priority priority, const QString &source) {
            request.priority = priority;
            request.source = source;
        });
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        // The signal is emitted directly rather than by a mouse event; the request is read right
        // after, so the dialog must answer within the emission.
        Q_EMIT tree->doubleClicked(index);
        return request;
    }

private Q_SLOTS:
    void treeOfCounts()
    {
        QTemporaryDir dir;
        SummaryDialog dialog(dir.filePath(QStringLiteral("events")));
        QCOMPARE(dialog.objectName(), QStringLiteral("SummaryDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Summary of events"));
        QVERIFY(!dialog.isVisible());
        // Setting counts is what shows the dialog.
        dialog.setCountsForSummary(sampleCounts());
        QVERIFY(dialog.isVisible());

        const QStandardItemModel *model = dialog.model();
        QCOMPARE(dialog.findChild<QTreeView *>(QStringLiteral("treeView"))->model(), model);
        QCOMPARE(headers(model), (QStringList{"Priority", "Source", "Hour", "Day", "Week"}));
        QCOMPARE(model->rowCount(), 2);

        // Each priority's row holds the sums of its sources, column by column.
        const QModelIndex error = rowOf(model, QStringLiteral("error"));
        QVERIFY(error.isValid());
        // Column sums of the three sources: 1+0+5 = 6, 2+4+5 = 11, 3+10+5 = 18.
        QCOMPARE(rowTexts(model, error.row()), (QStringList{"error", "-", "6", "11", "18"}));
        QCOMPARE(model->rowCount(error), 3);
        QCOMPARE(rowTexts(model, rowOf(model, QStringLiteral("PAM modules"), error).row(), error), (QStringList{"", "PAM modules", "1", "2", "3"}));
        QCOMPARE(rowTexts(model, rowOf(model, QStringLiteral("Privilege elevation"), error).row(), error),
                 (QStringList{"", "Privilege elevation", "0", "4", "10"}));
        // A source the dictionary does not know keeps its counts, with no name.
        QCOMPARE(rowTexts(model, rowOf(model, QString(), error).row(), error), (QStringList{"", "", "5", "5", "5"}));

        const QModelIndex notice = rowOf(model, QStringLiteral("notice"));
        QCOMPARE(rowTexts(model, notice.row()), (QStringList{"notice", "-", "0", "0", "7"}));
    }

    void doubleClickAsksForAFilter()
    {
        QTemporaryDir dir;
        SummaryDialog dialog(dir.filePath(QStringLiteral("events")));
        dialog.setCountsForSummary(sampleCounts());
        const QStandardItemModel *model = dialog.model();
        const QModelIndex error = rowOf(model, QStringLiteral("error"));

        // A priority's row: by priority alone, whichever cell.
        for (int column = 0; column < 5; ++column) {
            const Request request = doubleClick(dialog, model->index(error.row(), column));
            QCOMPARE(request.priority, int(Event::Error));
            QVERIFY(request.source.isEmpty());
        }
        // A source's row: its key, also for a source without a name.
        const QModelIndex sudo = rowOf(model, QStringLiteral("Privilege elevation"), error);
        // Any cell of a source row, here column 3, gives that source.
        Request request = doubleClick(dialog, model->index(sudo.row(), 3, error));
        QCOMPARE(request.priority, int(Event::Error));
        QCOMPARE(request.source, QStringLiteral("sudo"));
        const QModelIndex unknown = rowOf(model, QString(), error);
        // The unnamed row is found by its empty name and still gives its key, "mystery".
        request = doubleClick(dialog, model->index(unknown.row(), 0, error));
        QCOMPARE(request.source, QStringLiteral("mystery"));
    }

    void noEventsStillShowsTheDialog()
    {
        QTemporaryDir dir;
        SummaryDialog dialog(dir.filePath(QStringLiteral("events")));
        dialog.setCountsForSummary(sampleCounts());
        // Hidden first, so the check below proves that empty counts show the dialog again.
        dialog.hide();
        dialog.setCountsForSummary(MapForCounts());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.model()->rowCount(), 0);
        QCOMPARE(headers(dialog.model()), (QStringList{"Priority", "Source", "Hour", "Day", "Week"}));
    }

    // The counting runs on the dialog's thread; the answer builds the tree and shows it.
    void countsTheLogOnItsThread()
    {
        // Times relative to now decide the columns: 30 minutes ago is in hour, day and week; 3
        // days ago in week only; sudo's 8 days ago in none, so it gets no row and error has one
        // child with 1, 1, 2.
        const QDateTime now = QDateTime::currentDateTime();
        QByteArray journal;
        journal += journalLine(0, {}, "err", "pam", now.addSecs(-1800));
        journal += journalLine(0, {}, "err", "pam", now.addDays(-3));
        journal += journalLine(0, {}, "err", "sudo", now.addDays(-8));
        journal += journalLine(0, {}, "notice", "foo", now.addSecs(-60));
        LogFixture log(journal);

        SummaryDialog dialog(log.path());
        QVERIFY(dialog.canCount());
        QVERIFY(dialog.requestCount());
        // A second request is refused while the first is in flight.
        QVERIFY(!dialog.requestCount()); // the first count is still on its way
        QTRY_VERIFY(dialog.isVisible());
        const QStandardItemModel *model = dialog.model();
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex error = rowOf(model, QStringLiteral("error"));
        QCOMPARE(rowTexts(model, error.row()), (QStringList{"error", "-", "1", "1", "2"}));
        QCOMPARE(model->rowCount(error), 1);
        const QModelIndex notice = rowOf(model, QStringLiteral("notice"));
        QCOMPARE(rowTexts(model, 0, notice), (QStringList{"", "Unknown source", "1", "1", "1"}));
        // Once the answer has come, counting can be asked for again.
        QVERIFY(dialog.canCount());
    }

    // While another thread scans through the dialog's parser, asking for a count returns
    // at once; the counts come when that scan is done.
    void neverWaitsForTheParser()
    {
        const QDateTime now = QDateTime::currentDateTime();
        LogFixture log(journalLine(0, {}, "err", "pam", now.addSecs(-60)) + journalLine(1, {}, "notice", "pam", now.addSecs(-120)));
        SummaryDialog dialog(log.path());
        QSemaphore holding;
        QSemaphore release;
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        QObject context;
        // Progress is reported under the parser's lock, from the thread that scans.
        connect(
            dialog.parser(),
            &AbstractLogParser::percentRead,
            &context,
            [&](int) {
                // Only the first progress report blocks; later ones go straight through.
                if (held.exchange(true))
                    return;
                holding.release();
                // Bounded: a dialog that waits for the parser must not hang the test.
                release.tryAcquire(1, 10000);
                released = true;
            },
            Qt::DirectConnection);
        // The scan runs on its own thread, so the parser's lock is held while the main thread goes
        // on.
        std::thread job([&] {
            dialog.parser()->countForSummary();
        });
        // Waits until the scanning thread is blocked inside the progress report, that is, while it
        // holds the lock.
        QVERIFY(holding.tryAcquire(1, 10000));
        QVERIFY(dialog.canCount());
        QVERIFY(dialog.requestCount());
        // The request returned while the scan was still blocked, so it did not wait for the lock.
        QVERIFY(!released);
        QVERIFY(!dialog.isVisible());

        // Lets the scan finish; the dialog's own count can then run and show the tree.
        release.release();
        job.join();
        QTRY_VERIFY(dialog.isVisible());
        QCOMPARE(dialog.model()->rowCount(), 2);
    }

    void unreadableLogIsNotCounted()
    {
        QTemporaryDir dir;
        SummaryDialog missing(dir.filePath(QStringLiteral("missing")));
        // A missing file can neither be counted nor asked for.
        QVERIFY(!missing.canCount());
        QVERIFY(!missing.requestCount());

        QFile garbage(dir.filePath(QStringLiteral("garbage")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a journal\n");
        garbage.close();
        // Text that is not a journal is rejected from the first bytes.
        QVERIFY(!SummaryDialog(garbage.fileName()).canCount());

        // Passed over by the first bytes, refused by the check before the count: the
        // dialog stays hidden and can be asked again.
        QFile late(dir.filePath(QStringLiteral("late")));
        QVERIFY(late.open(QIODevice::WriteOnly));
        // PeekBytes + 16 blank lines push the foreign text past the peeked bytes, so only the
        // check before counting sees it.
        late.write(QByteArray(LogFile::PeekBytes + 16, '\n') + "not a journal\n");
        late.close();
        SummaryDialog refused(late.fileName());
        QVERIFY(refused.requestCount());
        // After the refusal the dialog accepts requests again and stays hidden.
        QTRY_VERIFY(refused.canCount());
        QVERIFY(!refused.isVisible());

        // An empty log is a log without events.
        QFile empty(dir.filePath(QStringLiteral("empty")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        SummaryDialog dialog(empty.fileName());
        // An empty file is counted and shows a tree with no rows.
        QVERIFY(dialog.requestCount());
        QTRY_VERIFY(dialog.isVisible());
        QCOMPARE(dialog.model()->rowCount(), 0);
    }
};

// Builds the application after initMain, then runs each private slot in turn.
QTEST_MAIN(SummaryDialogTest)
#include "summarydialogtest.moc"
