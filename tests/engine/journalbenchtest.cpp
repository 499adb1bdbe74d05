/*
 * Runs the journal-bench tool as a child process (its path comes from JOURNAL_BENCH) and checks
 * its exit code, stdout and stderr against logs the tests write themselves. initTestCase writes a
 * small journal under m_dir that several slots share, while the history, cache and gzip slots
 * build their own logs in fresh temporary directories, compressing them with the external gzip
 * program. The checks cover counting and dump formats, filters and summaries, argument refusals,
 * logs truncated or replaced while or after being read, exports aimed at FIFOs, the index cache
 * and damaged compressed logs.
 */
#include "EngineTestSupport.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace EngineFixture;

namespace
{
// Result of one tool run; exitCode stays -1 when the run timed out or did not exit normally, so
// both a check for 0 and a check for > 0 reject those cases.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the tool synchronously with a 60-second limit; on timeout it returns the default Run
// without reading any output, and a crash also yields exitCode -1.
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
    // One unparseable line followed by three events one minute apart, so count must report 3
    // events and 1 unread line. The third event's cmdargs text "chroot root" holds "root" both
    // inside a word and as a word, which the whole-word filter relies on.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("events"));
        // A fixed +03:00 offset makes the dump's ISO dates end in +03:00 whatever zone the machine
        // runs in.
        const QDateTime when(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 3 * 3600);
        QByteArray journal = "not an event\n";
        journal += eventLine(QStringLiteral("open"), when, "notice", "pam", "\"foo\":\"bar\\tbaz\",\"n\":5");
        journal += eventLine(QStringLiteral("close"), when.addSecs(60), "err", "sshd");
        journal += eventLine(QStringLiteral("open"), when.addSecs(120), "info", "udev", "\"cmdargs\":\"chroot root\"");
        QVERIFY(writeFile(m_path, journal));
    }

    // Only the count line goes to stdout; the timing line and the unread-line tally must come on
    // stderr.
    void count()
    {
        const Run run = bench({QStringLiteral("count"), m_path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("count 3\n"));
        QVERIFY(run.err.startsWith("seconds "));
        QVERIFY(run.err.contains("\nunread lines 1\n"));
    }

    // The main log and its rotated logs, plain and compressed, counted as one: the sum of
    // their counts, whatever the other names in the directory.
    void countHistory_data()
    {
        QTest::addColumn<bool>("withMain");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("main and rotated logs") << true << QByteArray("count 9\n");
        QTest::newRow("main log rotated away") << false << QByteArray("count 7\n");
    }

    // Layout: events.2.gz holds events 0-3, events.1 holds one bad line and events 4-6,
    // events.1.bak holds event 7 and "older" holds 0-3 again, and the main log holds 8-9. The
    // expected totals are 4+3+2 = 9 with the main log and 4+3 = 7 without it, so neither "older"
    // nor "events.1.bak" may be counted.
    void countHistory()
    {
        QFETCH(bool, withMain);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString main = dir.filePath(QStringLiteral("events"));
        QByteArray older;
        for (int n = 0; n < 4; ++n)
            older += eventLine(n);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("older")), older));
        QProcess gzip;
        gzip.setStandardOutputFile(dir.filePath(QStringLiteral("events.2.gz")));
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), dir.filePath(QStringLiteral("older"))});
        QVERIFY(gzip.waitForFinished() && gzip.exitCode() == 0);
        // The bad line here is the one unread line that the check below expects in both rows.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("events.1")), "not an event\n" + eventLine(4) + eventLine(5) + eventLine(6)));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("events.1.bak")), eventLine(7)));
        if (withMain)
            QVERIFY(writeFile(main, eventLine(8) + eventLine(9)));
        // The main path is passed even in the row where it was never written: --history must
        // accept a missing main log when its directory exists, unlike the refusal for a missing
        // directory.
        const Run run = bench({QStringLiteral("count"), QStringLiteral("--history"), main});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
        QVERIFY(run.err.contains("\nunread lines 1\n"));
    }

    // Columns are tab-separated: sequence number, priority as a number (notice 6, err 4, info 7
    // here), ISO date with its offset, id, source, group, then the parameters as "key: value"
    // joined by "; ", with the JSON tab in "bar\tbaz" printed as a space.
    void dump()
    {
        const Run run = bench({QStringLiteral("dump"), m_path});
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.size(), 4); // three events and the empty rest after the last LF
        QCOMPARE(lines.at(0), QByteArray("1\t6\t2024-03-01T10:00:00+03:00\topen\tpam\tSessions\tfoo: bar baz; n: 5"));
        QCOMPARE(lines.at(1), QByteArray("2\t4\t2024-03-01T10:01:00+03:00\tclose\tsshd\tSessions\t"));
        // Only the number and priority of the third event are pinned; the rest of its line is left
        // unchecked.
        QVERIFY(lines.at(2).startsWith("3\t7\t"));
        QVERIFY(lines.at(3).isEmpty());
    }

    // Texts beyond ASCII go out as UTF-8 (a pair of surrogates as one character, a lone one
    // as QString::toUtf8 writes it), tabs and line breaks inside them as spaces.
    void dumpTexts()
    {
        const QString path = m_dir.filePath(QStringLiteral("texts"));
        const QDateTime when(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        QVERIFY(writeFile(path, eventLine(QStringLiteral("открыт\\tid"), when, "notice", "pam", "\"x\":\"a😀b\\r\\nc\",\"y\":\"\\udc00z\"")));
        const Run run = bench({QStringLiteral("dump"), path});
        QCOMPARE(run.exitCode, 0);
        // The lone surrogate's bytes are taken from Qt itself, so the expectation follows whatever
        // QString::toUtf8 produces for it.
        const QByteArray loneSurrogate = QString(QChar(0xdc00)).toUtf8();
        QCOMPARE(run.out, "1\t6\t2024-03-01T10:00:00Z\tоткрыт id\tpam\tSessions\tx: a😀b  c; y: " + loneSurrogate + "z\n");
    }

    // The date column is what Qt's own ISO form gives, for every kind of date.
    void dumpDates()
    {
        const QStringList dates{QStringLiteral("2024-03-01T10:00:00-05:30"),
                                QStringLiteral("2024-02-29T23:59:59+14:00"),
                                QStringLiteral("1969-12-31T23:59:59Z"),
                                QStringLiteral("1000-01-01T00:00:00Z"),
                                QStringLiteral("0999-12-31T23:59:59+01:00"),
                                QStringLiteral("9999-12-31T23:59:59Z"),
                                QStringLiteral("2024-07-01T10:00:00"),
                                QStringLiteral("2024-03-01T10:00:00.999+00:30")};
        QByteArray journal;
        // A null QDateTime is passed to eventLine and each date travels as the event's "time"
        // field instead.
        for (const QString &date : dates)
            journal += eventLine(QStringLiteral("id"), QDateTime(), "info", "pam", "\"time\":\"" + date.toUtf8() + "\"");
        const QString path = m_dir.filePath(QStringLiteral("dates"));
        QVERIFY(writeFile(path, journal));
        const Run run = bench({QStringLiteral("dump"), path});
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.size(), dates.size() + 1);
        // The reference is each string parsed and reformatted by Qt, so cases like a date without
        // offset, with milliseconds or before year 1000 expect exactly Qt's output, not the input
        // text.
        for (int i = 0; i < dates.size(); ++i)
            QCOMPARE(lines.at(i).split('\t').value(2), QDateTime::fromString(dates.at(i), Qt::ISODate).toString(Qt::ISODate).toUtf8());
    }

    // All rows run against the shared journal: "open" is the id of two events, priorities 4 and 7
    // match the err and info events, and the dump row numbers its single match 1 although it is
    // event 2 of the full dump.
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

    // The options follow "filter <path>", so each row only supplies the filter part.
    void filter()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, expected);
        const Run run = bench(QStringList{QStringLiteral("filter"), m_path} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
    }

    // Dates are taken relative to now so that the summary, which works from the current time, sees
    // two events ten minutes old and one two days old.
    void summary()
    {
        const QDateTime recent = QDateTime::currentDateTime().addSecs(-600);
        const QString path = m_dir.filePath(QStringLiteral("recent"));
        QVERIFY(writeFile(path,
                          eventLine(QStringLiteral("a"), recent, "info", "sshd") + eventLine(QStringLiteral("b"), recent, "err", "udev")
                              + eventLine(QStringLiteral("c"), recent.addDays(-2), "err", "pam")));
        const Run run = bench({QStringLiteral("summary"), path});
        QCOMPARE(run.exitCode, 0);
        // Each row is a priority, a source and three counts; the two-day-old pam event counts only
        // in the last column, the recent ones in all three, and the udev event is reported as
        // unrecognized.
        QCOMPARE(run.out, QByteArray("4\tpam\t0\t0\t1\n4\tunrecognized\t1\t1\t1\n7\tsshd\t1\t1\t1\n"));
    }

    // Each row must be refused: path problems, a bad command or option, a priority outside 1..8,
    // an unparsable date and unknown or incomplete --param and --group values.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("missing file") << QStringList{QStringLiteral("count"), m_dir.filePath(QStringLiteral("missing"))};
        QTest::newRow("directory") << QStringList{QStringLiteral("count"), m_dir.path()};
        QTest::newRow("no file") << QStringList{QStringLiteral("count")};
        QTest::newRow("unknown command") << QStringList{QStringLiteral("tally"), m_path};
        QTest::newRow("history of a missing directory") << QStringList{QStringLiteral("count"), QStringLiteral("--history"), m_dir.filePath(QStringLiteral("missing/events"))};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("count"), m_path, QStringLiteral("--fast")};
        QTest::newRow("priority out of range") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--priority"), QStringLiteral("9")};
        QTest::newRow("bad date") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--from"), QStringLiteral("soon")};
        QTest::newRow("unknown parameter") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--param"), QStringLiteral("nokey=1")};
        QTest::newRow("parameter without value") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--param"), QStringLiteral("pid")};
        QTest::newRow("unknown group") << QStringList{QStringLiteral("filter"), m_path, QStringLiteral("--group"), QStringLiteral("Nothing=1")};
    }

    // A refusal means a positive exit code, nothing on stdout and exactly one stderr line starting
    // with the tool's name.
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

    // Fifteen runs, the cut delayed by 0, 3, 6 ... 42 ms after start, so it lands at different
    // points of the scan; only a normal exit is checked, never the output.
    void truncatedWhileCounting()
    {
        QFETCH(QString, command);
        const QByteArray journal = mixedJournal(40000, 9);
        const QString victim = m_dir.filePath(QStringLiteral("victim"));
        for (int run = 0; run < 15; ++run) {
            QVERIFY(writeFile(victim, journal));
            QProcess process;
            // Stdout goes to the null device because nothing reads the pipe while the test waits,
            // and a dump of 40000 events could otherwise fill it and stall the child.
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

    // An export to a name that stands for a FIFO, directly or through a link, fails with
    // the name and leaves the FIFO as it was: nothing is written into it or put in its place.
    void exportRefusesAFifo_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("throughLink");
        for (const char *ending : {".json", ".csv", ".log"}) {
            QTest::addRow("fifo %s", ending) << QString::fromLatin1(ending) << false;
            QTest::addRow("link to fifo %s", ending) << QString::fromLatin1(ending) << true;
        }
    }

    // Names left by an earlier row are removed first, since mkfifo fails on an existing name and
    // the link rows reuse the FIFO name.
    void exportRefusesAFifo()
    {
        QFETCH(QString, ending);
        QFETCH(bool, throughLink);
        const QString fifo = m_dir.filePath(QStringLiteral("fifo") + ending);
        const QString target = throughLink ? m_dir.filePath(QStringLiteral("link") + ending) : fifo;
        QFile::remove(fifo);
        QFile::remove(target);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (throughLink) {
            QVERIFY(QFile::link(fifo, target));
        }
        const Run run = bench({QStringLiteral("export"), m_path, target});
        QVERIFY(run.exitCode > 0);
        // The error must name the path as given, which is the link's name in the link rows.
        QVERIFY2(run.err.contains(QFile::encodeName(target)), run.err.constData());
        struct stat status;
        // stat follows the link, so both kinds of row check that a FIFO still sits at the end of
        // the path.
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }

    // Truncated at varying moments of a whole-log export: an export that reports success
    // wrote every event it counted, and one that fails leaves no file. A cut before anything
    // was written is an index found stale: the export goes on with what the file holds now.
    void truncatedWhileExporting_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("json") << QStringLiteral(".json");
        QTest::newRow("csv") << QStringLiteral(".csv");
    }

    // The uncut count of the same journal is the reference that tells a partial export from a
    // complete one.
    void truncatedWhileExporting()
    {
        QFETCH(QString, ending);
        const QByteArray journal = mixedJournal(100000, 9);
        const QString victim = m_dir.filePath(QStringLiteral("victim"));
        const QString out = m_dir.filePath(QStringLiteral("out") + ending);
        QVERIFY(writeFile(victim, journal));
        const Run whole = bench({QStringLiteral("count"), victim});
        QCOMPARE(whole.exitCode, 0);
        // Runs that met the cut: failed, or wrote fewer events than the whole log holds.
        int cut = 0;
        for (int run = 0; run < 8; ++run) {
            QVERIFY(writeFile(victim, journal));
            QFile::remove(out);
            QProcess process;
            process.start(QStringLiteral(JOURNAL_BENCH), {QStringLiteral("export"), victim, out});
            QVERIFY(process.waitForStarted());
            // The indexing reports first; the file is cut while the events are written.
            process.setReadChannel(QProcess::StandardError);
            QVERIFY(process.waitForReadyRead(60000));
            // The wait grows from 1 to 36 ms after the first stderr output, moving the cut through
            // the writing phase from run to run.
            QTest::qSleep(1 + run * 5);
            QVERIFY(QFile::resize(victim, 0));
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            const QByteArray counted = process.readAllStandardOutput().trimmed();
            if (process.exitCode() != 0) {
                ++cut;
                QVERIFY(!QFile::exists(out));
                continue;
            }
            QFile file(out);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray written = file.readAll();
            // A JSON export is an array with one element per event; a CSV export has one line per
            // event after a header line.
            const qint64 events = ending == QLatin1String(".json") ? QJsonDocument::fromJson(written).array().size() : written.count('\n') - 1;
            // The count the tool prints must equal the events actually found in the file, even
            // when the cut shortened the export.
            QCOMPARE(QByteArray("count ") + QByteArray::number(events), counted);
            // A successful run that exported fewer events than the uncut count also met the cut.
            cut += counted != whole.out.trimmed() ? 1 : 0;
        }
        // At least one of the eight runs must have met the cut, otherwise truncation was never
        // exercised.
        QVERIFY(cut > 0);
    }

    // A log changed after its index was kept, its modification time set back as touch -r
    // does: the kept index (and for a .gz the kept restart points) must not be used. What
    // a run with the cache gives is what a run without it gives.
    void staleIndexCache_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("lines blanked, same size") << QStringLiteral("blank") << false;
        // To the cache, a new file on the inode of a deleted one.
        QTest::newRow("another, longer file on the inode") << QStringLiteral("rewrite longer") << false;
        QTest::newRow("renamed, content kept") << QStringLiteral("rename") << false;
        QTest::newRow("compressed, a byte flipped") << QStringLiteral("flip") << true;
    }

    // XDG_CACHE_HOME is pointed at the temporary directory so the kept index lands there and can
    // be checked; the scope guard restores it and unsets KELV_INDEX_CACHE on every exit, including
    // a failed check that returns early.
    void staleIndexCache()
    {
        QFETCH(QString, change);
        QFETCH(bool, compressed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray oldCacheHome = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        const auto restoreEnvironment = qScopeGuard([&oldCacheHome] {
            qputenv("XDG_CACHE_HOME", oldCacheHome);
            qunsetenv("KELV_INDEX_CACHE");
        });

        const QByteArray journal = mixedJournal(compressed ? 40000 : 3000, 5);
        QString path = dir.filePath(compressed ? QStringLiteral("events.2.gz") : QStringLiteral("events"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), journal));
        if (compressed) {
            QProcess gzip;
            gzip.setStandardOutputFile(path);
            gzip.start(QStringLiteral("gzip"), {QStringLiteral("-9c"), dir.filePath(QStringLiteral("plain"))});
            QVERIFY(gzip.waitForFinished() && gzip.exitCode() == 0);
        } else {
            QVERIFY(QFile::rename(dir.filePath(QStringLiteral("plain")), path));
        }
        const Run first = bench({QStringLiteral("count"), path});
        QCOMPARE(first.exitCode, 0);
        // The index (and the restart points) were kept.
        QVERIFY(QDirIterator(dir.filePath(QStringLiteral("cache")), QDir::Files, QDirIterator::Subdirectories).hasNext());

        // Times are read before the change so that utimensat can set atime and mtime back to them
        // afterwards.
        struct stat before {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        const qint64 size = QFileInfo(path).size();
        if (change == QLatin1String("rename")) {
            const QString renamed = path + QStringLiteral(".1");
            QVERIFY(QFile::rename(path, renamed));
            path = renamed;
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // 500 lines in the middle become spaces, their line ends kept.
            QByteArray blanked = journal;
            // Blanking starts at the first line after the middle of the journal; the loop stops at
            // the 500th line end, so exactly 500 whole lines become spaces and the size stays the
            // same.
            const int from = journal.indexOf('\n', journal.size() / 2) + 1;
            for (int at = from, n = 0; n < 500; ++at) {
                n += blanked.at(at) == '\n' ? 1 : 0;
                blanked[at] = blanked.at(at) == '\n' ? '\n' : ' ';
            }
            if (change == QLatin1String("blank")) {
                QCOMPARE(file.write(blanked), qint64(blanked.size()));
            } else if (change == QLatin1String("rewrite longer")) {
                // Resizing to zero and rewriting in place keeps the inode while the content
                // changes and grows longer.
                QVERIFY(file.resize(0));
                const QByteArray other = blanked + mixedJournal(100, 6);
                QCOMPARE(file.write(other), qint64(other.size()));
            } else {
                // Two bytes in the middle of the compressed stream are overwritten, leaving its
                // size unchanged.
                QVERIFY(file.seek(size / 2));
                QCOMPARE(file.write("\xff\x00", 2), qint64(2));
            }
            file.close();
            // Setting both times back means the modification time cannot reveal the change; in the
            // blank and flip rows the size is unchanged as well.
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }

        // Each command runs twice: first with KELV_INDEX_CACHE set to 0 as the reference, then
        // with it unset; both outputs must be identical.
        for (const QString &command : {QStringLiteral("count"), QStringLiteral("dump")}) {
            qputenv("KELV_INDEX_CACHE", "0");
            const Run truth = bench({command, path});
            qunsetenv("KELV_INDEX_CACHE");
            const Run cached = bench({command, path});
            QVERIFY(!truth.out.isEmpty());
            QCOMPARE(cached.exitCode, truth.exitCode);
            QCOMPARE(cached.out.count('\n'), truth.out.count('\n'));
            QVERIFY(cached.out == truth.out);
            // The change showed: the cache had something to get wrong.
            if (command == QLatin1String("count"))
                QCOMPARE(truth.out != first.out, change != QLatin1String("rename"));
        }
    }

    // Every command that reads a damaged compressed log says so on stderr, naming the
    // file, the damage and the events concerned, and exits with 3; a file named like a
    // compressed log that is not one is named as such.
    void damagedGzip_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("expected");
        const QStringList commands[] = {{QStringLiteral("count")},
                                        {QStringLiteral("dump")},
                                        {QStringLiteral("filter"), QStringLiteral("--priority"), QStringLiteral("6")},
                                        {QStringLiteral("summary")},
                                        {QStringLiteral("timeline")},
                                        {QStringLiteral("export")},
                                        {QStringLiteral("count"), QStringLiteral("--history")}};
        for (const QStringList &command : commands) {
            const QString name = command.join(QLatin1Char(' '));
            // Filter and summary rows check only the message up to the kind of damage; every other
            // command must also name events 1-2000 for a checksum error and events from 1 onwards
            // for a truncation.
            const bool whole = command.first() != QLatin1String("filter") && command.first() != QLatin1String("summary");
            QTest::newRow(qPrintable(QStringLiteral("checksum, ") + name))
                << QStringLiteral("checksum") << command << QByteArray(whole ? ": CRC mismatch: events 1-2000 may be altered\n" : ": CRC mismatch: ");
            QTest::newRow(qPrintable(QStringLiteral("truncated, ") + name))
                << QStringLiteral("truncated") << command << QByteArray(whole ? ": truncated: events 1-" : ": truncated: ");
        }
        QTest::newRow("length, count") << QStringLiteral("length") << QStringList{QStringLiteral("count")}
                                       << QByteArray(": length mismatch: events 1-2000 may be altered\n");
        QTest::newRow("not gzip, count") << QStringLiteral("text") << QStringList{QStringLiteral("count")} << QByteArray(" is not a gzip-compressed log\n");
    }

    void damagedGzip()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, command);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString main = dir.filePath(QStringLiteral("events"));
        const QString gz = main + QStringLiteral(".1.gz");
        QByteArray plain;
        for (int n = 0; n < 2000; ++n)
            plain += eventLine(n);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), plain));
        QProcess gzip;
        gzip.setStandardOutputFile(gz);
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-9"), QStringLiteral("-c"), dir.filePath(QStringLiteral("plain"))});
        QVERIFY(gzip.waitForFinished() && gzip.exitCode() == 0);
        QFile file(gz);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("checksum") || damage == QLatin1String("length")) {
            // A gzip member ends with a 4-byte CRC32 and then a 4-byte length, so size-8 is the
            // first CRC byte and size-2 is a byte of the length field.
            QVERIFY(file.seek(file.size() - (damage == QLatin1String("checksum") ? 8 : 2)));
            QVERIFY(file.write("\x5a", 1) == 1);
        } else if (damage == QLatin1String("truncated")) {
            QVERIFY(file.resize(file.size() / 2));
        } else {
            // The "text" damage replaces the compressed data with the plain journal, so the .gz
            // name no longer holds gzip data.
            QVERIFY(file.resize(0) && file.write(plain) == plain.size());
        }
        file.close();

        QStringList arguments = command;
        // With --history the damaged file is reached as events.1.gz, a rotated log of the main
        // log, so the main log gets one event and is passed last; otherwise the damaged file
        // follows the command name.
        const bool history = arguments.removeAll(QStringLiteral("--history")) > 0;
        if (history) {
            QVERIFY(writeFile(main, eventLine(5000)));
            arguments << QStringLiteral("--history") << main;
        } else {
            arguments.insert(1, gz);
        }
        if (arguments.first() == QLatin1String("export"))
            arguments << dir.filePath(QStringLiteral("out.csv"));
        const Run run = bench(arguments);
        // A file that is not gzip at all exits with 1 and its whole stderr is exactly this one
        // line.
        if (damage == QLatin1String("text")) {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.err, "journal-bench: " + gz.toUtf8() + expected);
            return;
        }
        // Damage exits with 3; the message only has to appear somewhere in stderr, which may hold
        // other lines.
        QVERIFY2(run.exitCode == 3, run.err.constData());
        QVERIFY2(run.err.contains("journal-bench: damaged: " + gz.toUtf8() + expected), run.err.constData());
    }

private:
    // Shared for the whole test object: holds the initTestCase journal at m_path and the files
    // that single slots add beside it.
    QTemporaryDir m_dir;
    QString m_path;
};

KELV_ENGINE_TEST_MAIN(JournalBenchTest)

#include "journalbenchtest.moc"
