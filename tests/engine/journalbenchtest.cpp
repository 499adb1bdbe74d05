#include "EngineTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace EngineFixture;

namespace
{
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run bench(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(JOURNAL_BENCH), arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
}

class JournalBenchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("events"));
        const QDateTime when(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 3 * 3600);
        QByteArray journal = "not an event\n";
        journal += eventLine(QStringLiteral("open"), when, "notice", "pam", "\"foo\":\"bar\\tbaz\",\"n\":5");
        journal += eventLine(QStringLiteral("close"), when.addSecs(60), "err", "sshd");
        journal += eventLine(QStringLiteral("open"), when.addSecs(120), "info", "udev", "\"cmdargs\":\"chroot root\"");
        QVERIFY(writeFile(m_path, journal));
    }

    void count()
    {
        const Run run = bench({QStringLiteral("count"), m_path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("count 3\n"));
        QVERIFY(run.err.startsWith("seconds "));
    }

    void dump()
    {
        const Run run = bench({QStringLiteral("dump"), m_path});
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.size(), 4); // three events and the empty rest after the last LF
        QCOMPARE(lines.at(0), QByteArray("1\t6\t2024-03-01T10:00:00+03:00\topen\tpam\tSessions\tfoo: bar baz; n: "));
        QCOMPARE(lines.at(1), QByteArray("2\t4\t2024-03-01T10:01:00+03:00\tclose\tsshd\tSessions\t"));
        QVERIFY(lines.at(2).startsWith("3\t7\t"));
        QVERIFY(lines.at(3).isEmpty());
    }

    void filter_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("id") << QStringList{QStringLiteral("--id"), QStringLiteral("open")} << QByteArray("count 2\n");
        QTest::newRow("priorities") << QStringList{QStringLiteral("--priority"), QStringLiteral("4"), QStringLiteral("--priority"), QStringLiteral("7")}
                                    << QByteArray("count 2\n");
        QTest::newRow("whole word") << QStringList{QStringLiteral("--search"), QStringLiteral("root"), QStringLiteral("--whole-word")}
                                    << QByteArray("count 1\n");
        QTest::newRow("parameter") << QStringList{QStringLiteral("--param"), QStringLiteral("host=ws1")} << QByteArray("count 3\n");
        QTest::newRow("dump") << QStringList{QStringLiteral("--id"), QStringLiteral("close"), QStringLiteral("--dump")}
                              << QByteArray("1\t4\t2024-03-01T10:01:00+03:00\tclose\tsshd\tSessions\t\n"); // numbered in the filtered list
    }

    void filter()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, expected);
        const Run run = bench(QStringList{QStringLiteral("filter"), m_path} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
    }

    void summary()
    {
        const QDateTime recent = QDateTime::currentDateTime().addSecs(-600);
        const QString path = m_dir.filePath(QStringLiteral("recent"));
        QVERIFY(writeFile(path,
                          eventLine(QStringLiteral("a"), recent, "info", "sshd") + eventLine(QStringLiteral("b"), recent, "err", "udev")
                              + eventLine(QStringLiteral("c"), recent.addDays(-2), "err", "pam")));
        const Run run = bench({QStringLiteral("summary"), path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("4\tpam\t0\t0\t1\n4\tunrecognized\t1\t1\t1\n7\tsshd\t1\t1\t1\n"));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("missing file") << QStringList{QStringLiteral("count"), m_dir.filePath(QStringLiteral("missing"))};
        QTest::newRow("directory") << QStringList{QStringLiteral("count"), m_dir.path()};
        QTest::newRow("no file") << QStringList{QStringLiteral("count")};
        QTest::newRow("unknown command") << QStringList{QStringLiteral("tally"), m_path};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("count"), m_path, QStringLiteral("--fast")};
        QTest::newRow("priority out of range") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--priority"), QStringLiteral("9")};
        QTest::newRow("bad date") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--from"), QStringLiteral("soon")};
        QTest::newRow("unknown parameter") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--param"), QStringLiteral("nokey=1")};
        QTest::newRow("parameter without value") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--param"), QStringLiteral("pid")};
        QTest::newRow("unknown group") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--group"), QStringLiteral("Nothing=1")};
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        const Run run = bench(arguments);
        QVERIFY(run.exitCode > 0);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.startsWith("journal-bench: "));
    }

    // Truncated to nothing at varying moments of the scan, as a log rotated by copying
    // and truncating is: the tool never crashes, whatever count it reports.
    void truncatedWhileCounting_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("count") << QStringLiteral("count");
        QTest::newRow("summary") << QStringLiteral("summary");
        QTest::newRow("dump") << QStringLiteral("dump");
    }

    void truncatedWhileCounting()
    {
        QFETCH(QString, command);
        const QByteArray journal = mixedJournal(40000, 9);
        const QString victim = m_dir.filePath(QStringLiteral("victim"));
        for (int run = 0; run < 15; ++run) {
            QVERIFY(writeFile(victim, journal));
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(QStringLiteral(JOURNAL_BENCH), {command, victim});
            QVERIFY(process.waitForStarted());
            if (run > 0) {
                QTest::qSleep(run * 3);
            }
            QVERIFY(QFile::resize(victim, 0));
            QVERIFY(process.waitForFinished(60000));
            QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("run %1").arg(run)));
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

KELV_ENGINE_TEST_MAIN(JournalBenchTest)

#include "journalbenchtest.moc"
