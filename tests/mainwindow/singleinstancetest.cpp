// One instance per user: a second start hands its message to the first and exits with
// status 255; the first accepts nothing but the two known words and cannot be blocked.
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <memory>

namespace
{
// Time allowed for a whole second start, from launch to exit. It is longer than the 5000 ms the
// probe gives sendMessage or sendFiles, so a second start that waits out that whole delivery
// time-out, as in secondStartWithoutFirstAnswer, still finishes in time with about 3 s to spare
// for start-up.
const int secondStartBudgetMs = 8000;

// The probe binary's path comes from the KELV_PROBE_PATH macro; initTestCase fails the whole case
// when no file exists there.
QString probePath()
{
    return QStringLiteral(KELV_PROBE_PATH);
}
}

// Runs the probe, and the program itself when KELV_VIEWER_PATH is defined, as child processes. All
// children share one private runtime directory, so instances in one test meet at the same socket,
// and a fresh key per test keeps them apart from instances of earlier tests.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    // Whether the first instance's socket appeared in the runtime directory within 10 s.
    bool firstInstanceListens() const
    {
        // qWaitFor keeps processing events and re-checks the predicate until it holds or 10000 ms
        // pass. QDir::System is needed because a socket is not a regular file, and a plain
        // entryList would not list it.
        return QTest::qWaitFor(
            [this] {
                return !QDir(m_runtime.path()).entryList({QStringLiteral("kelv-si-*.socket")}, QDir::System).isEmpty();
            },
            10000);
    }
    // Passed to every child as XDG_RUNTIME_DIR, so sockets and lock files go here and never into
    // the user's own runtime directory; it lives as long as the test object.
    QTemporaryDir m_runtime;
    // Renewed by init before every test function and data row, and given as the probe's first
    // argument, so only the instances started within one row share a key.
    QString m_key;

    // The offscreen platform lets the probe show its window without a display. This only launches
    // the process; the caller decides how long to wait for it.
    std::unique_ptr<QProcess> startProbe(const QStringList &extra)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->start(probePath(), QStringList{m_key} + extra);
        return process;
    }

    // Starts the first instance and returns it once it listens; its server name in serverName.
    std::unique_ptr<QProcess> startPrimary(const QStringList &extra, QString *serverName = nullptr)
    {
        auto primary = startProbe(extra);
        // Either failure yields nullptr, which the callers reject with QVERIFY.
        if (!primary->waitForStarted(5000))
            return nullptr;
        const QString line = readLine(*primary);
        // A probe that found another instance already running prints a "client ..." line instead,
        // so a key clash also ends up here as nullptr.
        if (!line.startsWith(QLatin1String("primary ")))
            return nullptr;
        if (serverName)
            *serverName = line.mid(8);
        return primary;
    }

    // Polls in 100 ms steps until a whole line is buffered or timeoutMs has passed. After a
    // time-out it returns whatever was buffered, which is an empty string if nothing arrived.
    // trimmed() removes the newline.
    static QString readLine(QProcess &process, int timeoutMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!process.canReadLine() && clock.elapsed() < timeoutMs)
            process.waitForReadyRead(100);
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    static void stop(QProcess &process)
    {
        // Closing the write channel closes the probe's standard input, so its read returns 0 and
        // it quits through the event loop with exec's status.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            // Fallback for a probe that ignores its closed input; after a kill, the exit code that
            // callers may compare no longer comes from a normal exit.
            process.kill();
            process.waitForFinished(2000);
        }
    }

    // A second start: its exit status and what it printed.
    QPair<int, QString> secondStart(const QStringList &arguments)
    {
        auto second = startProbe(arguments);
        // The probe's own delivery wait is 5000 ms, so only a start that hangs beyond that reaches
        // the kill.
        if (!second->waitForFinished(secondStartBudgetMs)) {
            second->kill();
            second->waitForFinished();
            // -1000 cannot be a process exit code, which lies in 0..255, so a hang shows up in the
            // QCOMPARE with a distinct value.
            return {-1000, QString()};
        }
        // Standard output is read only after the process has finished, so all of it is there;
        // trimmed() drops the final newline.
        return {second->exitCode(), QString::fromUtf8(second->readAllStandardOutput()).trimmed()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // The XDG base directory rules require a runtime directory to be accessible only by its
        // owner, mode 0700, which these three owner flags give.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::exists(probePath()));
    }

    void init()
    {
        // QtTest calls init before each data row as well, so every row runs against its own key.
        m_key = QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void secondStartRaisesFirst_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no switch") << QStringList{} << QStringLiteral("raise");
        QTest::newRow("--toggle") << QStringList{QStringLiteral("--toggle")} << QStringLiteral("toggle");
        QTest::newRow("other letter case") << QStringList{QStringLiteral("--Toggle")} << QStringLiteral("raise");
        QTest::newRow("with a value") << QStringList{QStringLiteral("--toggle=1")} << QStringLiteral("raise");
        QTest::newRow("among others") << QStringList{QStringLiteral("-x"), QStringLiteral("--toggle")} << QStringLiteral("toggle");
    }

    void secondStartRaisesFirst()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The first instance ignores the switch and starts minimised.
        auto primary = startPrimary({QStringLiteral("--minimized"), QStringLiteral("--toggle")});
        QVERIFY(primary);

        const auto [status, output] = secondStart(arguments);
        // The probe's client path returns -1 from main, and a process's exit status keeps only the
        // low eight bits, so the parent sees 255.
        QCOMPARE(status, 255);
        QCOMPARE(output, QStringLiteral("client %1 delivered").arg(message));
        // Brought out of the minimised state by the message.
        QCOMPARE(readLine(*primary), QStringLiteral("message %1 minimized=0").arg(message));
        stop(*primary);
        // Status 0 shows that the primary left through exec after its input closed, rather than
        // being killed by stop.
        QCOMPARE(primary->exitCode(), 0);
    }

    void secondStartWithoutFirstAnswer()
    {
        // A first instance that is stopped (hangs) lets the second one give up after its
        // time-out, still with status 255.
        auto primary = startPrimary({});
        QVERIFY(primary);
        ::kill(pid_t(primary->processId()), SIGSTOP);
        // Times the second start while the primary is frozen by SIGSTOP and cannot answer.
        QElapsedTimer clock;
        clock.start();
        const auto [status, output] = secondStart({});
        ::kill(pid_t(primary->processId()), SIGCONT);
        // The primary is resumed before any check can end the test early, so stop can still close
        // it normally.
        QCOMPARE(status, 255);
        QCOMPARE(output, QStringLiteral("client raise undelivered"));
        // At least 4500 ms shows that the second start waited out roughly its 5000 ms delivery
        // time-out instead of failing at once.
        QVERIFY(clock.elapsed() >= 4500);
        stop(*primary);
    }

    void crashedInstanceIsRecovered()
    {
        QString serverName;
        auto crashed = startPrimary({}, &serverName);
        QVERIFY(crashed);
        crashed->kill(); // SIGKILL: lock file and socket stay behind
        crashed->waitForFinished();
        // The server name is a path in the runtime directory. The socket file surviving the kill
        // proves that the next start must cope with a stale socket, not with an empty directory.
        QVERIFY(QFile::exists(serverName));

        // startPrimary only succeeds if this start prints "primary", that is, if it took over
        // despite the leftovers.
        auto next = startPrimary({});
        QVERIFY2(next, "the start after a crash must become the first instance");
        const auto [status, output] = secondStart({});
        QCOMPARE(status, 255);
        QCOMPARE(output, QStringLiteral("client raise delivered"));
        stop(*next);
    }

    void realProgramSecondStart()
    {
#ifdef KELV_VIEWER_PATH
        // The program itself, on an empty root: the second start leaves with 255 at once.
        QTemporaryDir root;
        QTemporaryDir settings;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // A private config directory keeps the program's settings out of the tester's home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
        env.insert(QStringLiteral("KELV_EVENT_VIEWER_ROOT"), root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(KELV_VIEWER_PATH), QStringList());
        QVERIFY(first.waitForStarted());
        // Waiting until the socket exists matters; a second start launched earlier could find no
        // instance and become the first one itself.
        QVERIFY(firstInstanceListens());
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(KELV_VIEWER_PATH), {QStringLiteral("--toggle")});
        QVERIFY(second.waitForFinished(secondStartBudgetMs));
        // Checking NormalExit first matters because a crashed process also has an exit code, and
        // that code would mean nothing.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 255);
        // The second start neither took over nor ended the first instance.
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        first.waitForFinished(5000);
#else
        QSKIP("the program is not part of this build");
