// The notification entries of the real main window: their states in the context menu of
// every kind of tab, and the commands reached through them.
#include "LogWidget.h"
#include "MainWindow.h"
#include "NotificationsTestSupport.h"

#include "../SystemRootTestEnvironment.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Set by main to the temporary root before any test runs, and every path helper below resolves
// against it, so none of them may be called before main assigns it.
QTemporaryDir *systemRoot = nullptr;

// The file whose presence enables an ID, for example conf("net_up") gives the root plus
// /etc/syslog-ng/conf.d/mod-orvan-net_up.conf.
QString conf(const QString &id)
{
    return systemRoot->path() + QStringLiteral("/etc/syslog-ng/conf.d/mod-orvan-") + id + QStringLiteral(".conf");
}

// One JSON journal line of a pam event with the given ID and English name; the Russian name is
// fixed as x, since no check here reads it.
QByteArray journalLine(const char *id, const char *name)
{
    return QByteArrayLiteral("{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"HOST\":\"ws1\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"message_id\":\"") + id
        + QByteArrayLiteral("\",\"name_en\":\"") + name + QByteArrayLiteral("\",\"name_ru\":\"x\"}}}\n");
}

// failed_authorization appears twice around one net_up line, so the tab holds one enabled and one
// disabled ID, and selectId stops at the first match.
bool writeJournal(const QString &path)
{
    return writeFile(path,
                     journalLine("failed_authorization", "Failed authorization") + journalLine("net_up", "Network interface up")
                         + journalLine("failed_authorization", "Failed authorization"));
}

// The journal init writes before building the window; the tests expect the window's first tab to
// show it, since init waits on that tab.
QString mainLog()
{
    return systemRoot->path() + QStringLiteral("/tavrel/log/orvan/events");
}
}

class NotificationsMenuTest : public QObject
{
    Q_OBJECT

private:
    // Built by init and destroyed by cleanup, so each test gets a fresh window over the files init
    // has just restored.
    std::unique_ptr<MainWindow> m_window;

    // Found by object name; a window without a child named tabWidget yields null, and every helper
    // below would then crash.
    QTabWidget *tabs() const
    {
        return m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    }
    LogWidget *currentTab() const
    {
        return qobject_cast<LogWidget *>(tabs()->currentWidget());
    }
    static QTableView *viewOf(LogWidget *tab)
    {
        return tab->findChild<QTableView *>(QStringLiteral("eventsView"));
    }
    // Waits up to ten seconds for the page to hold at least two events, since the tab fills its
    // page after it is shown and selectId needs rows; a timeout returns false, which callers turn
    // into a failed QVERIFY.
    static bool loaded(LogWidget *tab)
    {
        return QTest::qWaitFor(
            [tab] {
                return tab->pageEvents().size() >= 2;
            },
            10000);
    }
    // Selects the first row of the current tab whose event has id.
    bool selectId(const QString &id) const
    {
        // The test relies on the page's event order matching the rows of eventsView, so the index
        // found here is the row to select.
        const std::vector<Event *> events = currentTab()->pageEvents();
        for (size_t row = 0; row < events.size(); ++row) {
            if (events[row]->messageId() == id) {
                viewOf(currentTab())->selectRow(int(row));
                return true;
            }
        }
        return false;
    }
    // Searches all actions of the window by their visible text and returns the first match or
    // null, so a relabelled action fails the tests.
    QAction *actionByText(const QString &text) const
    {
        for (QAction *action : m_window->findChildren<QAction *>())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    QMenu *openMenu() const
    {
        // Emits the view's signal directly instead of clicking; the handler must pop its menu up
        // before returning, otherwise no active popup is found and null comes back.
        Q_EMIT viewOf(currentTab())->customContextMenuRequested(QPoint(5, 5));
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

private Q_SLOTS:
    // Restores the same start for every test, whatever an earlier test removed: journal written,
    // failed_authorization enabled by its file, net_up disabled by deleting its file.
    void init()
    {
        QVERIFY(writeJournal(mainLog()));
        QVERIFY(writeFile(conf(QStringLiteral("failed_authorization"))));
        QFile::remove(conf(QStringLiteral("net_up")));
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        QVERIFY(loaded(currentTab()));
    }
    // Destroying the window lets the next init build one that reads the restored configuration
    // afresh.
    void cleanup()
    {
        m_window.reset();
    }

    // The main log opened at start, another log opened by path, and a filtered view built from a
    // default FilterPack.
    void statesInEveryKindOfTab_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("main log") << QStringLiteral("main");
        QTest::newRow("other log") << QStringLiteral("plain");
        QTest::newRow("filtered") << QStringLiteral("filtered");
    }
    void statesInEveryKindOfTab()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("plain")) {
            const QString other = systemRoot->path() + QStringLiteral("/other.log");
            QVERIFY(writeJournal(other));
            m_window->openLogFile(other);
        } else if (kind == QLatin1String("filtered")) {
            FilterPack everything;
            m_window->applyFilter(everything);
        }
        QVERIFY(loaded(currentTab()));
        QAction *settings = actionByText(QStringLiteral("Notification settings"));
        QAction *enable = actionByText(QStringLiteral("Enable notifications sending"));
        QAction *disable = actionByText(QStringLiteral("Disable notifications sending"));
        QVERIFY(settings && enable && disable);

