// The main window's side of the log view: the count of lines that are not events in the
// status bar, and the details window letting go of an event that left the table.
#include "DetailsWindow.h"
#include "EventsModel.h"
#include "LogWidget.h"
#include "MainWindow.h"
#include "PageWidget.h"

#include "../SystemRootTestEnvironment.h"

#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <memory>

namespace
{
QTemporaryDir *systemRoot = nullptr;
QTemporaryDir *settingsHome = nullptr;

QByteArray journalLine(int n)
{
    return QByteArrayLiteral("{\"ISODATE\":\"2024-03-01T10:15:") + QByteArray::number(10 + n % 50)
        + QByteArrayLiteral("+03:00\",\"HOST\":\"ws1\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"message_id\":\"id")
        + QByteArray::number(n) + QByteArrayLiteral("\",\"name_en\":\"Session opened\"}}}\n");
}

// count events, with badLines lines that are not events among them.
QString writeJournal(const QString &path, int count, int badLines)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    for (int i = 0; i < count; ++i) {
        file.write(journalLine(i));
        if (i < badLines)
            file.write(i % 2 ? "{\"ISODATE\":\"not a date\"}\n" : "{defective\n");
    }
    return path;
}

QString mainLogPath()
{
    return systemRoot->path() + QStringLiteral("/tavrel/log/orvan/events");
}
}

class MainWindowViewTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;

    QTabWidget *tabs() const { return m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget")); }
    LogWidget *tab(int index) const { return qobject_cast<LogWidget *>(tabs()->widget(index)); }
    static QTableView *viewOf(LogWidget *tab) { return tab->findChild<QTableView *>(QStringLiteral("eventsView")); }
    QLabel *unreadLabel() const { return m_window->findChild<QLabel *>(QStringLiteral("unreadLinesLabel")); }

    void openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

private Q_SLOTS:
    void init() { QFile::remove(settingsHome->path() + QStringLiteral("/mirelko/kelv-event-viewer.conf")); }
    void cleanup() { m_window.reset(); }

    // "Events: N" stays as it is; the lines that are not events get a label of their own,
    // for the current tab.
    void unreadLinesBesideTheCount()
    {
        writeJournal(mainLogPath(), 6, 3);
        openWindow();
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 6"));
        QLabel *label = unreadLabel();
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("3 lines could not be read as events"));

        const QString clean = writeJournal(systemRoot->path() + QStringLiteral("/clean.log"), 4, 0);
        m_window->openLogFile(clean);
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 4"));
        QVERIFY(!label->isVisible());
        tabs()->setCurrentIndex(0);
        QTRY_VERIFY(label->isVisible());
        QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Events: 6"));
    }

    // The details of an event go with the event: after a page change or "Clear table"
    // the details window shows nothing.
    void detailsGoWhenTheEventLeavesTheTable_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("page change") << false;
        QTest::newRow("cleared table") << true;
    }

    void detailsGoWhenTheEventLeavesTheTable()
    {
        QFETCH(bool, clear);
        writeJournal(mainLogPath(), 1005, 0);
        openWindow();
        LogWidget *main = tab(0);
        QTRY_COMPARE(main->feedbackMessage(), QStringLiteral("Events: 1005"));
        QTRY_COMPARE(viewOf(main)->model()->rowCount(), 5);
        viewOf(main)->selectRow(2);
        main->tableEnterClicked();
        auto *details = m_window->findChild<DetailsWindow *>();
        QVERIFY(details && details->isVisible());
        auto *table = details->findChild<QTableWidget *>(QStringLiteral("eventTable"));
        QTRY_VERIFY(table->rowCount() > 0);

        if (clear)
            main->clearTable();
        else
            main->findChild<PageWidget *>(QStringLiteral("pageWidget"))->setCurrentPage(1);
        QTRY_COMPARE(table->rowCount(), 0);
        QVERIFY(!details->generator());
    }
};

int main(int argc, char **argv)
{
    return execWithPackageConfiguration<MainWindowViewTest>(argc, argv, QStringLiteral(KELV_SOURCE_DATA), systemRoot, settingsHome);
}

#include "mainwindowviewtest.moc"
