#pragma once

#include "AuxPar.h"
#include "ParameterGroup.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

class EventDecoder;

// One parsed journal record. Built only by fromJsonLine; owns its parameters and groups.
// A parameter that the line gives a value lives inside the record itself (one allocation
// per record, not one per parameter, for the lines journals carry); one that keeps its
// default value is a process-wide, read-only default object of its class shared by all
// records. Either way the pointers of parameters() stay valid as long as the record.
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

    // Ends a parameter of the record in its place: the record holds its storage. (The
    // record's destructor ends its own parameters itself, deleting those it had to
    // allocate apart, and lets go of the shared defaults.)
    struct ParameterDeleter {
        void operator()(AuxPar *parameter) const noexcept { parameter->~AuxPar(); }
    };
    // Parameters indexed by id; every accepted record holds all of them.
    using Parameters = std::array<std::unique_ptr<AuxPar, ParameterDeleter>, AuxParId::Count>;
    using Groups = std::vector<std::unique_ptr<ParameterGroup>>;

    ~Event();
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    // The record of one journal line, or null when the line is not an event.
    // Reentrant: safe on several threads at once. Read from the SIMD parser's document
    // where that reading is certain to equal fromJsonLineReference, by it otherwise
    // (always, when EventDecoder::referenceOnly()).
    static std::unique_ptr<Event> fromJsonLine(const QByteArray &line);
    // The same for bytes held elsewhere: no QByteArray (an allocation for its header) to
    // make unless the reference reading is needed.
    static std::unique_ptr<Event> fromJsonLine(const char *data, std::size_t size);
    // The same record read with the Qt JSON parser alone: the reading every faster one
    // must equal. Reentrant.
    static std::unique_ptr<Event> fromJsonLineReference(const QByteArray &line);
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
    const Parameters &parameters() const { return *std::launder(reinterpret_cast<const Parameters *>(m_parameters)); }
    // Bit per id: the parameters the record holds its own object for; every other one is the
    // process-wide shared default of its class, holding that class's default value.
    quint64 ownParameterBits() const { return m_ownParameters; }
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
    // The parameter whose text typeName() is: type_ru or type_en, or null.
    const AuxPar *typeParameter() const;

private:
    friend class EventDecoder;

    // Every parameter at its default value (the shared defaults), no groups.
    Event();
    // m_parameters, for making and ending the record's own parameters.
    Parameters &parameterPointers() { return *std::launder(reinterpret_cast<Parameters *>(m_parameters)); }
    // The record's own parameter of that id, made in its place from the default when it
    // is still the shared one; for setting its value.
    AuxPar &ownParameter(int id);
    // The same holding value: made with it when the parameter is still the shared default.
    AuxPar &ownParameter(int id, QVariant &&value);
    // The date from the body parameters time, unixtime and end_time, in this order;
    // false when none of them gives one.
    bool dateFromParameters();
    // An old-style syslog date "Mmm dd hh:mm:ss" in the current year, local time.
    static QDateTime syslogDateTime(const QString &text);

    qint32 m_number = 0;
    Priority m_priority = NoPriority;
    QString m_facility;
    QDateTime m_dateTime;
    QString m_messageId;
    QString m_nameEn;
    QString m_nameRu;
    // Storage of the record's own parameters, taken in the order they are made. Enough for
    // the lines journals carry, and small enough for the record to stay in the allocator's
    // fast size classes; any further parameter is allocated on its own.
    static constexpr int ParameterSlots = 20;
    alignas(AuxPar) unsigned char m_parameterSlots[ParameterSlots][sizeof(AuxPar)];
    // The Parameters, made in place by the constructor and never destroyed as a whole:
    // the destructor ends the record's own parameters itself and leaves the pointers to
    // the shared defaults as they are (the array's destructor would end those too), which
    // spares a pass over all of them.
    alignas(Parameters) unsigned char m_parameters[sizeof(Parameters)];
    quint64 m_ownParameters = 0; // bit per id: the record's own object, not the shared default
    quint64 m_allocatedParameters = 0; // bit per id: own object allocated on its own
    int m_slotsUsed = 0;
    Groups m_groups;
};
