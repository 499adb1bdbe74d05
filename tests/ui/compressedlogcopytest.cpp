/*
 * Checks how CompressedLogCopy names its temporary directory and how removeStaleCopies decides
 * which leftovers under a directory to delete. A directory counts as stale only when its name
 * carries this program's prefix and the id of a process that has ended, and it holds nothing but
 * the expected files. Other names, live ids, subfolders, plain files and links are left alone, and
 * the sweep never touches data outside the swept directory. Runs without a GUI.
 */
#include "CompressedLogCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The id of a process that has ended and been reaped.
qint64 deadPid()
{
    // The child exits at once and the parent reaps it with waitpid, so the returned id names a
    // process that no longer exists when the test data is built.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
}

class CompressedLogCopyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyDirectoryNamesItsProcess()
    {
        CompressedLogCopy copy(QStringLiteral("/var/log/orvan/events.1.gz"));
        // The copy's file sits in its own directory, so the name checked is that of the file's
        // parent.
        const QString dirName = QFileInfo(QFileInfo(copy.path()).absolutePath()).fileName();
        QVERIFY2(dirName.startsWith(QStringLiteral("kelv-event-viewer-%1-").arg(QCoreApplication::applicationPid())), qPrintable(dirName));
        // The copy of a running process is never stale.
        QCOMPARE(CompressedLogCopy::removeStaleCopies(QFileInfo(copy.path()).absolutePath() + QStringLiteral("/..")), 0);
        // The sweep over the parent directory must leave this running process's own directory in
        // place.
        QVERIFY(QFileInfo::exists(QFileInfo(copy.path()).absolutePath()));
    }

    void staleCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // "dir", "dir with subdir", "file", "link"
        QTest::addColumn<bool>("removed");

        // The dead id is produced once and shared by every row that needs a gone process, so only
        // the name or kind differs between them.
        const QString dead = QString::number(deadPid());
        const QString alive = QString::number(QCoreApplication::applicationPid());
        QTest::newRow("copy of a process that is gone") << "kelv-event-viewer-" + dead + "-a1B2c3" << "dir" << true;
        QTest::newRow("copy of a running process") << "kelv-event-viewer-" + alive + "-a1B2c3" << "dir" << false;
        QTest::newRow("name without a process id") << QStringLiteral("kelv-event-viewer-a1B2c3") << "dir" << false;
        // Same shape with a dead id, but without the prefix, so only the prefix decides ownership.
        QTest::newRow("another program's directory") << "other-" + dead + "-a1B2c3" << "dir" << false;
        // An otherwise stale directory holding a subfolder is kept, since its content is not just
        // the copy's files.
        QTest::newRow("unexpected content") << "kelv-event-viewer-" + dead + "-a1B2c3" << "dir with subdir" << false;
        QTest::newRow("a plain file with the name") << "kelv-event-viewer-" + dead + "-a1B2c3" << "file" << false;
        QTest::newRow("a link with the name") << "kelv-event-viewer-" + dead + "-a1B2c3" << "link" << false;
    }

    void staleCopies()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);

        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString path = temp.filePath(name);
        // A file outside the swept directory; the link row points at its folder, so its survival
        // shows the sweep did not delete through the link.
        const QString kept = elsewhere.filePath(QStringLiteral("events"));
        QVERIFY(writeFile(kept, "{}\n"));
        if (kind == QLatin1String("file")) {
            QVERIFY(writeFile(path, "x"));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere.path(), path));
        } else {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeFile(path + QStringLiteral("/events"), "{}\n"));
            // A partly written copy beside the finished one is still expected content of a stale
            // directory.
            QVERIFY(writeFile(path + QStringLiteral("/events.part"), "{"));
            if (kind == QLatin1String("dir with subdir")) {
                QVERIFY(QDir().mkpath(path + QStringLiteral("/sub")));
            }
        }

        // The return value counts the removed directories: 1 for the one stale row, 0 for every
        // other.
        QCOMPARE(CompressedLogCopy::removeStaleCopies(temp.path()), removed ? 1 : 0);
        // exists() follows links, so isSymLink() is also checked to see whether the link itself is
        // still there.
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        QVERIFY(QFile::exists(kept));
    }
};

// Uses only QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(CompressedLogCopyTest)
#include "compressedlogcopytest.moc"
