#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>

// Reading of the viewer's small JSON data directories (message sources, parameter groups),
// and the text of a JSON member. Internal to kelvcore.
namespace JsonFiles
{
// A JSON scalar as text: strings as they are, numbers and booleans in their usual
// form, anything else (null, arrays, objects) empty.
QString text(const QJsonValue &value);

// The text a message-body member contributes to a parameter group or to the undefined
// information: strings as they are, numbers and booleans in their JSON form (54003, 1.5,
// true), arrays and objects as compact JSON, null and absent members empty. The fast
// record reading (EventDecoder) must give the same text for the same member.
QString memberText(const QJsonValue &value);

// The member "English": what an element without a member for the interface language shows.
inline constexpr char FallbackLanguage[] = "English";

// Reads every non-hidden regular file of dir (name order, ignoring case) as a JSON
// array and calls entry(name, title) for each element that is a non-empty object
// with a member "name" and a title: the member named language or, when the element has
// none, its member "English" (all matched ignoring case). The data files carry only
// English and Russian titles, and any other interface language still has to name
// things. Both texts have their white space simplified; elements with an empty name
// are skipped. Missing directories, unreadable, empty or malformed files are skipped
// without a message.
void forEachNamedEntry(const QString &dir, const QString &language, const std::function<void(const QString &name, const QString &title)> &entry);
}
