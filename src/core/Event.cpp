/*
 * Builds journal records from JSON lines and manages where each record's parameters live.
 * fromJsonLine tries EventDecoder::decodeFast first and falls back to fromJsonLineReference, which
 * reads the line with the Qt JSON parser. A new record points every parameter id at a shared
 * default object; ownParameter swaps one pointer for an object of the record's own, built in one
 * of its slots or, once those run out, created by the registry. It records both cases in bit masks
 * that the destructor reads. The date comes from the time, unixtime and end_time parameters, then
 * ISODATE, then DATE, and a line without one is no event.
 */
#include "Event.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"
#include "EventDecoder.h"
#include "JsonFiles.h"
#include "Language.h"
#include "PriorityTable.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTime>

#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace
{
// Seconds since the epoch that a journal date may carry: years 1 to 9999. Beyond them
// QDateTime arithmetic overflows and the ISO form used for display no longer exists.
constexpr qint64 earliestSeconds = -62135596800LL; // 0001-01-01T00:00:00Z
constexpr qint64 latestSeconds = 253402300799LL; // 9999-12-31T23:59:59Z

// Local time of that instant, fixed to the UTC offset that was in force then.
QDateTime localDateTime(qint64 seconds)
{
    // Outside this range the result is an invalid QDateTime, which dateFromParameters treats as
    // "no date" and moves on to the next source.
    if (seconds < earliestSeconds || seconds > latestSeconds)
        return QDateTime();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    if (!local.isValid())
        return QDateTime();
    // The result carries a fixed offset (OffsetFromUTC) rather than Qt::LocalTime, so it keeps the
    // offset of that instant.
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

}

// Ids index bits of m_ownParameters and m_allocatedParameters; shifting quint64(1) by 64 or more
// would be undefined.
static_assert(AuxParId::Count <= 64, "one bit per parameter");

// Each class in its slot of the record: placement construction by id.
#define KELV_AUXPAR_SIZE_CHECK(Id, Name, ...)                                                                                                                  \
    static_assert(sizeof(AuxPar##Name) == sizeof(AuxPar) && alignof(AuxPar##Name) == alignof(AuxPar), "a parameter fits its slot");
// Because every parameter class has AuxPar's size and alignment, any slot of a record or of the
// shared defaults can hold any class.
KELV_AUXPAR_TABLE(KELV_AUXPAR_SIZE_CHECK)
#undef KELV_AUXPAR_SIZE_CHECK

namespace
{
using ConstructInPlace = AuxPar *(*)(void *slot);
#define KELV_AUXPAR_CONSTRUCTOR(Id, Name, ...)                                                                                                                 \
    [](void *slot) -> AuxPar * {                                                                                                                               \
        return new (slot) AuxPar##Name;                                                                                                                        \
    },
// Indexed by id below: entry i is the i-th row of KELV_AUXPAR_TABLE, and calling it builds that
// class's default object in the given slot.
constexpr ConstructInPlace constructors[AuxParId::Count] = {KELV_AUXPAR_TABLE(KELV_AUXPAR_CONSTRUCTOR)};
#undef KELV_AUXPAR_CONSTRUCTOR

using ConstructWithValue = AuxPar *(*)(void *slot, QVariant &&value);
#define KELV_AUXPAR_VALUE_CONSTRUCTOR(Id, Name, ...)                                                                                                           \
    [](void *slot, QVariant &&value) -> AuxPar * {                                                                                                             \
        return new (slot) AuxPar##Name(std::move(value));                                                                                                      \
    },
// The same, with the value moved into the constructor, so ownParameter(id, value) skips building a
// default and then assigning over it.
constexpr ConstructWithValue valueConstructors[AuxParId::Count] = {KELV_AUXPAR_TABLE(KELV_AUXPAR_VALUE_CONSTRUCTOR)};
#undef KELV_AUXPAR_VALUE_CONSTRUCTOR

// One default object of each class, made once and never destroyed, so that records that
// outlive static destruction still point at live objects. Read-only: any thread reads them.
struct SharedDefaults {
    // Raw aligned bytes, one slot per id, that hold the default objects.
    alignas(AuxPar) unsigned char slots[AuxParId::Count][sizeof(AuxPar)];
    // parameters[id] points into slots[id] once the constructor has run.
    AuxPar *parameters[AuxParId::Count];

    SharedDefaults()
    {
        for (int id = 0; id < AuxParId::Count; ++id)
            parameters[id] = constructors[id](slots[id]);
    }
};

const SharedDefaults &sharedDefaults()
{
    alignas(SharedDefaults) static unsigned char storage[sizeof(SharedDefaults)];
    // Placement into static bytes means no destructor is ever registered, so the defaults outlive
    // static destruction; function-local static initialisation runs once, even with several
    // threads.
    static const SharedDefaults *const defaults = new (storage) SharedDefaults;
    return *defaults;
}

// The shared defaults straight into place: no parameter to let go of first.
template<std::size_t... Ids>
Event::Parameters sharedParameters(std::index_sequence<Ids...>)
{
    const SharedDefaults &defaults = sharedDefaults();
    // Each unique_ptr takes a raw pointer to a shared default. Its ParameterDeleter would end that
    // object, which is why the record never destroys the array as a whole.
    return Event::Parameters{Event::Parameters::value_type(defaults.parameters[Ids])...};
}
}

Event::Event()
{
    // After this every entry is non-null, so code such as dateFromParameters dereferences entries
    // without a check.
    new (m_parameters) Parameters(sharedParameters(std::make_index_sequence<AuxParId::Count>()));
}

AuxPar &Event::ownParameter(int id)
{
    std::unique_ptr<AuxPar, ParameterDeleter> &parameter = parameterPointers()[id];
    const quint64 bit = quint64(1) << id;
    if (!(m_ownParameters & bit)) {
        // release() only detaches the shared default; it must not be ended.
        parameter.release();
        if (m_slotsUsed < ParameterSlots) {
            // Slots are taken in the order parameters are made; for example, the 21st own
            // parameter of a record goes to the registry branch.
            parameter.reset(constructors[id](m_parameterSlots[m_slotsUsed++]));
        } else {
            parameter.reset(AuxParRegistry::instance().create(id));
            // Marks an object the destructor must delete rather than only end in place.
            m_allocatedParameters |= bit;
        }
        m_ownParameters |= bit;
    }
    return *parameter;
}

AuxPar &Event::ownParameter(int id, QVariant &&value)
{
    const quint64 bit = quint64(1) << id;
    // The value constructor fits only a parameter that is still shared and a free slot; otherwise
    // the object is made with its default value (or already exists) and the value is assigned over
    // it.
    if ((m_ownParameters & bit) || m_slotsUsed >= ParameterSlots) {
        AuxPar &parameter = ownParameter(id);
        parameter.value = std::move(value);
        return parameter;
    }
    std::unique_ptr<AuxPar, ParameterDeleter> &parameter = parameterPointers()[id];
    parameter.release();
    parameter.reset(valueConstructors[id](m_parameterSlots[m_slotsUsed++], std::move(value)));
    m_ownParameters |= bit;
    return *parameter;
}

Event::~Event()
{
    // The record's own parameters, found by their bits (a test per id would be a branch
    // the predictor cannot learn: records differ in what they carry). The shared defaults
    // are simply left: the array of pointers is not destroyed.
    Parameters &byId = parameterPointers();
    // own &= own - 1 clears the lowest set bit and __builtin_ctzll gives its id: for example, own
    // = 0b1010 visits ids 1 and then 3.
    for (quint64 own = m_ownParameters; own; own &= own - 1) {
        const int id = __builtin_ctzll(own);
        // delete ends and frees an object the registry created; reset() runs ParameterDeleter,
        // which only ends the object, its memory being part of the record.
        if (m_allocatedParameters >> id & 1)
            delete byId[id].release();
        else
            byId[id].reset();
    }
}

QDateTime Event::syslogDateTime(const QString &text)
{
    // Skipping empty parts absorbs the padded day: "Mar  5 10:02:33" gives "Mar", "5" and
    // "10:02:33".
    QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    pieces.removeAll(QStringLiteral("\n"));
    if (pieces.size() != 3)
        return QDateTime();
    const int month = Dictionary::instance().month(pieces.at(0).trimmed());
    if (month == 0)
        return QDateTime();
    // toUInt gives 0 for a non-number; day 0 is then rejected by QDate's validity test.
    const uint day = pieces.at(1).toUInt();
    if (day > 31)
        return QDateTime();
    const QStringList clock = pieces.at(2).split(QLatin1Char(':'));
    if (clock.size() != 3)
        return QDateTime();
    const uint hours = clock.at(0).toUInt();
    const uint minutes = clock.at(1).toUInt();
    const uint seconds = clock.at(2).toUInt();
    // 24 and 60 pass this test, but QTime rejects them, so the validity test below decides.
    if (hours > 24 || minutes > 60 || seconds > 60)
        return QDateTime();
    // The current year is assumed: "Feb 29" in a non-leap year gives an invalid date, so no
    // date-time.
    const QDate date(QDate::currentDate().year(), month, static_cast<int>(day));
    const QTime time(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

Event::Priority Event::priorityFromString(const QString &word)
{
    // The first row whose journal word or optional other word matches wins.
    for (const PriorityTable::Row &row : PriorityTable::rows) {
        if (word == QLatin1String(row.journalWord) || (row.otherWord && word == QLatin1String(row.otherWord)))
            return row.priority;
    }
    return NoPriority;
}

Event::Priority Event::priorityFromUtf8(const char *word, int size)
{
    if (!word || size <= 0)
        return NoPriority;
    // The table's words with their lengths, measured once: the index scan asks for every
    // event's word.
    struct Word {
        const char *text;
        std::size_t size;
        Priority priority;
    };
    // Built once, thread-safely, as a function-local static; each row adds one or two words.
    static const std::vector<Word> words = [] {
        std::vector<Word> all;
        for (const PriorityTable::Row &row : PriorityTable::rows) {
            for (const char *text : {row.journalWord, row.otherWord}) {
                if (text)
                    all.push_back({text, std::strlen(text), row.priority});
            }
        }
        return all;
    }();
    for (const Word &known : words) {
        // The lengths are compared first, so memcmp never reads past either word, and the match is
        // case-sensitive.
        if (known.size == std::size_t(size) && std::memcmp(known.text, word, known.size) == 0)
            return known.priority;
    }
    return NoPriority;
}

std::unique_ptr<Event> Event::fromJsonLine(const QByteArray &line)
{
    std::unique_ptr<Event> event;
    // Decoded and NotEvent are final: the event is set, or left null for NotEvent. Only Unsure
    // falls back to the Qt reading.
    if (EventDecoder::decodeFast(line.constData(), size_t(line.size()), event) != EventDecoder::Unsure)
        return event;
    return fromJsonLineReference(line);
}

std::unique_ptr<Event> Event::fromJsonLine(const char *data, std::size_t size)
{
    std::unique_ptr<Event> event;
    if (EventDecoder::decodeFast(data, size, event) != EventDecoder::Unsure)
        return event;
    // The Qt parser takes an int size: a longer line is no event it could read.
    if (size > std::size_t(std::numeric_limits<int>::max()))
        return nullptr;
    // fromRawData does not copy: data must stay alive through this call.
    return fromJsonLineReference(QByteArray::fromRawData(data, int(size)));
}

std::unique_ptr<Event> Event::fromJsonLineReference(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (document.isNull())
        return nullptr;
    const QJsonObject top = document.object();
    // A document whose root is an array gives an empty object here, so it is rejected too.
    if (top.isEmpty())
        return nullptr;

    const QJsonObject message = top.value(QLatin1String("MSG")).toObject();
    // A missing or non-object MSG gives an empty object and fails this test.
    if (message.size() != 1)
        return nullptr;
    const QString sourceKey = message.constBegin().key();
    // A body that is not an object reads as empty, leaving only the top-level fields.
    const QJsonObject body = message.constBegin().value().toObject();

    std::unique_ptr<Event> event(new Event);
    event->m_facility = top.value(QLatin1String("FACILITY")).toString();
    // A missing PRIORITY gives an empty word, so NoPriority.
    event->m_priority = priorityFromString(top.value(QLatin1String("PRIORITY")).toString());

    const AuxParRegistry &registry = AuxParRegistry::instance();

    // One walk over the body sorts its members: the three name fields, parameter values
    // (remembered by position in memberIndex, -1 when absent, and taken up below), group
    // keys (looked up per group) and the rest, which is kept as "undefined" text.
    std::array<int, AuxParId::Count> memberIndex;
    memberIndex.fill(-1);
    QString undefinedText;
    const auto bodyBegin = body.constBegin();
    for (auto it = bodyBegin; it != body.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue member = it.value();
        if (key == QLatin1String("message_id") || key == QLatin1String("name_en") || key == QLatin1String("name_ru")) {
            if (!member.isNull()) {
                // A null member leaves the field empty; a non-string value also converts to an
                // empty text.
                QString &field = key == QLatin1String("message_id") ? event->m_messageId : key == QLatin1String("name_en") ? event->m_nameEn : event->m_nameRu;
                field = member.toString();
            }
            continue;
        }
        const int id = registry.idForKey(key);
        // host, source and undefined are not read from the body, so a body member of that
        // name counts as unknown.
        if (id >= 0 && id != AuxParId::Host && id != AuxParId::Source && id != AuxParId::Undefined) {
            // The position is kept so that the value is read again through bodyBegin in the loop
            // over ids, after the groups are built.
            memberIndex[id] = int(it - bodyBegin);
            continue;
        }
        // Null members and group keys add nothing to the undefined text.
        if (member.isNull() || member.isUndefined() || registry.isGroupKey(key))
            continue;
        // Keys a and b give "a: …; b: …", each value as JsonFiles::memberText renders it.
        if (!undefinedText.isEmpty())
            undefinedText += QLatin1String("; ");
        undefinedText += key;
        undefinedText += QLatin1String(": ");
        undefinedText += JsonFiles::memberText(member);
    }

    const std::vector<const ParameterGroup *> &definitions = registry.groups();
    event->m_groups.reserve(definitions.size());
    for (const ParameterGroup *definition : definitions) {
        auto group = std::make_unique<ParameterGroup>();
        group->title = definition->title;
        group->keys = definition->keys;
        for (const QString &key : definition->keys) {
            const auto found = body.constFind(key);
            if (found != body.constEnd()) {
                // The definition's key order decides: the first key the body holds narrows keys to
                // that one and sets the group's value.
                group->keys = QStringList{key};
                group->value = JsonFiles::memberText(found.value());
                break;
            }
        }
        event->m_groups.push_back(std::move(group));
    }

    for (int id = 0; id < AuxParId::Count; ++id) {
        switch (id) {
        // host, source and undefined always get an own object here, even when they hold an empty
        // text.
        case AuxParId::Host:
            event->ownParameter(id).value = top.value(QLatin1String("HOST")).toString();
            break;
        case AuxParId::Source:
            event->ownParameter(id).value = sourceKey;
            break;
        case AuxParId::Undefined:
            event->ownParameter(id).value = undefinedText;
            break;
        default:
            if (memberIndex[id] >= 0) {
                const QJsonValue member = (bodyBegin + memberIndex[id]).value();
                // A null member leaves the shared default in place.
                if (!member.isNull() && !member.isUndefined())
                    AuxParRegistry::assignJsonValue(event->ownParameter(id), member);
            }
            break;
        }
    }

    if (event->dateFromParameters())
        return event;
    // ISODATE is read only when no parameter gave a date, then DATE; with neither valid the line
    // is no event.
    event->m_dateTime = QDateTime::fromString(top.value(QLatin1String("ISODATE")).toString(), Qt::ISODate);
    if (!event->m_dateTime.isValid())
        event->m_dateTime = syslogDateTime(top.value(QLatin1String("DATE")).toString());
    if (!event->m_dateTime.isValid())
        return nullptr;
    return event;
}

bool Event::dateFromParameters()
{
    const Parameters &byId = parameterPointers();
    const AuxPar &time = *byId[AuxParId::Time];
    const AuxPar &unixTime = *byId[AuxParId::UnixTime];
    const AuxPar &endTime = *byId[AuxParId::EndTime];
    // A shared default holds its class's default value, which is never valid: only the
    // record's own parameters are worth the test.
    const auto own = [this](int id) {
        return (m_ownParameters >> id & 1) != 0;
    };
    // time is tried first; each later source is tried only while m_dateTime is still invalid.
    if (own(AuxParId::Time) && time.isValid())
        m_dateTime = time.value.toDateTime();
    if (!m_dateTime.isValid() && own(AuxParId::UnixTime) && unixTime.isValid()) {
        // Unsigned: a negative count is far beyond any representable date.
        bool ok = false;
        const qulonglong seconds = unixTime.value.toULongLong(&ok);
        // ok, the upper bound and a non-negative double reading must all hold: for example,
        // 1700000000 passes and -5 fails the last test.
        if (ok && seconds <= qulonglong(latestSeconds) && unixTime.value.toDouble() >= 0)
            m_dateTime = localDateTime(qint64(seconds));
    }
    if (!m_dateTime.isValid() && own(AuxParId::EndTime) && endTime.isValid()) {
        bool ok = false;
        // Signed here: localDateTime's own range check rejects counts outside years 1 to 9999.
        const qlonglong seconds = endTime.value.toLongLong(&ok);
        if (ok)
            m_dateTime = localDateTime(seconds);
    }
    return m_dateTime.isValid();
}

const QString &Event::name() const
{
    // Chosen at each call, so a change of language also affects records already built.
    return Language::isRussian() ? m_nameRu : m_nameEn;
}

const AuxPar *Event::parameter(int id) const
{
    // An id out of range gives null; an id in range never does, every entry being set.
    return id >= 0 && id < AuxParId::Count ? parameters()[size_t(id)].get() : nullptr;
}

const ParameterGroup *Event::group(const QString &title) const
{
    // Linear search; the first group with that title wins.
    for (const auto &group : m_groups) {
        if (group->title == title)
            return group.get();
    }
    return nullptr;
}

QString Event::host() const
{
    const AuxPar *host = parameter(AuxParId::Host);
    // text() is the display form, while source() returns the raw value and sourceText() its text.
    return host ? host->text() : QString();
}

QString Event::source() const
{
    const AuxPar *source = parameter(AuxParId::Source);
    return source ? source->value.toString() : QString();
}

QString Event::sourceText() const
{
    const AuxPar *source = parameter(AuxParId::Source);
    return source ? source->text() : QString();
}

QString Event::typeName() const
{
    const AuxPar *type = typeParameter();
    return type ? type->text() : QString();
}

const AuxPar *Event::typeParameter() const
{
    // Journals of older modules carry only type_en; a Russian interface shows that rather
    // than nothing.
    if (Language::isRussian()) {
        const AuxPar *russian = parameter(AuxParId::TypeRu);
        // A type_ru that is absent or not valid falls back to type_en.
        if (russian && russian->isValid())
            return russian;
    }
    return parameter(AuxParId::TypeEn);
}
