#pragma once

#include <QChar>
#include <QLatin1String>
#include <QString>

// The one rule for the names of notification files, shared by the viewer and its privileged
// helper: "mod-orvan-" + message ID + ".conf", no directory part.
namespace NotificationFileName
{
inline constexpr QLatin1String prefix("mod-orvan-");
inline constexpr QLatin1String suffix(".conf");

inline QString forId(const QString &id)
{
    return prefix + id + suffix;
}

// Whether name follows the rule; a name with a directory part or a NUL never does.
inline bool follows(const QString &name)
{
    return name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix) && name.endsWith(suffix)
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The message ID in a name that follows the rule ("" for "mod-orvan-.conf").
inline QString idOf(const QString &name)
{
    return name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
}
}
