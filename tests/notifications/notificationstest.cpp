// The notification part on its own: the set of enabled IDs read from the configuration
// directory, the availability of the three commands, and the commands themselves with
// stand-ins for the administration program. Runs under a temporary system root, with no
// authorisation service reachable, so the helper's requests must fail quickly.
#include "NotificationCommands.h"
#include "NotificationConfig.h"
#include "NotificationsTestSupport.h"

#include "../SystemRootTestEnvironment.h"

#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace
{
// Set by main before the tests run; every path helper below depends on it.
QTemporaryDir *systemRoot = nullptr;

// The directory NotificationConfig reads; init removes and recreates it before each test.
QString confDir()
{
    return systemRoot->path() + QStringLiteral("/etc/syslog-ng/conf.d");
}
QString conf(const QString &name)
{
    return confDir() + QLatin1Char('/') + name;
}
// Put first on PATH by main, so a script written here is found before any installed program of the
// same name.
QString binDir()
{
    return systemRoot->path() + QStringLiteral("/fakebin");
}
// Only its existence matters: init removes it, and a test that needs the program present writes it
// as an empty file.
QString adminProgram()
{
    return systemRoot->path() + QStringLiteral("/usr/bin/kelv-admin-events");
}
// The orvan-systemsettings script appends its arguments here one per line; if the file is absent,
// the script never ran.
QString callsFile()
{
    return systemRoot->path() + QStringLiteral("/settings-calls");
}
// std::set iterates in sorted order, so lists with several IDs compare in a fixed order, for
// example files b then a give a, b.
QStringList ids()
{
    const std::set<QString> &set = NotificationConfig::enabledIds();
    return QStringList(set.begin(), set.end());
}
}

class NotificationsTest : public QObject
{
    Q_OBJECT

private:
    // Parent of m_commands, which therefore lives as long as the test object.
    QWidget m_window;
    NotificationCommands *m_commands = nullptr;

private Q_SLOTS:
    // Runs once: the script and the commands object serve every test, while init resets the files
    // between tests.
    void initTestCase()
    {
        m_window.setWindowTitle(QStringLiteral("System events journal"));
        m_commands = new NotificationCommands(&m_window);
        // The settings program: records its arguments one per line and enables "from_admin".
        QVERIFY(writeScript(binDir() + QStringLiteral("/orvan-systemsettings"),
                            "for a in \"$@\"; do echo \"$a\" >> '" + QFile::encodeName(callsFile()) + "'; done\n: > '"
                                + QFile::encodeName(conf(QStringLiteral("mod-orvan-from_admin.conf"))) + "'\n"));
    }

    // Each test starts with an empty directory, no call record, no administration program and a
    // cache refreshed to empty, since the set is read only on refresh.
    void init()
    {
        QDir(confDir()).removeRecursively();
        QVERIFY(QDir().mkpath(confDir()));
        QFile::remove(callsFile());
        QFile::remove(adminProgram());
        NotificationConfig::refresh();
    }

    void configFileOfAnId()
    {
        // The ID goes unchanged between the prefix mod-orvan- and the suffix .conf inside the
        // configuration directory.
        QCOMPARE(NotificationConfig::configFile(QStringLiteral("failed_authorization")), conf(QStringLiteral("mod-orvan-failed_authorization.conf")));
    }

