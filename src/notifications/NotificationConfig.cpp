/*
 * Keeps one process-wide set of the message IDs whose configuration file exists, and shapes the
 * context-menu actions from it. refresh rebuilds the set from a directory listing. isEnabled and
 * enabledIds only read it, so they answer from the last refresh. applyAvailability asks isEnabled
 * about the selected event and then shows, hides or greys the actions.
 */
#include "NotificationConfig.h"

#include "Event.h"
#include "NotificationFileName.h"
#include "SystemPaths.h"

#include <QAction>
#include <QDir>

namespace
{

std::set<QString> &enabledSet()
{
    static std::set<QString> ids;
    return ids;
}
}

QString NotificationConfig::configDir()
{
    return SystemPaths::syslogConfDir();
}

QString NotificationConfig::configFile(const QString &id)
{
    return configDir() + QLatin1Char('/') + NotificationFileName::forId(id);
}

std::optional<QString> NotificationConfig::idOfFileName(const QString &name)
{
    if (!NotificationFileName::follows(name))
        return std::nullopt;
    return NotificationFileName::idOf(name);
}

void NotificationConfig::refresh()
{
    std::set<QString> &ids = enabledSet();
    // Cleared first, so that an ID whose file was removed drops out. An unreadable directory lists
    // nothing and leaves the set empty.
    ids.clear();
    const QStringList names = QDir(configDir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (const std::optional<QString> id = idOfFileName(name))
            ids.insert(*id);
    }
}

bool NotificationConfig::isEnabled(const QString &id)
{
    return enabledSet().count(id) > 0;
}

const std::set<QString> &NotificationConfig::enabledIds()
{
    return enabledSet();
}

void NotificationConfig::applyAvailability(QAction *action, const Event &event)
{
    if (!action)
        return;
    const QString data = action->data().toString();
    const bool enabled = isEnabled(event.messageId());
    if (data == QLatin1String(notifyById)) {
        // Stays visible: it is greyed out rather than hidden when the ID has no file.
        action->setEnabled(enabled);
    } else if (data == QLatin1String(disableNotifications)) {
        action->setVisible(enabled);
        action->setEnabled(enabled);
    } else if (data == QLatin1String(enableNotifications)) {
        action->setVisible(!enabled);
        action->setEnabled(!enabled);
    }
}
