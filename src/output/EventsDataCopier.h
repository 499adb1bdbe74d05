#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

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

private:
    explicit EventsDataCopier(QObject *parent = nullptr);
};
