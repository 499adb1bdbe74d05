// Export and print from the main window as a user reaches them: the actions, the scope
// dialogs, the save and print dialogs, the job on its own thread and what it reports.
#include "EventsModel.h"
#include "EventsPrinter.h"
#include "LogWidget.h"
#include "MainWindow.h"
#include "OutputController.h"
#include "OutputJobs.h"

#include "../SystemRootTestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include <unistd.h>

namespace
{
QTemporaryDir *systemRoot = nullptr;
QTemporaryDir *settingsHome = nullptr;

QByteArray journalLine(int n)
{
    return QByteArrayLiteral("{\"ISODATE\":\"2024-03-01T10:11:") + QByteArray::number(10 + n % 50)
        + QByteArrayLiteral("+03:00\",\"HOST\":\"ws1\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"message_id\":\"m") + QByteArray::number(n)
        + QByteArrayLiteral("\",\"name_en\":\"Say \\\"hi\\\"\",\"pid\":") + QByteArray::number(100 + n) + QByteArrayLiteral("}}}\n");
}

QByteArray journal(int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += journalLine(i);
    return bytes;
}

QString mainLogPath()
{
    return systemRoot->path() + QStringLiteral("/tavrel/log/orvan/events");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next modal dialog once it is up: answer gets it and closes it.
void answerModal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

}

class MainWindowOutputTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;
    QTemporaryDir m_out;

