#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class Event;

// One (title, value) line of an event's description.
using EventParameter = QPair<QString, QString>;
using EventParameterList = QVector<EventParameter>;

// Describes events for the bottom panel, the details window and the clipboard, so that
// all three agree on which properties an event has and how they are worded.
// One process-wide instance, created on first use (thread-safe) and destroyed at exit.
class EventsDataCopier : public QObject
{
    Q_OBJECT
public:
    static EventsDataCopier &instance();

    // Name, message ID, date, type, priority (when it has a name), then the valid
    // parameters and the non-empty groups. Empty for a null event; only reads the event.
    EventParameterList eventParameters(const Event *event) const;

    // The clipboard line of one of several copied events: date, message ID, type,
    // priority name, event name, then one field per chosen parameter id (the type
    // parameters excepted: the type is already there) and per chosen group title, each
    // followed by a tab. Every line has the same number of fields, so a tab or a line
    // break inside a value is turned into a space.
    QString eventLine(const Event &event, const QList<int> &parameterIds, const QStringList &groupTitles) const;
    // The clipboard text: for one event its description pairs as "title: value" lines
    // (with a final line feed); for several, their lines joined by line feeds; empty for
    // none. Null events are skipped.
    QString clipboardText(const std::vector<Event *> &events, const QList<int> &parameterIds, const QStringList &groupTitles) const;

private:
    explicit EventsDataCopier(QObject *parent = nullptr);
};