    // One directory entry at a time: which ID it enables, if any.
    void enabledSetFromFileNames_data()
    {
        // Each row puts a single entry into the emptied directory: a file, or a directory when
        // directory is true.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QStringLiteral("mod-orvan-net_up.conf") << false << QStringList{QStringLiteral("net_up")};
        // Nothing between prefix and suffix still counts, and yields the empty ID.
        QTest::newRow("empty ID") << QStringLiteral("mod-orvan-.conf") << false << QStringList{QString()};
        // Spaces and dots inside the ID are kept.
        QTest::newRow("name kept as it is") << QStringLiteral("mod-orvan-Session open.x.conf") << false << QStringList{QStringLiteral("Session open.x")};
        // Prefix and suffix are matched case-sensitively.
        QTest::newRow("prefix in another case") << QStringLiteral("Mod-orvan-net_up.conf") << false << QStringList();
        QTest::newRow("suffix in another case") << QStringLiteral("mod-orvan-net_up.CONF") << false << QStringList();
        // The name must begin with the prefix and end with the suffix exactly.
        QTest::newRow("prefix not first") << QStringLiteral("x-mod-orvan-net_up.conf") << false << QStringList();
        QTest::newRow("suffix not last") << QStringLiteral("mod-orvan-net_up.conf.bak") << false << QStringList();
        QTest::newRow("prefix without dash") << QStringLiteral("mod-orvan.conf") << false << QStringList();
        QTest::newRow("other file") << QStringLiteral("orvan.conf") << false << QStringList();
        // A directory with a matching name enables nothing; only files count.
        QTest::newRow("directory") << QStringLiteral("mod-orvan-dir.conf") << true << QStringList();
    }
    void enabledSetFromFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, directory);
        QFETCH(QStringList, expected);
        QVERIFY(directory ? QDir().mkpath(conf(name)) : writeFile(conf(name)));

        // Needed because the set changes only on refresh.
        NotificationConfig::refresh();

        QCOMPARE(ids(), expected);
        for (const QString &id : expected)
            QVERIFY(NotificationConfig::isEnabled(id));
        // When nothing is expected, an empty ID must not be reported as enabled either.
        if (expected.isEmpty())
            QVERIFY(!NotificationConfig::isEnabled(QString()));
    }

    // Changes by other programs show at the next refresh only; a missing directory is empty.
    void readOnlyWhenRefreshed()
    {
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-a.conf"))));
        NotificationConfig::refresh();
        // Written after the refresh, so b stays out of the set until the next one.
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-b.conf"))));
        QCOMPARE(ids(), QStringList{QStringLiteral("a")});

        NotificationConfig::refresh();
        QCOMPARE(ids(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

        // With no directory at all the set is empty rather than an error.
        QVERIFY(QDir(confDir()).removeRecursively());
        NotificationConfig::refresh();
        QVERIFY(ids().isEmpty());
    }

    void availability_data()
    {
        QTest::addColumn<bool>("enabledForId");
        QTest::addColumn<bool>("settingsEnabled");
        QTest::addColumn<bool>("enableShown"); // shown and enabled go together
        QTest::addColumn<bool>("disableShown");
        QTest::newRow("notifications on") << true << true << false << true;
        QTest::newRow("notifications off") << false << false << true << false;
    }
    void availability()
    {
        QFETCH(bool, enabledForId);
        QFETCH(bool, settingsEnabled);
        QFETCH(bool, enableShown);
        QFETCH(bool, disableShown);
        // Only on has a file, so the event's ID chooses between the two rows.
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-on.conf"))));
        NotificationConfig::refresh();
        const auto event = eventWithId(enabledForId ? QStringLiteral("on") : QStringLiteral("off"));
        QVERIFY(event);
        // Actions are told apart by their data string, not their text; other carries a different
        // name and must keep its disabled state.
        QAction settings, enable, disable, other;
        settings.setData(QString::fromLatin1(NotificationConfig::notifyById));
        enable.setData(QString::fromLatin1(NotificationConfig::enableNotifications));
        disable.setData(QString::fromLatin1(NotificationConfig::disableNotifications));
        other.setData(QStringLiteral("filterById"));
        other.setEnabled(false);
        // Start from the opposite state so that every flag must be set.
        for (QAction *action : {&settings, &enable, &disable}) {
            action->setVisible(!enableShown);
            action->setEnabled(!settingsEnabled);
        }

        // Called for every action with the same event; the action's data decides which rule, if
        // any, applies.
        for (QAction *action : {&settings, &enable, &disable, &other})
            NotificationConfig::applyAvailability(action, *event);

        QCOMPARE(settings.isEnabled(), settingsEnabled);
        QCOMPARE(enable.isVisible(), enableShown);
        QCOMPARE(enable.isEnabled(), enableShown);
        QCOMPARE(disable.isVisible(), disableShown);
        QCOMPARE(disable.isEnabled(), disableShown);
        QVERIFY(!other.isEnabled());
    }

    void adminArgument_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Spaces become underscores one for one, and notifyById turns into the word notify while
        // enableNotifications is kept, so Failed authorization gives notify Failed_authorization.
        QTest::newRow("settings, two words") << QStringLiteral("notifyById") << QStringLiteral("Failed authorization")
                                             << QStringLiteral("notify Failed_authorization");
        QTest::newRow("enable, several spaces") << QStringLiteral("enableNotifications") << QStringLiteral("Сетевой интерфейс  включён")
                                                << QStringLiteral("enableNotifications Сетевой_интерфейс__включён");
        // An empty name still gives the command word and a trailing space.
        QTest::newRow("no event") << QStringLiteral("notifyById") << QString() << QStringLiteral("notify ");
    }
    void adminArgument()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(NotificationCommands::adminArgument(command, name), expected);
    }

    // Without the administration program, run reports it and never starts the settings script, so
    // no call record appears.
    void missingAdministrationProgram()
    {
        MessageBoxAnswerer answerer;
        m_commands->run(QStringLiteral("enableNotifications"), QStringLiteral("net_up"), QStringLiteral("Network interface up"));
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("kelv-admin-events is not installed.")});
        QVERIFY(!QFile::exists(callsFile()));
    }

    // The name travels as one argument, and the set is read again when the program ends.
    void administrationProgramThenRefresh()
    {
        // An empty file is enough for the program to count as present; the call record shows that
        // the settings script is what gets run.
        QVERIFY(writeFile(adminProgram()));
        // The script runs as a separate process, so its end is awaited for up to ten seconds.
        QSignalSpy finished(m_commands, &NotificationCommands::administrationFinished);
        m_commands->run(QStringLiteral("notifyById"), QStringLiteral("failed_authorization"), QStringLiteral("Failed authorization"));
        QVERIFY(finished.wait(10000));

        QFile calls(callsFile());
        QVERIFY(calls.open(QIODevice::ReadOnly));
        // Three lines mean three arguments: the name with a space stayed one argument, between
        // --args and the program name.
        QCOMPARE(QString::fromUtf8(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("--args"), QStringLiteral("notify Failed_authorization"), QStringLiteral("kelv-admin-events")}));
        // from_admin was created by the script, and only the refresh on finishing brings it into
        // the set.
        QCOMPARE(ids(), QStringList{QStringLiteral("from_admin")});
    }

    // The user's own rights suffice: no authorisation, and the set follows at once.
    void disableWithTheUsersRights()
    {
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-failed_authorization.conf"))));
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-net_up.conf"))));
        NotificationConfig::refresh();
        MessageBoxAnswerer answerer;

        // Removing the file needs no authorisation; disable returns true, and the set already
        // lacks the ID without a refresh here.
        QVERIFY(m_commands->disable(QStringLiteral("failed_authorization")));

        QVERIFY(!QFile::exists(conf(QStringLiteral("mod-orvan-failed_authorization.conf"))));
        QCOMPARE(ids(), QStringList{QStringLiteral("net_up")});
        QTest::qWait(200); // the restart request runs on without being waited for
        // No message box may appear, even after the wait has let the restart request run.
        QVERIFY(answerer.texts.isEmpty());
    }

    // A file the user cannot remove goes to the helper, which cannot be reached here: the
    // failure is reported promptly, and neither the set nor any other file changes.
    void disableFailureIsReported()
    {
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-net_up.conf"))));
        // The name matches, but as a directory it cannot be removed as a file, so the command
        // turns to the helper, which fails.
        QVERIFY(QDir().mkpath(conf(QStringLiteral("mod-orvan-stuck.conf")))); // not removable as a file
        NotificationConfig::refresh();
        // Written after the refresh, so its absence from the set afterwards shows that the failure
        // did not refresh the set.
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-later.conf"))));
        MessageBoxAnswerer answerer;

        QVERIFY(!m_commands->disable(QStringLiteral("stuck")));

        // Exactly one box, holding the fixed prefix followed by a non-empty error code.
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.front().startsWith(QLatin1String("KAuth returned an error code: ")), qPrintable(answerer.texts.front()));
        QVERIFY(answerer.texts.front().size() > int(qstrlen("KAuth returned an error code: ")));
        QCOMPARE(ids(), QStringList{QStringLiteral("net_up")});
        // The failed request left the directory in place.
        QVERIFY(QFileInfo(conf(QStringLiteral("mod-orvan-stuck.conf"))).isDir());
    }
};

// The temporary root must outlive the application and the tests, and it is installed before
// QApplication.
int main(int argc, char **argv)
{
    QTemporaryDir root;
    systemRoot = &root;
    useTemporarySystemRoot(root.path());
    // binDir goes first, so orvan-systemsettings resolves to the script written in initTestCase.
    qputenv("PATH", QFile::encodeName(binDir()) + ':' + qgetenv("PATH"));
    QApplication app(argc, argv);
    NotificationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "notificationstest.moc"