    LogWidget *tab() const
    {
        return qobject_cast<LogWidget *>(m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentWidget());
    }
    QTableView *view() const
    {
        return tab()->findChild<QTableView *>(QStringLiteral("eventsView"));
    }
    QAction *actionByToolTip(const QString &toolTip) const
    {
        for (QAction *action : m_window->findChildren<QAction *>()) {
            if (action->toolTip() == toolTip)
                return action;
        }
        return nullptr;
    }
    // Waits for the job to end and the tab to show its count again.
    bool jobEnded() const
    {
        return QTest::qWaitFor(
            [this] {
                return m_window->outputController()->outputJobs()->runningJobs() == 0 && !tab()->isBusy();
            },
            10000);
    }
    // Runs an export of scope into path, answering the save dialog and then any message
    // box (which may come up before the export returns, or after its job); returns the
    // message's text.
    QString exportTo(ExportDialog::ExportFilter scope, const QString &path, const QString &fileType = QString())
    {
        QString message;
        QPointer<QFileDialog> named; // filled in and accepted already
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && dialog != named) {
                named = dialog;
                // Typed as a user types a whole path into the name field.
                if (!fileType.isEmpty())
                    dialog->selectNameFilter(fileType);
                if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                // Queued: the dialog may ask a question, which a later tick answers.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                message = box->text();
                // Ok to a message; Yes to the save dialog's question whether to replace a file.
                QAbstractButton *yes = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::Yes);
                if (yes)
                    yes->click();
                else
                    box->reject();
            }
        });
        answer.start();
        m_window->exportEvents(scope);
        if (!jobEnded())
            return QStringLiteral("<job did not end>");
        QTest::qWait(100); // a failure is told once the job's report has come back
        return message;
    }

    // "Event details" on the selected rows: the details window, shown.
    QDialog *openDetails() const
    {
        QAction *action = actionByToolTip(QStringLiteral("Event details"));
        if (!action || !action->isEnabled())
            return nullptr;
        action->trigger();
        for (QDialog *dialog : m_window->findChildren<QDialog *>()) {
            if (dialog->windowTitle() == QLatin1String("Event details") && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Opens the export's save dialog and cancels it; the folder it opened in and the name
    // it suggested.
    QPair<QString, QString> exportSuggestion()
    {
        QPair<QString, QString> seen;
        answerModal([&seen](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            seen.first = dialog->directory().absolutePath();
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                seen.second = name->text();
            dialog->reject();
        });
        m_window->exportEvents(ExportDialog::ExportCurrentPage);
        return seen;
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(settingsHome->path() + QStringLiteral("/mirelko/kelv-event-viewer.conf"));
        QDir().mkpath(QFileInfo(mainLogPath()).path());
        QFile log(mainLogPath());
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(journal(30));
        log.close();
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitFor(
            [this] {
                return tab()->feedbackMessage() == QLatin1String("Events: 30");
            },
            10000));
        QTRY_COMPARE(view()->model()->rowCount(), 30);
    }

    void cleanup()
    {
        m_window.reset();
    }

    // The scope dialogs offer the selection only when rows are selected, and then choose it.
    void dialogsFollowTheSelection()
    {
        struct Case {
            QString toolTip;
            QString title;
            QString selectedButton;
            QString pageButton;
        };
        const Case cases[] = {
            {QStringLiteral("Log export"), QStringLiteral("Export events"), QStringLiteral("exportSelectedButton"), QStringLiteral("exportCurrentPageButton")},
            {QStringLiteral("Print"), QStringLiteral("Print events"), QStringLiteral("printSelectedButton"), QStringLiteral("printCurrentPageButton")},
        };
        for (const Case &c : cases) {
            QAction *action = actionByToolTip(c.toolTip);
            QVERIFY(action);
            QDialog *dialog = c.title == QLatin1String("Print events") ? static_cast<QDialog *>(m_window->outputController()->printerDialog())
                                                                       : static_cast<QDialog *>(m_window->outputController()->exportDialog());
            QCOMPARE(dialog->windowTitle(), c.title);
            view()->clearSelection();
            action->trigger();
            QVERIFY(dialog->isVisible());
            auto *selected = dialog->findChild<QRadioButton *>(c.selectedButton);
            auto *page = dialog->findChild<QRadioButton *>(c.pageButton);
            QVERIFY(!selected->isEnabled());
            QVERIFY(page->isChecked());
            dialog->hide();

            view()->selectRow(3);
            action->trigger();
            QVERIFY(selected->isEnabled());
            QVERIFY(selected->isChecked());
            dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
            QVERIFY(!dialog->isVisible());
        }
    }

    void exportScopes()
    {
        // The current page as JSON: valid, one element per row.
        const QString json = m_out.filePath(QStringLiteral("page.json"));
        QCOMPARE(exportTo(ExportDialog::ExportCurrentPage, json), QString());
        const QJsonDocument page = QJsonDocument::fromJson(readFile(json));
        QCOMPARE(page.array().size(), 30);
        QCOMPARE(page.array()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("MSG"))
                     .toObject()
                     .value(QStringLiteral("pam"))
                     .toObject()
                     .value(QStringLiteral("name_en"))
                     .toString(),
                 QStringLiteral("Say \"hi\""));

        // Two selected rows as CSV: header and two rows.
        view()->selectRow(4);
        view()->selectionModel()->select(view()->model()->index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QString csv = m_out.filePath(QStringLiteral("selected.csv"));
        QCOMPARE(exportTo(ExportDialog::ExportSelected, csv), QString());
        QCOMPARE(readFile(csv).count('\n'), 3);

        // The whole log as a log: the journal itself; the tab shows its count again.
        const QString log = m_out.filePath(QStringLiteral("all.log"));
        QCOMPARE(exportTo(ExportDialog::ExportAll, log), QString());
        QCOMPARE(readFile(log), journal(30));
        QTRY_COMPARE(tab()->feedbackMessage(), QStringLiteral("Events: 30"));
        QCOMPARE(tab()->feedbackKind(), int(LogWidget::StatusFeedback));
    }

    // The status bar says where the events went, also over the count that a whole-log
    // export makes the tab tell again, and then gives the count back.
    void statusBarTellsWhereTheEventsWent()
    {
        const QString log = m_out.filePath(QStringLiteral("told.log"));
        QCOMPARE(exportTo(ExportDialog::ExportAll, log), QString());
        QTRY_COMPARE(tab()->feedbackMessage(), QStringLiteral("Events: 30"));
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events exported to %1.").arg(log));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 30"), 10000);

        // A failed export tells nothing of the kind.
        QVERIFY(!exportTo(ExportDialog::ExportCurrentPage, QStringLiteral("/proc/kelv-told.json")).isEmpty());
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 30"));
    }

    // A name without an ending gets that of the chosen file type; any ending is kept.
    void bareNameGetsTheTypesEnding_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("exists");
        QTest::newRow("first type") << QStringLiteral("events") << QString() << QStringLiteral("events.json") << false;
        QTest::newRow("CSV chosen") << QStringLiteral("events") << QStringLiteral("CSV (*.csv)") << QStringLiteral("events.csv") << false;
        QTest::newRow("own ending") << QStringLiteral("events.log") << QStringLiteral("JSON (*.json)") << QStringLiteral("events.log") << false;
        // The question is about the file that will be replaced.
        QTest::newRow("completed name exists") << QStringLiteral("events") << QStringLiteral("CSV (*.csv)") << QStringLiteral("events.csv") << true;
    }

    void bareNameGetsTheTypesEnding()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fileType);
        QFETCH(QString, written);
        QFETCH(bool, exists);
        QTemporaryDir out;
        if (exists) {
            QFile old(out.filePath(written));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        const QString message = exportTo(ExportDialog::ExportCurrentPage, out.filePath(typed), fileType);
        if (exists)
            QVERIFY2(message.contains(written), qPrintable(message));
        else
            QCOMPARE(message, QString());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
        QVERIFY(!readFile(out.filePath(written)).isEmpty());
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events exported to %1.").arg(out.filePath(written)));
    }

    // A name without a known ending, and a place that cannot be written: the user is
    // told, nothing is written, and the tab is free again.
    void failuresAreReported()
    {
        const QString capital = m_out.filePath(QStringLiteral("events.JSON"));
        const QString message = exportTo(ExportDialog::ExportCurrentPage, capital);
        QVERIFY2(message.contains(QLatin1String(".json, .csv, .log")), qPrintable(message));
        QVERIFY(!QFile::exists(capital));
        QVERIFY(!tab()->isBusy());

        // A directory where nobody may create files, root included.
        const QString inside = QStringLiteral("/proc/kelv-events.json");
        const QString failure = exportTo(ExportDialog::ExportAll, inside);
        QVERIFY2(failure.contains(inside), qPrintable(failure));
        QVERIFY(!QFile::exists(inside));
        QVERIFY(!tab()->isBusy());
    }

    // The save dialog suggests "<log>-<date>.json" in the documents folder, then in the
    // folder of the last export; never the log's own name, nor a log that is open.
    void exportSuggestsANewFile()
    {
        // Not there yet, as in a fresh account: made, not passed over.
        const QString documents = m_out.filePath(QStringLiteral("documents"));
        QVERIFY(!QFileInfo::exists(documents));
        QFile dirs(settingsHome->filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
        dirs.close();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString name = QStringLiteral("events-%1.json").arg(today);

        QCOMPARE(exportSuggestion(), qMakePair(documents, name));

        // Once exported elsewhere, the next export starts there.
        const QString elsewhere = m_out.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QCOMPARE(exportTo(ExportDialog::ExportCurrentPage, elsewhere + QStringLiteral("/page.csv")), QString());
        QCOMPARE(exportSuggestion(), qMakePair(elsewhere, name));
        // The folder is kept in the user's settings.
        QSettings settings(settingsHome->filePath(QStringLiteral("mirelko/kelv-event-viewer.conf")), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Application settings/Last export folder")).toString(), elsewhere);

        // A log of that very name open in another tab: the suggestion steps aside.
        const QString clash = elsewhere + QLatin1Char('/') + name;
        QFile log(clash);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(journal(3));
        log.close();
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        m_window->openLogFile(clash);
        QCOMPARE(tabs->count(), 2);
        tabs->setCurrentIndex(0);
        QCOMPARE(exportSuggestion(), qMakePair(elsewhere, QStringLiteral("events-%1-2.json").arg(today)));
    }

    // Exporting into a log that is open would destroy it: refused with a message, also
    // under another name of the same file.
    void exportIntoAnOpenLogIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the log itself") << QStringLiteral("itself");
        QTest::newRow("a hard link") << QStringLiteral("hard");
        QTest::newRow("a symbolic link") << QStringLiteral("symbolic");
    }

    void exportIntoAnOpenLogIsRefused()
    {
        QFETCH(QString, how);
        // A journal named as an export file would be, open in a second tab.
        const QString open = m_out.filePath(QStringLiteral("open.log"));
        QFile log(open);
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(journal(3));
        log.close();
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        m_window->openLogFile(open);
        QCOMPARE(tabs->count(), 2);
        tabs->setCurrentIndex(0);

        QString target = open;
        if (how != QLatin1String("itself")) {
            target = m_out.filePath(how + QStringLiteral(".json"));
            QFile::remove(target);
            if (how == QLatin1String("hard"))
                QCOMPARE(::link(QFile::encodeName(open).constData(), QFile::encodeName(target).constData()), 0);
            else
                QVERIFY(QFile::link(open, target));
        }
        const QString message = exportTo(ExportDialog::ExportCurrentPage, target);
        QVERIFY2(message.contains(QLatin1String("is a log open in this window")), qPrintable(message));
        QCOMPARE(readFile(open), journal(3));
        QVERIFY(!tab()->isBusy());
        if (how != QLatin1String("itself"))
            QFile::remove(target);
    }

    // Stepping through the details takes the table's selection along; the window says the
    // event's number.
    void detailsStepsTakeTheTableAlong()
    {
        view()->selectRow(10);
        const int first = tab()->selectedEvents().front()->number();
        QDialog *details = openDetails();
        QVERIFY(details);
        auto *number = details->findChild<QLabel *>(QStringLiteral("eventNumber"));
        QVERIFY(number);
        QCOMPARE(number->text(), QStringLiteral("Event %1 of 30").arg(first));
        const auto selectedNumbers = [this] {
            QList<int> numbers;
            for (const Event *event : tab()->selectedEvents())
                numbers << event->number();
            return numbers;
        };
        QTest::mouseClick(details->findChild<QPushButton *>(QStringLiteral("next")), Qt::LeftButton);
        QCOMPARE(selectedNumbers(), QList<int>{first + 1});
        QCOMPARE(number->text(), QStringLiteral("Event %1 of 30").arg(first + 1));
        QTest::mouseClick(details->findChild<QPushButton *>(QStringLiteral("prev")), Qt::LeftButton);
        QTest::mouseClick(details->findChild<QPushButton *>(QStringLiteral("prev")), Qt::LeftButton);
        QCOMPARE(selectedNumbers(), QList<int>{first - 1});
        QTest::keyClick(details, Qt::Key_Right);
        QCOMPARE(selectedNumbers(), QList<int>{first});
    }

    // In the journal history the details name the file each event came from.
    void detailsNameTheHistoryFile()
    {
        const QString rotated = mainLogPath() + QStringLiteral(".1");
        QFile old(rotated);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write(journal(5));
        old.close();
        QAction *history = nullptr;
        for (QAction *action : m_window->findChildren<QAction *>()) {
            if (action->text() == QLatin1String("Open journal history"))
                history = action;
        }
        QVERIFY(history);
        history->trigger();
        QVERIFY(tab()->isHistory());
        QTRY_COMPARE_WITH_TIMEOUT(tab()->feedbackMessage(), QStringLiteral("Events: 35"), 10000);
        QTRY_COMPARE(tab()->fileCounts().size(), size_t(2));
        // The oldest event, the last of the rotated log, then the first of the main log.
        const std::vector<Event *> &events = qobject_cast<EventsModel *>(view()->model())->events();
        const auto row = std::find_if(events.begin(), events.end(), [](const Event *event) {
            return event->number() == 5;
        });
        QVERIFY(row != events.end());
        view()->selectRow(int(row - events.begin()));
        QDialog *details = openDetails();
        QVERIFY(details);
        auto *file = details->findChild<QLabel *>(QStringLiteral("eventFile"));
        QVERIFY(file);
        QCOMPARE(file->text(), QStringLiteral("File: %1").arg(rotated));
        QTest::mouseClick(details->findChild<QPushButton *>(QStringLiteral("next")), Qt::LeftButton);
        QCOMPARE(file->text(), QStringLiteral("File: %1").arg(mainLogPath()));
        QCOMPARE(details->findChild<QLabel *>(QStringLiteral("eventNumber"))->text(), QStringLiteral("Event 6 of 35"));
        details->hide();
        QFile::remove(rotated);
    }

    // One selected event printed on a PDF printer through the print dialog.
    void printSelectedToPdf()
    {
        const QString pdf = m_out.filePath(QStringLiteral("one.pdf"));
        QPrinter *printer = m_window->outputController()->eventsPrinter()->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        view()->selectRow(2);
        answerModal([](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            QVERIFY(dialog);
            dialog->accept();
        });
        m_window->print(PrinterDialog::PrintSelected);
        QVERIFY(jobEnded());
        const QByteArray bytes = readFile(pdf);
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(bytes.count("/Type /Page\n"), 1);

        // Cancelled in the print dialog: the tab never becomes busy.
        answerModal([](QWidget *modal) {
            qobject_cast<QDialog *>(modal)->reject();
        });
        m_window->print(PrinterDialog::PrintAll);
        QCOMPARE(m_window->outputController()->outputJobs()->runningJobs(), 0);
        QVERIFY(!tab()->isBusy());
    }
};

int main(int argc, char **argv)
{
    return execWithPackageConfiguration<MainWindowOutputTest>(argc, argv, QStringLiteral(KELV_SOURCE_DATA), systemRoot, settingsHome);
}

#include "mainwindowoutputtest.moc"
