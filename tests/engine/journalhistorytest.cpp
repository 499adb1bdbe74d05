/*
 * Tests JournalHistory, which finds a main log's rotated copies in its directory and orders them,
 * along with the helpers that map between a main log and its history path. Each data row builds a
 * fresh temporary directory from a compact entry list, runs one query and compares file names.
 * files() expects the history oldest first, always ending with the main log. skipped() expects the
 * files that look like rotated copies but are left out, each tagged with its reason.
 */
#include "EngineTestSupport.h"
#include "JournalHistory.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

class JournalHistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paths()
    {
        // An absolute main path, so the round trip through pathFor and mainLogOf can be compared
        // exactly.
        const QString main = QStringLiteral("/tavrel/log/orvan/events");
        const QString history = JournalHistory::pathFor(main);
        QVERIFY(JournalHistory::isHistoryPath(history));
        // The history path from pathFor does not start with '/', yet mainLogOf still recovers the
        // absolute main path from it.
        QVERIFY(!history.startsWith(QLatin1Char('/')));
        QCOMPARE(JournalHistory::mainLogOf(history), main);
        QVERIFY(!JournalHistory::isHistoryPath(main));
        // mainLogOf returns a path that is not a history path unchanged.
        QCOMPARE(JournalHistory::mainLogOf(main), main);
        // A relative main log is named by its absolute path.
        QCOMPARE(JournalHistory::mainLogOf(JournalHistory::pathFor(QStringLiteral("events"))), QDir::current().absoluteFilePath(QStringLiteral("events")));
    }

    // entries: names in the directory; a prefix "dir:", "link:" or "fifo:" makes other
    // kinds of entry, a suffix "@N" sets the modification time N minutes after a fixed
    // moment. expected: the history, oldest first, by names.
    void files_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
        // Splits on spaces and skips empty parts, so list("") is an empty list, not a list holding
        // one empty name.
        const auto list = [](const char *text) {
            return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        };
        QTest::newRow("main alone") << list("events") << list("events");
        // The main log ends the history even when it does not exist, as this row and the next one
        // show.
        QTest::newRow("main missing") << list("events.1 events.2.gz") << list("events.2.gz events.1 events");
        QTest::newRow("nothing at all") << list("") << list("events");
        QTest::newRow("numbered, higher is older") << list("events events.1 events.2.gz events.10.gz events.3.gz")
                                                   << list("events.10.gz events.3.gz events.2.gz events.1 events");
        // Numbering may start at 0; a higher number is still older, so events.1.gz comes before
        // events.0.
        QTest::newRow("numbered from zero") << list("events events.0 events.1.gz") << list("events.1.gz events.0 events");
        QTest::newRow("dated, earlier is older") << list("events events-20240301.gz events-20240215.gz events-20240302")
                                                 << list("events-20240215.gz events-20240301.gz events-20240302 events");
        QTest::newRow("dated with hours") << list("events events-2024030110.gz events-2024030109.gz")
                                          << list("events-2024030109.gz events-2024030110.gz events");
        // The naming changed from dates to numbers: the times tell the two orders apart.
        QTest::newRow("both kinds by time") << list("events@50 events.1@40 events.2.gz@30 events-20240101.gz@10 events-20240102.gz@20")
                                            << list("events-20240101.gz events-20240102.gz events.2.gz events.1 events");
        // When a plain file and a .gz file share a number, only the plain one is listed.
        QTest::newRow("plain and compressed pair") << list("events events.1 events.1.gz events.2.gz") << list("events.2.gz events.1 events");
        QTest::newRow("dated pair") << list("events events-20240301 events-20240301.gz") << list("events-20240301 events");
        // Names that only look close to a rotated name are dropped, such as a non-numeric suffix,
        // a negative number, an extra extension or another stem.
        QTest::newRow("other names") << list("events events.1 events.old events.1.bak events.gz events.x.gz events. events-.gz events.1.gz.tmp "
                                             "events2 events22 eventsx.1 other.1 events-2024a events.-1")
                                     << list("events.1 events");
        // Directories, links and fifos are dropped from the rotated copies, but the main log below
        // is listed even when it is a directory.
        QTest::newRow("not regular files") << list("events dir:events.1 link:events.2 fifo:events.3.gz events.4.gz") << list("events.4.gz events");
        QTest::newRow("main not regular") << list("dir:events events.1") << list("events.1 events");
    }

    void files()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        const QDateTime moment(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
        // Taken by value so that the "@N" suffix can be cut off this copy.
        for (QString entry : std::as_const(entries)) {
            // -1 means no time is set; otherwise the file keeps whatever time writeFile gave it.
            int minutes = -1;
            if (const int at = entry.indexOf(QLatin1Char('@')); at >= 0) {
                minutes = entry.mid(at + 1).toInt();
                entry.truncate(at);
            }
            // The text before the last ':' is the kind; a plain name gives an empty kind and
            // reaches the final else branch.
            const QString kind = entry.section(QLatin1Char(':'), 0, -2);
            const QString path = dir.filePath(entry.section(QLatin1Char(':'), -1));
            if (kind == QLatin1String("dir")) {
                QVERIFY(dir.mkdir(path));
            } else if (kind == QLatin1String("link")) {
                // Every link points to the same regular file, "target", which sits in the tested
                // directory but is not named like a rotated log.
                QVERIFY(EngineFixture::writeFile(dir.filePath(QStringLiteral("target")), "{}\n"));
                QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), path));
            } else if (kind == QLatin1String("fifo")) {
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else {
                QVERIFY(EngineFixture::writeFile(path, "{}\n"));
                if (minutes >= 0) {
                    QFile file(path);
                    QVERIFY(file.open(QIODevice::ReadWrite));
                    // Only regular files get a time. For example, "@40" gives 12:40 UTC on the
                    // fixed day, ten minutes after an "@30" file, which is the order "both kinds
                    // by time" relies on.
                    QVERIFY(file.setFileTime(moment.addSecs(minutes * 60), QFileDevice::FileModificationTime));
                }
            }
        }
        QStringList found = JournalHistory::files(dir.filePath(QStringLiteral("events")));
        for (QString &path : found) {
            // Each returned path must lie in the temporary directory itself, compared as absolute
            // paths.
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(root.path()).absoluteFilePath());
            // Reduced to the bare name so that the path can be compared with the expected list.
            path = QFileInfo(path).fileName();
        }
        QCOMPARE(found, expected);
    }

    // Files named as rotated logs that the history leaves out, each with its reason; a
    // link is left out wherever it points.
    void skipped_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
        const auto list = [](const char *text) {
            return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        };
        // A .gz name holding the four-byte content written below, or holding nothing at all, is
        // not reported.
        QTest::newRow("none") << list("events events.1 gz:events.2.gz empty:events.3.gz") << list("");
        QTest::newRow("link beside") << list("events events.1 link:events.2") << list("events.2=link");
        // "outside" makes links whose target lies in a second temporary directory; they are still
        // reported as links.
        QTest::newRow("link elsewhere") << list("events outside:events.1.gz outside:events-20240301") << list("events-20240301=link events.1.gz=link");
        QTest::newRow("not regular") << list("events dir:events.1 fifo:events.3.gz") << list("events.1=other events.3.gz=other");
        QTest::newRow("gzip in name only") << list("events events.1.gz gz:events.2.gz") << list("events.1.gz=notgz");
        // Entries not named like rotated logs are never reported, whatever their kind.
        QTest::newRow("other names") << list("events link:events.old link:other.1 dir:events.x") << list("");
    }

    void skipped()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        // Holds the targets of "outside" links, so that they point away from the tested directory.
        QTemporaryDir elsewhere;
        QVERIFY(root.isValid() && elsewhere.isValid());
        const QDir dir(root.path());
        for (const QString &entry : std::as_const(entries)) {
            // Only text before a ':' counts as a kind; a plain name gets an empty kind.
            const QString kind = entry.contains(QLatin1Char(':')) ? entry.section(QLatin1Char(':'), 0, 0) : QString();
            const QString name = entry.section(QLatin1Char(':'), -1);
            const QString path = dir.filePath(name);
            if (kind == QLatin1String("dir")) {
                QVERIFY(dir.mkdir(path));
            } else if (kind == QLatin1String("link") || kind == QLatin1String("outside")) {
                const QString target = (kind == QLatin1String("link") ? dir : QDir(elsewhere.path())).filePath(QStringLiteral("target"));
                QVERIFY(EngineFixture::writeFile(target, "{}\n"));
                QVERIFY(QFile::link(target, path));
            } else if (kind == QLatin1String("fifo")) {
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (kind == QLatin1String("gz")) {
                // A file with these four bytes is not reported, while a .gz name holding plain
                // text is reported as "notgz".
                QVERIFY(EngineFixture::writeFile(path, QByteArray("\x1f\x8b\x08\x00", 4)));
            } else if (kind == QLatin1String("empty")) {
                QVERIFY(EngineFixture::writeFile(path, QByteArray()));
            } else {
                QVERIFY(EngineFixture::writeFile(path, "{}\n"));
            }
        }
        QStringList found;
        for (const JournalHistory::Skipped &file : JournalHistory::skipped(dir.filePath(QStringLiteral("events")))) {
            // The name is picked by the reason's integer value, so this order has to follow the
            // order of the reason values.
            static const char *const reasons[] = {"link", "other", "unreadable", "notgz"};
            found << QFileInfo(file.path).fileName() + QLatin1Char('=') + QLatin1String(reasons[int(file.reason)]);
        }
        // Sorted because the order in which skipped() reports files is not part of what is
        // checked.
        found.sort();
        QCOMPARE(found, expected);
    }
};

KELV_ENGINE_TEST_MAIN(JournalHistoryTest)

#include "journalhistorytest.moc"
