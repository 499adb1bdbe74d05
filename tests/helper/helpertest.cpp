// The privileged helper's two actions, called directly: which files removeconfig may touch
// (one regular file directly in its directory, named like a configuration file) and how
// loggingservicectl answers.
#include "KelvEventViewerHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Creates any missing parent directories first, so callers can name files in subdirectories such
// as "sub/" or "outside/". Returns true only when the file opens and every byte of content is
// written. The default content is a one-line configuration body.
bool writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("destination d_notify {};\n"))
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The && short-circuits, so nothing is written when the open fails. A short write also counts
    // as failure.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Every entry under dir, links not followed, with what it is: a change anywhere shows.
QStringList snapshot(const QString &dir)
{
    QStringList entries;
    // Hidden and System are needed here: with System, Qt also lists FIFOs and other special files,
    // so the named pipe appears in the snapshot. The iterator is not given FollowSymlinks, so the
    // directory link's target is not walked a second time through the link.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The link test must come first, because isDir follows a link and would report a link to a
        // directory as "dir". Recording the target means a link that is pointed elsewhere also
        // shows up as a change.
        const QString kind = info.isSymLink() ? QStringLiteral("link->") + info.symLinkTarget() : info.isDir() ? QStringLiteral("dir") : QStringLiteral("file");
        entries << info.filePath() + QLatin1Char(' ') + kind;
    }
    // The iterator's order is not specified, so the list is sorted. Two snapshots then compare
    // equal exactly when they hold the same entries.
    entries.sort();
    return entries;
}

// Writes an executable shell script named systemctl into dir, with body after the shebang line.
// Returns the script's path, or an empty string when it could not be written.
QString fakeProgram(const QString &dir, const QByteArray &body)
{
    const QString path = dir + QStringLiteral("/systemctl");
    if (!writeFile(path, "#!/bin/sh\n" + body))
        return QString();
    // Execute bits are added for owner, group and others; without them the helper could not run
    // the script.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return path;
}
}

class HelperTest : public QObject
{
    Q_OBJECT

private:
    // Holds everything a case touches. Its contents are wiped and rebuilt in init before every
    // case.
    QTemporaryDir m_root;
    // The directory handed to each helper as its configuration directory; it is set in init.
    QString m_confDir;

    // Plain concatenation with no normalisation, so a name like "sub/x" reaches into a
    // subdirectory.
    QString conf(const QString &name) const
    {
        return m_confDir + QLatin1Char('/') + name;
    }
    // The default systemctl path names a directory that does not exist, so no real program can be
    // run by a removal.
    KAuth::ActionReply remove(const QString &file, const QString &systemctl = QStringLiteral("/nonexistent/systemctl")) const
    {
        // A new helper is built for each call, so nothing carries over between calls.
        KelvEventViewerHelper helper(m_confDir, systemctl);
        return helper.removeconfig({{QStringLiteral("action"), QStringLiteral("removeConfig")}, {QStringLiteral("file"), file}});
    }

private Q_SLOTS:
    // A fresh tree for every case: the configuration directory with one file of each kind
    // that must survive, plus files outside it with valid names.
    void init()
    {
        QVERIFY(m_root.isValid());
        // This deletes the root directory itself along with what the previous case left, which is
        // why the next line recreates it.
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
        m_confDir = m_root.path() + QStringLiteral("/conf.d");
        // These two files are the only ones the removal cases expect to disappear: one has an
        // underscore in its name, the other a space.
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-failed_authorization.conf"))));
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-session open.conf"))));
        // The name is valid, but the file sits one level down rather than directly in the
        // directory.
        QVERIFY(writeFile(conf(QStringLiteral("sub/mod-orvan-deep.conf"))));
        // A directory with a configuration file's name.
        QVERIFY(QDir().mkpath(conf(QStringLiteral("mod-orvan-dir.conf"))));
        // The next four files fail the name rule in turn: missing prefix, wrong suffix, suffix not
        // last, no suffix at all. The last of them is also what the zero-byte case would reach if
        // its name were cut short.
        QVERIFY(writeFile(conf(QStringLiteral("orvan-x.conf"))));
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-x.cfg"))));
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-x.conf.bak"))));
        QVERIFY(writeFile(conf(QStringLiteral("mod-orvan-x"))));
        // Valid names outside the configuration directory: one in its parent and one in a sibling
        // directory.
        QVERIFY(writeFile(m_root.path() + QStringLiteral("/mod-orvan-up.conf")));
        QVERIFY(writeFile(m_root.path() + QStringLiteral("/outside/mod-orvan-out.conf")));
        QVERIFY(writeFile(m_root.path() + QStringLiteral("/outside/target")));
        // Both links have valid names inside the directory but point outside it, one to a file and
        // one to a directory.
        QVERIFY(QFile::link(m_root.path() + QStringLiteral("/outside/target"), conf(QStringLiteral("mod-orvan-link.conf"))));
        QVERIFY(QFile::link(m_root.path() + QStringLiteral("/outside"), conf(QStringLiteral("mod-orvan-dirlink.conf"))));
        // mkfifo returns 0 on success. The pipe gets a valid name so that only its file type can
        // cause the refusal.
        QVERIFY(::mkfifo(QFile::encodeName(conf(QStringLiteral("mod-orvan-fifo.conf"))).constData(), 0600) == 0);
    }

