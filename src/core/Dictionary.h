#pragma once

#include "Event.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

// Process-wide names: priorities, message sources, event types, months and signals.
// Created once on first use (thread-safe), read-only afterwards; readers on any
// thread need no lock.
class Dictionary : public QObject
{
    Q_OBJECT
public:
    static const Dictionary &instance();

    // Translated (context "Dictionary"); empty for 0 and unknown levels.
    QString priorityName(Event::Priority priority) const;
    bool hasPriority(Event::Priority priority) const;
    const QHash<Event::Priority, QString> &priorityNames() const { return m_priorityNames; }

    QString sourceName(const QString &key) const;
    bool hasSource(const QString &key) const;
    const QHash<QString, QString> &sources() const { return m_sources; }

    QString eventTypeTitle(const QString &key) const;
    const QHash<QString, QString> &eventTypes() const { return m_eventTypes; }

    // 1..12 for "Jan".."Dec" (exact case), 0 otherwise.
    int month(const QString &abbreviation) const;

    QString signalName(int number) const;
    const QMap<int, QString> &signalNames() const { return m_signalNames; }

    QString sourcesDir() const { return m_sourcesDir; }

private:
    Dictionary();
    void readEventSettings();
    void readSources();

    QString m_sourcesDir;
    QHash<QString, QString> m_eventTypes;
    QHash<Event::Priority, QString> m_priorityNames;
    QHash<QString, QString> m_sources;
    QHash<QString, int> m_months;
    QMap<int, QString> m_signalNames;
};
