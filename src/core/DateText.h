#pragma once

#include <QDateTime>
#include <QString>

// One way to write a full date and time as text, the one the events table uses, so that a
// date read in a tool tip, the filter summary or the log information compares at a glance
// with the table's.
namespace DateText
{
// "2026-12-10T03:00:00" (with the offset when the date carries one); empty for an invalid date.
inline QString full(const QDateTime &dateTime)
{
    return dateTime.isValid() ? dateTime.toString(Qt::ISODate) : QString();
}
// The order of the date editors: year first, as in full().
inline QString editorFormat()
{
    return QStringLiteral("yyyy-MM-dd HH:mm");
}
}