    void removesOneConfigurationFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("underscores kept") << QStringLiteral("mod-orvan-failed_authorization.conf");
        QTest::newRow("space in the ID") << QStringLiteral("mod-orvan-session open.conf");
    }
    void removesOneConfigurationFile()
    {
        QFETCH(QString, name);
        // The expected tree is the current one minus exactly this one file's entry, so any other
        // change anywhere under the root fails the comparison.
        QStringList expected = snapshot(m_root.path());
        expected.removeAll(conf(name) + QStringLiteral(" file"));

        const KAuth::ActionReply reply = remove(conf(name));

        // On failure, the helper's error description is printed with the failed check.
        QVERIFY2(reply.succeeded(), qPrintable(reply.errorDescription()));
        QCOMPARE(snapshot(m_root.path()), expected);
    }

    // Nothing may change for any of these, and the reply must say why.
    void refusesEverythingElse_data()
    {
        QTest::addColumn<QString>("file"); // %1: the configuration directory, %2: its parent
        QTest::addColumn<QString>("reason"); // part of the error description
        // A null string marks the row in which the "file" key is left out of the arguments
        // altogether.
        QTest::newRow("missing file argument") << QString() << QStringLiteral("no file given");
        QTest::newRow("no such file") << QStringLiteral("%1/mod-orvan-absent.conf") << QStringLiteral("No such file");
        QTest::newRow("other directory") << QStringLiteral("%2/outside/mod-orvan-out.conf") << QStringLiteral("not directly in");
        // This row and the three after it write paths that name a file in the directory or its
        // parent without being exactly the directory, a slash and a name. The "out and back" row
        // resolves to an existing, valid file and must still be refused.
        QTest::newRow("parent via ..") << QStringLiteral("%1/../mod-orvan-up.conf") << QStringLiteral("not directly in");
        QTest::newRow("out and back via ..") << QStringLiteral("%1/../conf.d/mod-orvan-failed_authorization.conf") << QStringLiteral("not directly in");
        QTest::newRow("dot segment") << QStringLiteral("%1/./mod-orvan-failed_authorization.conf") << QStringLiteral("not directly in");
        QTest::newRow("doubled slash") << QStringLiteral("%1//mod-orvan-failed_authorization.conf") << QStringLiteral("not directly in");
        QTest::newRow("subdirectory") << QStringLiteral("%1/sub/mod-orvan-deep.conf") << QStringLiteral("not directly in");
        QTest::newRow("relative path") << QStringLiteral("mod-orvan-failed_authorization.conf") << QStringLiteral("not directly in");
        // With the trailing slash the name part is empty, so the reply gives the name as the
        // reason rather than the file type.
        QTest::newRow("the directory itself") << QStringLiteral("%1/") << QStringLiteral("not a notification configuration file");
        QTest::newRow("symbolic link to a file") << QStringLiteral("%1/mod-orvan-link.conf") << QStringLiteral("not a regular file");
        QTest::newRow("symbolic link to a directory") << QStringLiteral("%1/mod-orvan-dirlink.conf") << QStringLiteral("not a regular file");
        QTest::newRow("directory") << QStringLiteral("%1/mod-orvan-dir.conf") << QStringLiteral("not a regular file");
        QTest::newRow("named pipe") << QStringLiteral("%1/mod-orvan-fifo.conf") << QStringLiteral("not a regular file");
        QTest::newRow("no prefix") << QStringLiteral("%1/orvan-x.conf") << QStringLiteral("not a notification configuration file");
        QTest::newRow("other suffix") << QStringLiteral("%1/mod-orvan-x.cfg") << QStringLiteral("not a notification configuration file");
        QTest::newRow("suffix not last") << QStringLiteral("%1/mod-orvan-x.conf.bak") << QStringLiteral("not a notification configuration file");
        // The prefix is compared case-sensitively. This file does not exist, yet the expected
        // reason is the name rather than "No such file", so the name check must come before the
        // existence check.
        QTest::newRow("prefix case") << QStringLiteral("%1/MOD-orvan-x.conf") << QStringLiteral("not a notification configuration file");
        // Cut at the zero byte, the name would be "mod-orvan-x", which exists.
        QTest::newRow("zero byte") << QStringLiteral("%1/mod-orvan-x") + QChar(0) + QStringLiteral(".conf")
                                   << QStringLiteral("not a notification configuration file");
    }
    void refusesEverythingElse()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const QStringList before = snapshot(m_root.path());

        KelvEventViewerHelper helper(m_confDir, QStringLiteral("/nonexistent/systemctl"));
        QVariantMap args{{QStringLiteral("action"), QStringLiteral("removeConfig")}};
        // arg puts the configuration directory in place of %1 and the root in place of %2.
        // QString::arg leaves a string without placeholders, such as the relative-path row,
        // unchanged apart from a runtime warning.
        if (!file.isNull())
            args.insert(QStringLiteral("file"), file.arg(m_confDir, m_root.path()));
        const KAuth::ActionReply reply = helper.removeconfig(args);

        // The reply must be a helper error, not just any failure, and its description must name
        // the reason.
        QCOMPARE(reply.type(), KAuth::ActionReply::HelperErrorType);
        QVERIFY2(reply.errorDescription().contains(reason), qPrintable(reply.errorDescription()));
        // The whole tree under the root must be unchanged, not just the named file.
        QCOMPARE(snapshot(m_root.path()), before);
    }

    // The directory is opened without following a link, so a linked directory is no way out.
    void refusesALinkedDirectory()
    {
        // The link points at "outside", which holds a file with a valid name. The path is
        // therefore textually directly in the helper's directory, and only refusing to follow the
        // link keeps that file safe.
        const QString linkedDir = m_root.path() + QStringLiteral("/linked");
        QVERIFY(QFile::link(m_root.path() + QStringLiteral("/outside"), linkedDir));
        const QStringList before = snapshot(m_root.path());

        KelvEventViewerHelper helper(linkedDir, QStringLiteral("/nonexistent/systemctl"));
        // The arguments hold only "file", with no "action" key.
        const KAuth::ActionReply reply = helper.removeconfig({{QStringLiteral("file"), linkedDir + QStringLiteral("/mod-orvan-out.conf")}});

        QCOMPARE(reply.type(), KAuth::ActionReply::HelperErrorType);
        QCOMPARE(snapshot(m_root.path()), before);
    }

    void unknownCommands_data()
    {
        QTest::addColumn<QVariantMap>("args");
        // These rows show the command is matched exactly: letter case counts, surrounding space is
        // not trimmed, and an empty or missing command is refused.
        QTest::newRow("capital first letter") << QVariantMap{{QStringLiteral("cmd"), QStringLiteral("Restart")}};
        QTest::newRow("other command") << QVariantMap{{QStringLiteral("cmd"), QStringLiteral("stop")}};
        QTest::newRow("trailing space") << QVariantMap{{QStringLiteral("cmd"), QStringLiteral("restart ")}};
        QTest::newRow("empty") << QVariantMap{{QStringLiteral("cmd"), QString()}};
        QTest::newRow("missing") << QVariantMap{};
    }
    void unknownCommands()
    {
        QFETCH(QVariantMap, args);
        // The fake systemctl appends each call's arguments to this log, so if the log is still
        // absent afterwards, no program ran.
        const QString log = m_root.path() + QStringLiteral("/calls");
        // The log path is single-quoted inside the script so that the shell passes it as one word.
        KelvEventViewerHelper helper(m_confDir, fakeProgram(m_root.path(), "echo \"$@\" >> '" + QFile::encodeName(log) + "'\n"));

        const KAuth::ActionReply reply = helper.loggingservicectl(args);

        QCOMPARE(reply.type(), KAuth::ActionReply::HelperErrorType);
        QCOMPARE(reply.errorDescription(), QStringLiteral("loggingservicectl: unknown command"));
        QVERIFY(!QFile::exists(log));
    }

    void restartRunsBothServicesInOrder()
    {
        const QString log = m_root.path() + QStringLiteral("/calls");
        KelvEventViewerHelper helper(m_confDir, fakeProgram(m_root.path(), "echo \"$@\" >> '" + QFile::encodeName(log) + "'\n"));

        const KAuth::ActionReply reply = helper.loggingservicectl({{QStringLiteral("cmd"), QStringLiteral("restart")}});

        QVERIFY(reply.succeeded());
        QFile calls(log);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        // The log is appended to, so its lines follow call order: first syslog-ng, then auditd,
        // each started with the argument "restart".
        QCOMPARE(calls.readAll(), QByteArrayLiteral("restart syslog-ng\nrestart auditd\n"));
    }

    // The services' outcome is not the helper's to report.
    void restartSucceedsWhatever_data()
    {
        // An empty script means no program is written; the path then lies in a directory that is
        // never created.
        QTest::addColumn<QByteArray>("script"); // empty: no program at all
        QTest::newRow("systemctl absent") << QByteArray();
        // The script writes to stderr and exits with status 5.
        QTest::newRow("systemctl fails") << QByteArrayLiteral("echo 'Unit auditd.service not found.' >&2\nexit 5\n");
    }
    void restartSucceedsWhatever()
    {
        QFETCH(QByteArray, script);
        const QString program = script.isEmpty() ? m_root.path() + QStringLiteral("/absent/systemctl") : fakeProgram(m_root.path(), script);
        KelvEventViewerHelper helper(m_confDir, program);

        const KAuth::ActionReply reply = helper.loggingservicectl({{QStringLiteral("cmd"), QStringLiteral("restart")}});

        // The reply succeeds in both rows, whether the program is missing or fails.
        QVERIFY(reply.succeeded());
    }
};

// Runs the cases with a QCoreApplication, without a GUI application object.
QTEST_GUILESS_MAIN(HelperTest)
#include "helpertest.moc"
