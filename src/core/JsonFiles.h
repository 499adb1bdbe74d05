#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>

// Reading of the viewer's small JSON data directories (message sources, parameter groups).
// Internal to kelvcore; runs only while the process-wide tables are built.
namespace JsonFiles
{
// A JSON scalar as text: strings as they are, numbers and booleans in their usual
// form, anything else (null, arrays, objects) empty.
QString text(const QJsonValue &value);

// Reads every non-hidden regular file of dir (name order, ignoring case) as a JSON
// array and calls entry(name, title) for each element that is a non-empty object
// with a member "name" and a member named language (both matched ignoring case).
// Both texts have their white space simplified; elements with an empty name are
// skipped. Missing directories, unreadable, empty or malformed files are skipped
// without a message.
void forEachNamedEntry(const QString &dir, const QString &language, const std::function<void(const QString &name, const QString &title)> &entry);
}
