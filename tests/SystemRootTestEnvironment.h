#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>

// Shared by the tests that run the window or its parts over a temporary system root. Both
// run from main(), before the application object exists: the paths, the dictionary and
// the interface language are fixed for the life of the process.

// The program's system files under root and the user's settings under home (empty: left
// as they are), in English, offscreen unless the caller chose a platform.
inline void useTemporarySystemRoot(const QString &root, const QString &home = QString())
{
    qputenv("KELV_EVENT_VIEWER_ROOT", QFile::encodeName(root));
    if (!home.isEmpty())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Copies from to to, files and the files of its folders one level down.
inline void copyConfigurationTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            QDir().mkpath(target);
            for (const QFileInfo &file : QDir(entry.filePath()).entryInfoList(QDir::Files))
                QFile::copy(file.filePath(), target + QLatin1Char('/') + file.fileName());
        } else {
            QFile::copy(entry.filePath(), target);
        }
    }
}

// The configuration the package installs (event sources, description tables, event
// settings), taken from the source tree's data folder, under root.
inline void installPackageConfiguration(const QString &data, const QString &root)
{
    copyConfigurationTree(data + QStringLiteral("/sources"), root + QStringLiteral("/etc/kelv-event-viewer/sources"));
    copyConfigurationTree(data + QStringLiteral("/emp"), root + QStringLiteral("/etc/kelv-event-viewer/emp"));
    copyConfigurationTree(data + QStringLiteral("/event-settings"), root + QStringLiteral("/usr/share/syslog-ng-mod-orvan/event-settings"));
}

// The main() of a test of the whole window: runs Test over a fresh system root holding the
// package configuration from data and a fresh settings home, which root and home point
// at meanwhile.
template<typename Test>
int execWithPackageConfiguration(int argc, char **argv, const QString &data, QTemporaryDir *&root, QTemporaryDir *&home)
{
    QTemporaryDir rootDir;
    QTemporaryDir homeDir;
    root = &rootDir;
    home = &homeDir;
    installPackageConfiguration(data, rootDir.path());
    useTemporarySystemRoot(rootDir.path(), homeDir.path());

    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