#endif
    }

    // A second start with file names hands each, made absolute against its own working
    // directory, to the first instance, in order; any byte of a name gets through.
    void secondStartPassesFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // "%1" in an expected path stands for the second start's working directory and is filled
        // in at comparison time.
        QTest::addColumn<QStringList>("paths"); // %1: the second start's working directory
        QTest::newRow("relative name") << QStringList{QStringLiteral("events")} << QStringList{QStringLiteral("%1/events")};
        // QDir::cleanPath folds "./logs/../events.1" to "events.1" before it is made absolute, so
        // the expected name has no dot segments.
        QTest::newRow("dot segments") << QStringList{QStringLiteral("./logs/../events.1")} << QStringList{QStringLiteral("%1/events.1")};
        // The names are given in reverse alphabetical order, so the check also shows they are not
        // sorted on the way.
        QTest::newRow("absolute names in order") << QStringList{QStringLiteral("/var/log/b"), QStringLiteral("/var/log/a")}
                                                 << QStringList{QStringLiteral("/var/log/b"), QStringLiteral("/var/log/a")};
        // The newline inside the name is why the probe prints paths as hex: the whole name still
        // arrives on one output line.
        QTest::newRow("spaces, percent, newline") << QStringList{QStringLiteral("/tmp/my log 100%\nend.gz")} << QStringList{QStringLiteral("/tmp/my log 100%\nend.gz")};
        QTest::newRow("Cyrillic") << QStringList{QString::fromUtf8("журнал")} << QStringList{QString::fromUtf8("%1/журнал")};
    }

    void secondStartPassesFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, paths);
        auto primary = startPrimary({QStringLiteral("--minimized")});
        QVERIFY(primary);
        QTemporaryDir caller;
        auto second = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second->setProcessEnvironment(env);
        second->setWorkingDirectory(caller.path());
        // The process is started here rather than through startProbe, because this second start
        // needs its own working directory.
        second->start(probePath(), QStringList{m_key} + arguments);
        QVERIFY(second->waitForFinished(secondStartBudgetMs));
        QCOMPARE(second->exitCode(), 255);
        // The count printed is the number of files sent, for example "client open 2 delivered" for
        // the row with two absolute names.
        QCOMPARE(QString::fromUtf8(second->readAllStandardOutput()).trimmed(), QStringLiteral("client open %1 delivered").arg(paths.size()));
        for (const QString &path : paths) {
            // A path without the placeholder is used as it stands, so a literal "%" in a name is
            // never treated as an argument marker.
            const QString expected = path.contains(QLatin1String("%1")) ? path.arg(caller.path()) : path;
            // The expected path is encoded exactly as the probe encodes it, with QFile::encodeName
            // and then hex, so the two strings compare byte for byte.
            QCOMPARE(readLine(*primary), QStringLiteral("open ") + QString::fromLatin1(QFile::encodeName(expected).toHex()));
        }
        stop(*primary);
    }

    // The program answers --help and --version on standard output and leaves with status
    // 0, without a display and without a window.
    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("--help") << QStringLiteral("--help") << QStringList{QStringLiteral("Usage:"), QStringLiteral("--version"), QStringLiteral("--toggle"), QStringLiteral("[FILE...]")};
        QTest::newRow("-h") << QStringLiteral("-h") << QStringList{QStringLiteral("Usage:")};
        QTest::newRow("--version") << QStringLiteral("--version") << QStringList{QStringLiteral("kelv-event-viewer 1.0.0")};
        QTest::newRow("-v") << QStringLiteral("-v") << QStringList{QStringLiteral("kelv-event-viewer 1.0.0")};
    }

    void helpAndVersion()
    {
#ifdef KELV_VIEWER_PATH
        QFETCH(QString, argument);
        QFETCH(QStringList, printed);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With every display variable removed, a program that tried to open a window would fail
        // rather than print and exit with status 0.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        // The child gets a fixed UTF-8 locale, whatever the tester's environment says.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // Points the program at the test's runtime directory, so the check at the end looks
        // exactly where a lock or socket would have been made.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KELV_VIEWER_PATH), {argument});
        QVERIFY(program.waitForFinished(secondStartBudgetMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        for (const QString &text : printed)
            QVERIFY2(output.contains(text), qPrintable(output));
        // Nothing was taken for an instance that never ran.
        QVERIFY(QDir(m_runtime.path()).entryList({QStringLiteral("kelv-si-*")}, QDir::System | QDir::Files).isEmpty());
#else
        QSKIP("the program is not part of this build");
#endif
    }

    // The program itself: files named on the first start open at once, those of a second
    // start (relative to where it was started) open in the first instance's window; the
    // recent files written at exit tell which tabs were opened, in order.
    void realProgramOpensFiles()
    {
#ifdef KELV_VIEWER_PATH
        QTemporaryDir root;
        QTemporaryDir settings;
        QTemporaryDir caller;
        // Creates an empty file; the result says whether opening it for writing worked, and the
        // file is closed when it goes out of scope.
        const auto touch = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly);
        };
        QVERIFY(touch(root.filePath(QStringLiteral("first.log"))));
        QVERIFY(touch(caller.filePath(QStringLiteral("second.log"))));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
        env.insert(QStringLiteral("KELV_EVENT_VIEWER_ROOT"), root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(KELV_VIEWER_PATH), {root.filePath(QStringLiteral("first.log"))});
        QVERIFY(first.waitForStarted());
        QVERIFY(firstInstanceListens());
        QProcess second;
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(caller.path());
        // The name is relative, so it only resolves against the caller directory set as this
        // process's working directory.
        second.start(QStringLiteral(KELV_VIEWER_PATH), {QStringLiteral("second.log")});
        QVERIFY(second.waitForFinished(secondStartBudgetMs));
        QCOMPARE(second.exitCode(), 255);
        QVERIFY2(second.readAllStandardError().isEmpty(), "the files were handed over");
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate(); // leaves through the event loop: the settings are written
        QVERIFY(first.waitForFinished(10000));

        // The settings file is found under the private XDG_CONFIG_HOME given to the program.
        QSettings written(settings.filePath(QStringLiteral("mirelko/kelv-event-viewer.conf")), QSettings::IniFormat);
        written.beginGroup(QStringLiteral("Recently opened files"));
        // Two recent entries, one per file opened, with the first start's file before the second
        // start's.
        QCOMPARE(written.value(QStringLiteral("Recent files number")).toInt(), 2);
        QCOMPARE(written.value(QStringLiteral("Recent file") + QChar(0)).toString(), root.filePath(QStringLiteral("first.log")));
        QCOMPARE(written.value(QStringLiteral("Recent file") + QChar(1)).toString(), caller.filePath(QStringLiteral("second.log")));
#else
        QSKIP("the program is not part of this build");
#endif
    }

    void untrustedPeersIgnored_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("peers");
        QTest::newRow("unknown word") << QByteArray("hello\n") << 1;
        QTest::newRow("word with more text") << QByteArray("raise now\n") << 1;
        QTest::newRow("capitals") << QByteArray("RAISE\n") << 1;
        QTest::newRow("empty line") << QByteArray("\n") << 1;
        // The explicit length of 9 keeps the embedded zero byte and everything after it; without
        // it, construction would stop at that byte.
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00raise\n", 9) << 1;
        // 100000 bytes with no newline: a line that never ends.
        QTest::newRow("endless line") << QByteArray(100000, 'r') << 1;
        QTest::newRow("silent peer") << QByteArray() << 1;
        QTest::newRow("word without newline") << QByteArray("raise") << 1;
        // Forty connections that stay open and send nothing at all.
        QTest::newRow("many silent peers") << QByteArray() << 40;
        QTest::newRow("open a relative path") << QByteArray("open events\n") << 1;
        QTest::newRow("open nothing") << QByteArray("open \n") << 1;
        QTest::newRow("open with a raw space") << QByteArray("open /tmp/a b\n") << 1;
        QTest::newRow("open with a broken escape") << QByteArray("open %2Ftmp%2") << 1;
        QTest::newRow("open with a bad escape") << QByteArray("open %2Ftmp%G1\n") << 1;
        QTest::newRow("open with a NUL") << QByteArray("open %2Ftmp%00x\n") << 1;
        QTest::newRow("open, capitals") << QByteArray("OPEN %2Ftmp\n") << 1;
        // The 'a' run makes a single request of over 20000 bytes.
        QTest::newRow("open, too long") << QByteArray("open %2F") + QByteArray(20000, 'a') + '\n' << 1;
    }

    void untrustedPeersIgnored()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, peers);
        QString serverName;
        auto primary = startPrimary({}, &serverName);
        QVERIFY(primary);

        // The sockets are kept in the vector so that every peer stays connected while the real
        // second start runs.
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        for (int i = 0; i < peers; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(serverName);
            QVERIFY(socket->waitForConnected(2000));
            // An empty payload means a peer that only connects and stays silent.
            if (!payload.isEmpty()) {
                socket->write(payload);
                socket->waitForBytesWritten(2000);
            }
            sockets.push_back(std::move(socket));
        }
        // Whatever the peers do, a real second start still gets through in time.
        const auto [status, output] = secondStart({});
        QCOMPARE(status, 255);
        QCOMPARE(output, QStringLiteral("client raise delivered"));
        // readLine consumes the one expected line; anything else the primary printed is checked
        // after it stops.
        QCOMPARE(readLine(*primary), QStringLiteral("message raise minimized=0"));

        // The bad peers were dropped by the first instance, not answered.
        for (auto &socket : sockets) {
            // A peer still connected must be dropped by the first instance within 3 s.
            if (socket->state() != QLocalSocket::UnconnectedState)
                QVERIFY(socket->waitForDisconnected(3000));
            // No reply containing "ok" may have been sent to any bad peer.
            QVERIFY(!socket->readAll().contains("ok"));
        }
        stop(*primary);
        // Nothing but the real message reached the window.
        QCOMPARE(QString::fromUtf8(primary->readAllStandardOutput()).trimmed(), QString());
    }
};

// The test process itself needs no GUI; only the child processes show windows, on the offscreen
// platform.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "singleinstancetest.moc"
