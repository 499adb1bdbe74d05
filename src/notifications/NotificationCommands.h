#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The three notification commands of the context menu. Enabling and the detailed settings
// are handed to the administration program; disabling removes the ID's configuration file,
// through the privileged helper when the user may not, and restarts the logging services.
// GUI thread only.
class NotificationCommands : public QObject
{
    Q_OBJECT
public:
    // window: parent of the message boxes and of the administration program's process.
    explicit NotificationCommands(QWidget *window);

    // Runs the command named by an action's data string (NotificationConfig) for the
    // selected event; other strings are ignored.
    void run(const QString &command, const QString &messageId, const QString &eventName);

    // "notify " or "enableNotifications " and the event name with spaces made "_".
    static QString adminArgument(const QString &command, const QString &eventName);
    // Starts the administration program for command; the set is refreshed when it ends.
    void openAdministration(const QString &command, const QString &eventName);
    // Removes the ID's configuration file, refreshes the set and restarts the logging
    // services; false (after telling the user) when the file stays.
    bool disable(const QString &messageId);

    // The program that hosts the administration program.
    static constexpr const char settingsProgram[] = "orvan-systemsettings";

Q_SIGNALS:
    // The administration program ended and the set was read again.
    void administrationFinished();

private:
    // Blocks, with the system's authorisation dialog, until the helper answers.
    bool removeThroughHelper(const QString &file);
    void restartLoggingServices();
    void warn(const QString &text);

    QWidget *m_window = nullptr; // not owned
};
