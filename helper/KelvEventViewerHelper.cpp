#include "KelvEventViewerHelper.h"

#include "HelperIdentity.h"
#include "NotificationFileName.h"
#include "SystemPaths.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// systemd's default time for stopping a service, and a moment for a killed child to go.
constexpr int systemctlTimeoutMs = 90 * 1000;
constexpr int killWaitMs = 5 * 1000;

KAuth::ActionReply errorReply(const QString &description)
{
    KAuth::ActionReply reply = KAuth::ActionReply::HelperErrorReply();
    reply.setErrorDescription(description);
    return reply;
}

// Closes the directory descriptor on every way out.
struct DirFd {
    int fd = -1;
    ~DirFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
}

KelvEventViewerHelper::KelvEventViewerHelper(QObject *parent)
    : KelvEventViewerHelper(QString::fromUtf8(SystemPaths::Fixed::syslogConfDir), QString::fromUtf8(SystemPaths::Fixed::systemctl), parent)
{
}

KelvEventViewerHelper::KelvEventViewerHelper(const QString &configDir, const QString &systemctl, QObject *parent)
    : QObject(parent)
    , m_configDir(configDir)
    , m_systemctl(systemctl)
{
}

bool KelvEventViewerHelper::isConfigFileName(const QString &name)
{
    return NotificationFileName::follows(name);
}

KAuth::ActionReply KelvEventViewerHelper::removeconfig(const QVariantMap &args)
{
    const QString file = args.value(QString::fromLatin1(HelperIdentity::fileArgument)).toString();
    if (file.isEmpty())
        return errorReply(QStringLiteral("removeconfig: no file given"));

    // Only the exact spelling "<dir>/<name>" is accepted: no "..", "." or doubled slashes
    // that would have to be resolved first.
    const QString dirPrefix = m_configDir + QLatin1Char('/');
    if (!file.startsWith(dirPrefix) || file.indexOf(QLatin1Char('/'), dirPrefix.size()) >= 0)
        return errorReply(QStringLiteral("removeconfig: %1 is not directly in %2").arg(file, m_configDir));
    const QString name = file.mid(dirPrefix.size());
    if (!isConfigFileName(name))
        return errorReply(QStringLiteral("removeconfig: %1 is not a notification configuration file").arg(file));

    const QString failure = removeFromConfigDir(name);
    return failure.isEmpty() ? KAuth::ActionReply::SuccessReply() : errorReply(failure);
}

QString KelvEventViewerHelper::removeFromConfigDir(const QString &name) const
{
    const QByteArray encodedName = QFile::encodeName(name);
    // A name that the file system would see differently is refused rather than guessed at.
    if (QFile::decodeName(encodedName) != name)
        return QStringLiteral("removeconfig: %1 is not a notification configuration file").arg(name);

    // The entry is checked and removed relative to the opened directory, and never through
    // a symbolic link: a link swapped in after the check is removed itself, not followed.
    DirFd dir;
    dir.fd = ::open(QFile::encodeName(m_configDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.fd < 0)
        return qt_error_string(errno);
    struct stat st;
    if (::fstatat(dir.fd, encodedName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return qt_error_string(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("removeconfig: %1 is not a regular file").arg(name);
    if (::unlinkat(dir.fd, encodedName.constData(), 0) != 0)
        return qt_error_string(errno);
    return QString();
}

KAuth::ActionReply KelvEventViewerHelper::loggingservicectl(const QVariantMap &args)
{
    const QString cmd = args.value(QString::fromLatin1(HelperIdentity::cmdArgument)).toString();
    if (cmd != QLatin1String(HelperIdentity::restartCommand))
        return errorReply(QStringLiteral("loggingservicectl: unknown command"));
    runSystemctl(QStringLiteral("syslog-ng"));
    runSystemctl(QStringLiteral("auditd"));
    return KAuth::ActionReply::SuccessReply();
}

void KelvEventViewerHelper::runSystemctl(const QString &service) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_systemctl, {QStringLiteral("restart"), service});
    // A program that could not be started has nothing to wait for. A restart that hangs must
    // not keep the helper (and the viewer's request) forever: after the service manager's
    // own default stop time it is abandoned.
    if (process.waitForStarted(systemctlTimeoutMs) && !process.waitForFinished(systemctlTimeoutMs)) {
        process.kill();
        process.waitForFinished(killWaitMs);
    }
}
