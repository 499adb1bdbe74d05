#include "CompressedLogCopy.h"

#include "LogFile.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace
{
// Copy path -> compressed log, for the copies alive in this process.
QHash<QString, QString> &liveCopies()
{
    static QHash<QString, QString> copies;
    return copies;
}
}

CompressedLogCopy::CompressedLogCopy(const QString &compressedPath, QObject *parent)
    : QObject(parent)
    , m_source(compressedPath)
    , m_dir(QDir::tempPath() + QStringLiteral("/kelv-event-viewer-XXXXXX"))
{
    if (m_dir.isValid()) {
        m_path = m_dir.filePath(copyName(compressedPath));
        m_partialPath = m_path + QStringLiteral(".part");
        liveCopies().insert(m_path, m_source);
    }
}

CompressedLogCopy::~CompressedLogCopy()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    liveCopies().remove(m_path);
    // m_dir removes the copy and its directory.
}

QString CompressedLogCopy::originalOf(const QString &path)
{
    return liveCopies().value(path);
}

QString CompressedLogCopy::copyName(const QString &compressedPath)
{
    QString name = compressedPath.mid(compressedPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.endsWith(QLatin1String(".gz")))
        name.chop(3);
    // A file named just ".gz" still needs a name for its copy.
    return name.isEmpty() ? QStringLiteral("log") : name;
}

void CompressedLogCopy::start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Running;
    // gunzip would wait for ever on a FIFO and read a device without end.
    if (m_path.isEmpty() || !LogFile::isRegularFile(m_source)) {
        fail();
        return;
    }
    m_process = new QProcess(this);
    m_process->setStandardOutputFile(m_partialPath, QIODevice::Truncate);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &CompressedLogCopy::processFinished);
    connect(m_process, &QProcess::errorOccurred, this, &CompressedLogCopy::processError);
    // No shell: the path is one argument, and "--" keeps a name starting with "-"
    // from being read as an option.
    m_process->start(QStringLiteral("gunzip"), {QStringLiteral("-c"), QStringLiteral("--"), m_source});
    m_process->closeWriteChannel();
}

void CompressedLogCopy::processFinished(int exitCode, QProcess::ExitStatus status)
{
    if (m_state != State::Running)
        return;
    // A corrupt or truncated archive and a full disk both end gunzip with a non-zero
    // status; half a log must not pass for the whole one.
    if (status != QProcess::NormalExit || exitCode != 0 || !QFile::rename(m_partialPath, m_path)) {
        fail();
        return;
    }
    m_state = State::Succeeded;
    Q_EMIT finished(true);
}

void CompressedLogCopy::processError(QProcess::ProcessError error)
{
    // Crashes and exits are handled by processFinished; only a start failure ends here
    // without a finished signal.
    if (error == QProcess::FailedToStart && m_state == State::Running)
        fail();
}

void CompressedLogCopy::fail()
{
    if (!m_partialPath.isEmpty())
        QFile::remove(m_partialPath);
    m_state = State::Failed;
    Q_EMIT finished(false);
}
