#pragma once

#include <QString>

#include <optional>
#include <set>

class Event;
class QAction;

// Which message IDs have desktop notifications: exactly those that have a configuration
// file "mod-orvan-" + ID + ".conf" in the logging service's configuration directory. The
// set is process-wide and read only at the refresh points (start, after the
// administration program ends, after a disable); it is not watched in between.
// GUI thread only.
class NotificationConfig
{
public:
    // Data strings of the three commands' actions.
    static constexpr const char notifyById[] = "notifyById";
    static constexpr const char enableNotifications[] = "enableNotifications";
    static constexpr const char disableNotifications[] = "disableNotifications";

    // The configuration directory (under the root override when one is set).
    static QString configDir();
    // The configuration file of id in configDir().
    static QString configFile(const QString &id);
    // The ID a file name stands for; none when the name is not a configuration file's
    // name. "mod-orvan-.conf" stands for the empty ID.
    static std::optional<QString> idOfFileName(const QString &name);

    // Reads the set again from configDir().
    static void refresh();
    static bool isEnabled(const QString &id);
    static const std::set<QString> &enabledIds();

    // Adjusts one of the three commands' actions (told apart by its data string) for the
    // one selected event when its context menu opens; other actions are left alone.
    static void applyAvailability(QAction *action, const Event &event);
};
