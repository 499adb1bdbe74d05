/*
 * Carries out the commands a notification offers. run dispatches by command text. The notify and
 * enable commands start the settings program with an argument naming the event. The disable
 * command removes the message's configuration file, falling back to a privileged helper through
 * KAuth, then reloads the configuration and restarts the logging services. Message boxes and KAuth
 * actions are parented to the window given at construction, which also owns this object.
 */
#include "NotificationCommands.h"

#include "HelperIdentity.h"
#include "NotificationConfig.h"
#include "SystemPaths.h"

#include <KAuth/Action>
#include <KAuth/ExecuteJob>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QWidget>

NotificationCommands::NotificationCommands(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

void NotificationCommands::run(const QString &command, const QString &messageId, const QString &eventName)
{
    // Any other command text is ignored.
    if (command == QLatin1String(NotificationConfig::notifyById) || command == QLatin1String(NotificationConfig::enableNotifications))
        openAdministration(command, eventName);
    else if (command == QLatin1String(NotificationConfig::disableNotifications))
        disable(messageId);
}

QString NotificationCommands::adminArgument(const QString &command, const QString &eventName)
{
    // For example, notify with the event name Disk full gives notify Disk_full; only spaces are
    // replaced, and on a copy of the name.
    const QString verb = command == QLatin1String(NotificationConfig::notifyById) ? QStringLiteral("notify ") : QStringLiteral("enableNotifications ");
    QString name = eventName;
    return verb + name.replace(QLatin1Char(' '), QLatin1Char('_'));
}

void NotificationCommands::openAdministration(const QString &command, const QString &eventName)
{
    if (!QFile::exists(SystemPaths::adminEventsProgram())) {
        warn(tr("kelv-admin-events is not installed."));
        return;
    }
    // The process is parented to the window, so it goes with the window if still running then;
    // otherwise each outcome below deletes it.
    auto *process = new QProcess(m_window);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, [this, process] {
        // The configuration is reloaded on any exit, whatever the exit code, before listeners hear
        // administrationFinished.
        NotificationConfig::refresh();
        process->deleteLater();
        Q_EMIT administrationFinished();
    });
    // A program that cannot be started never finishes; nothing changed then.
    connect(process, &QProcess::errorOccurred, this, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start(QString::fromLatin1(settingsProgram),
                   {QStringLiteral("--args"), adminArgument(command, eventName), QStringLiteral("kelv-admin-events")},
                   QIODevice::ReadWrite);
}

bool NotificationCommands::disable(const QString &messageId)
{
    const QString file = NotificationConfig::configFile(messageId);
    // The helper is asked for the very file the user's own attempt named.
    if (!QFile::remove(file) && !removeThroughHelper(file))
        return false;
    // Reached only once the file is gone; a failure on both paths returns false without reloading
    // or restarting anything.
    NotificationConfig::refresh();
    restartLoggingServices();
    return true;
}

bool NotificationCommands::removeThroughHelper(const QString &file)
{
    KAuth::Action action(QString::fromLatin1(HelperIdentity::removeConfigAction));
    action.setHelperId(QString::fromLatin1(HelperIdentity::helperId));
    action.setArguments({{QString::fromLatin1(HelperIdentity::actionArgument), QString::fromLatin1(HelperIdentity::removeConfigValue)},
                         {QString::fromLatin1(HelperIdentity::fileArgument), file}});
    action.setParentWidget(m_window);
    KAuth::ExecuteJob *job = action.execute();
    // exec blocks until the helper answers, including any authentication prompt.
    if (job->exec())
        return true;
    // Some failures of the framework itself carry only a code.
    const QString reason = job->errorText().isEmpty() ? QString::number(job->error()) : job->errorText();
    warn(tr("KAuth returned an error code: ") + reason);
    return false;
}

void NotificationCommands::restartLoggingServices()
{
    KAuth::Action action(QString::fromLatin1(HelperIdentity::loggingServiceCtlAction));
    action.setHelperId(QString::fromLatin1(HelperIdentity::helperId));
    action.setArguments({{QString::fromLatin1(HelperIdentity::cmdArgument), QString::fromLatin1(HelperIdentity::restartCommand)}});
    action.setParentWidget(m_window);
    // Not waited for, and its outcome is not reported; the job deletes itself when done.
    action.execute()->start();
}

void NotificationCommands::warn(const QString &text)
{
    // With no window the box has no parent and an empty title.
    QMessageBox::warning(m_window, m_window ? m_window->windowTitle() : QString(), text);
}