        // An enabled ID: settings usable, Disable shown and enabled, Enable hidden and disabled.
        QVERIFY(selectId(QStringLiteral("failed_authorization")));
        QMenu *menu = openMenu();
        QVERIFY(menu);
        // The actions are looked up once from the whole window, so the same QAction objects must
        // appear in the menu of each kind of tab.
        QVERIFY(menu->actions().contains(settings) && menu->actions().contains(enable) && menu->actions().contains(disable));
        QVERIFY(settings->isEnabled());
        QVERIFY(disable->isVisible() && disable->isEnabled());
        QVERIFY(!enable->isVisible() && !enable->isEnabled());
        menu->close();

        // A disabled ID flips both entries and also makes the settings entry unavailable.
        QVERIFY(selectId(QStringLiteral("net_up")));
        menu = openMenu();
        QVERIFY(menu);
        QVERIFY(!settings->isEnabled());
        QVERIFY(!disable->isVisible() && !disable->isEnabled());
        QVERIFY(enable->isVisible() && enable->isEnabled());
        menu->close();
    }

    // Disabling removes the very file that enabled the ID, and the menu follows at once.
    void disableFromTheMenu()
    {
        QVERIFY(selectId(QStringLiteral("failed_authorization")));
        // Alive across the trigger: an empty text list afterwards shows that no message box came
        // up.
        MessageBoxAnswerer answerer;
        actionByText(QStringLiteral("Disable notifications sending"))->trigger();
        // The command has finished on return from trigger, so the file is checked at once.
        QVERIFY(!QFile::exists(conf(QStringLiteral("failed_authorization"))));
        QVERIFY(answerer.texts.isEmpty());

        QMenu *menu = openMenu();
        QVERIFY(menu);
        QVERIFY(actionByText(QStringLiteral("Enable notifications sending"))->isVisible());
        menu->close();
    }

    // Without exactly one selected event there is no file to remove.
    void disableNeedsOneEvent()
    {
        // Two selections that are not exactly one event: every row, then none; the file must
        // survive both.
        viewOf(currentTab())->selectAll();
        actionByText(QStringLiteral("Disable notifications sending"))->trigger();
        viewOf(currentTab())->clearSelection();
        actionByText(QStringLiteral("Disable notifications sending"))->trigger();
        QVERIFY(QFile::exists(conf(QStringLiteral("failed_authorization"))));
    }

    // No administration program exists under this root, so the settings command only reports that
    // with one message box.
    void settingsWithoutTheAdministrationProgram()
    {
        QVERIFY(selectId(QStringLiteral("failed_authorization")));
        MessageBoxAnswerer answerer;
        actionByText(QStringLiteral("Notification settings"))->trigger();
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("kelv-admin-events is not installed.")});
    }
};

// Both directories must outlive the application and the test run, and useTemporarySystemRoot is
// called before QApplication so that everything built later sees the temporary root.
int main(int argc, char **argv)
{
    QTemporaryDir root;
    QTemporaryDir home;
    systemRoot = &root;
    useTemporarySystemRoot(root.path(), home.path());
    QApplication app(argc, argv);
    NotificationsMenuTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "notificationsmenutest.moc"
