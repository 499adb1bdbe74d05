#pragma once

#include <KAuth/ActionReply>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The privileged side of the viewer, run as root by KAuth on demand: removes one
// notification configuration file and restarts the logging services. Nothing else: the
// file must be a regular file directly inside the notification configuration directory and
// named like one, so that a caller cannot bend the removal to any other file. Keeps no
// state between calls and reads no environment variable for its paths.
class KelvEventViewerHelper : public QObject
{
    Q_OBJECT
public:
    // Works on the system's configuration directory and the system's systemctl.
    explicit KelvEventViewerHelper(QObject *parent = nullptr);
    // For tests, in-process only: another configuration directory (absolute, no trailing
    // slash) and another program in place of systemctl.
    KelvEventViewerHelper(const QString &configDir, const QString &systemctl, QObject *parent = nullptr);

    // The file name rule: "mod-orvan-" + ID + ".conf" with no directory part.
    static bool isConfigFileName(const QString &name);

public Q_SLOTS:
    // args "file": the full path of the configuration file to remove.
    KAuth::ActionReply removeconfig(const QVariantMap &args);
    // args "cmd": "restart" restarts syslog-ng, then auditd; their outcome is not reported.
    KAuth::ActionReply loggingservicectl(const QVariantMap &args);

private:
    // Removes name from m_configDir; an empty string on success, else why not.
    QString removeFromConfigDir(const QString &name) const;
    void runSystemctl(const QString &service) const;

    QString m_configDir;
    QString m_systemctl;
};
