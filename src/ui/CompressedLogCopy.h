#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The uncompressed copy of a gzip-compressed log, made by gunzip in a background
// process. The copy lives in a private directory with a unique name under the
// temporary path, one directory per copy, and disappears with this object. The
// directory's name carries the process id, so that the copies left behind by a process
// that crashed can be told apart and removed by a later one (removeStaleCopies).
// Lives on the GUI thread.
class CompressedLogCopy : public QObject
{
    Q_OBJECT

public:
    // Nothing runs until start(). parent owns the copy.
    explicit CompressedLogCopy(const QString &compressedPath, QObject *parent = nullptr);
    // Stops a running gunzip and removes the copy with its directory.
    ~CompressedLogCopy() override;

    // Where the copy appears once unpacking succeeded: inside the private directory,
    // named after the compressed file without ".gz". Empty when no directory could be made.
    QString path() const { return m_path; }
    bool isRunning() const { return m_state == State::Running; }
    bool isFinished() const { return m_state == State::Succeeded || m_state == State::Failed; }
    bool succeeded() const { return m_state == State::Succeeded; }

    // Starts gunzip; finished() follows, also when gunzip cannot be started.
    void start();

    // The copy's file name for a compressed log path: its last component minus ".gz".
    static QString copyName(const QString &compressedPath);
    // The compressed log of a copy that exists now, or empty when path is no such copy.
    // A second tab opened on a copy unpacks the original again instead of sharing the
    // first tab's copy, which goes away with that tab. GUI thread.
    static QString originalOf(const QString &path);

    // Removes the copies, with their directories, that earlier runs left in tempDir
    // (default: the temporary path) and whose process is gone: only directories of this
    // user named by CopyDirPrefix, a process id and a unique part, holding nothing but
    // files. Anything else is left alone. Returns the number of directories removed.
    // Meant for the start of the program.
    static int removeStaleCopies(const QString &tempDir = QString());
    static constexpr const char *CopyDirPrefix = "kelv-event-viewer-";

Q_SIGNALS:
    // After success the copy is complete at path(); after failure nothing is left there.
    void finished(bool ok);

private:
    enum class State { Idle, Running, Succeeded, Failed };

    void processFinished(int exitCode, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void fail();

    QString m_source;
    QTemporaryDir m_dir;
    QString m_path;
    // gunzip writes here; renamed to m_path only when it has succeeded, so a reader
    // never sees a half-written copy.
    QString m_partialPath;
    QProcess *m_process = nullptr; // child of this object
    State m_state = State::Idle;
};
