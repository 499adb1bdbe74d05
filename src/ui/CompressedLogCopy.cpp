#include "CompressedLogCopy.h"

#include "LogFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Copy path -> compressed log, for the copies alive in this process.
QHash<QString, QString> &liveCopies()
{
    static QHash<QString, QString> copies;
    return copies;
}

QString copyDirTemplate()
{
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(CompressedLogCopy::CopyDirPrefix)
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX");
}

// Whether no process with this id exists any more. A process that exists but belongs to
// someone else (EPERM) is alive.
bool processGone(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
}

CompressedLogCopy::CompressedLogCopy(const QString &compressedPath, QObject *parent)
    : QObject(parent)
    , m_source(compressedPath)
    , m_dir(copyDirTemplate())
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

int CompressedLogCopy::removeStaleCopies(const QString &tempDir)
{
    const QDir dir(tempDir.isEmpty() ? QDir::tempPath() : tempDir);
    // QTemporaryDir fills the template with six letters and digits.
    static const QRegularExpression name(QStringLiteral("^%1([0-9]+)-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(QLatin1String(CopyDirPrefix))));
    int removed = 0;
    const QStringList entries = dir.entryList({QLatin1String(CopyDirPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch() || !processGone(match.captured(1).toLongLong())) {
            continue;
        }
        const QString path = dir.filePath(entry);
        const QByteArray native = QFile::encodeName(path);
        struct stat st {
        };
        // A real directory of this user, not a link to one.
        if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        const QDir copyDir(path);
        const QFileInfoList inside = copyDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        const bool onlyFiles = std::all_of(inside.cbegin(), inside.cend(), [](const QFileInfo &info) {
            return info.isFile() && !info.isSymLink();
        });
        if (!onlyFiles) {
            continue;
        }
        for (const QFileInfo &info : inside) {
            QFile::remove(info.filePath());
        }
        if (::rmdir(native.constData()) == 0) {
            ++removed;
        }
    }
    return removed;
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
