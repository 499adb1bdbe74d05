#pragma once

#include "AuxPar.h"
#include "ParameterGroup.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// One parsed journal record. Built only by fromJsonLine; owns its parameters and groups.
class Event
{
public:
    enum Priority : qint32 {
        NoPriority = 0,
        Emergency = 1,
        Alert = 2,
        Critical = 3,
        Error = 4,
        Warning = 5,
        Notice = 6,
        Informational = 7,
        Debug = 8,
    };

    // Parameters indexed by id; every accepted record holds all of them.
    using Parameters = std::array<std::unique_ptr<AuxPar>, AuxParId::Count>;
    using Groups = std::vector<std::unique_ptr<ParameterGroup>>;

    ~Event();
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    // The record of one journal line, or null when the line is not an event.
    // Reentrant: safe on several threads at once.
    static std::unique_ptr<Event> fromJsonLine(const QByteArray &line);
    // Exact, case-sensitive priority words; anything else is NoPriority.
    static Priority priorityFromString(const QString &word);
    static Priority priorityFromUtf8(const char *word, int size);

    int number() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    Priority priority() const { return m_priority; }
    const QString &facility() const { return m_facility; }
    const QDateTime &dateTime() const { return m_dateTime; }
    const QString &messageId() const { return m_messageId; }
    const QString &nameEn() const { return m_nameEn; }
    const QString &nameRu() const { return m_nameRu; }
    // nameRu in a Russian interface, nameEn otherwise.
    const QString &name() const;

    // Null when the event has no parameter of that id.
    const AuxPar *parameter(int id) const;
    const Parameters &parameters() const { return m_parameters; }
    // Null when the event has no group of that title.
    const ParameterGroup *group(const QString &title) const;
    const Groups &groups() const { return m_groups; }

    // Display text of host (id 16).
    QString host() const;
    // Raw MSG key (value of source, id 39).
    QString source() const;
    // Dictionary name of the source.
    QString sourceText() const;
    // type_ru in a Russian interface when present, else type_en; empty when neither.
    QString typeName() const;

private:
    Event() = default;

    qint32 m_number = 0;
    Priority m_priority = NoPriority;
    QString m_facility;
    QDateTime m_dateTime;
    QString m_messageId;
    QString m_nameEn;
    QString m_nameRu;
    Parameters m_parameters;
    Groups m_groups;
};
