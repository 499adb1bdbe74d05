#include "EventDecoder.h"

#include "AuxParReading.h"
#include "AuxParRegistry.h"
#include "Event.h"
#include "FastLine.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#ifdef KELV_HAVE_SIMDJSON
#include "SimdJsonTape.h"

#include <simdjson.h>
#endif

namespace
{
// -1: follow the environment; 0 or 1: set by setReferenceOnly.
std::atomic<int> referenceOverride{-1};

// Builds the value as the Qt parser does, from the same date, time, time spec and offset;
// false for a text that only Qt can read.
bool commonIsoDateTime(std::string_view text, QDateTime *result)
{
    FastLine::IsoDateTime parts;
    if (!FastLine::readIsoDateTime(text, &parts))
        return false;
    const Qt::TimeSpec spec = parts.zone == FastLine::IsoDateTime::Zone::Local ? Qt::LocalTime
        : parts.zone == FastLine::IsoDateTime::Zone::Utc                      ? Qt::UTC
                                                                               : Qt::OffsetFromUTC;
    *result = QDateTime(QDate(parts.year, parts.month, parts.day), QTime(parts.hour, parts.minute, parts.second, parts.millisecond), spec,
                        parts.zone == FastLine::IsoDateTime::Zone::Offset ? parts.offsetSeconds : 0);
    return true;
}

#ifdef KELV_HAVE_SIMDJSON
using simdjson::dom::element;
using simdjson::dom::element_type;

// Deeper lines go to the reference reading, whose own limit (1024) is then the only one.
constexpr size_t maxDepth = 64;

// Where a body member goes: a parameter id, or one of the three name fields.
enum Slot : int { MessageIdSlot = AuxParId::Count, NameEnSlot, NameRuSlot, SlotCount };
static_assert(SlotCount <= 64, "one bit per slot");

// The body keys that have a slot, looked up by open addressing, and the group keys as
// UTF-8. Built once from the registry, read-only afterwards.
class Keys
{
public:
    static const Keys &instance()
    {
        static const Keys keys;
        return keys;
    }

    int slot(std::string_view key) const
    {
        if (key.empty())
            return -1;
        for (size_t i = hash(key);; i = (i + 1) % TableSize) {
            const Entry &entry = m_table[i];
            if (entry.slot < 0)
                return -1;
            if (entry.key == key)
                return entry.slot;
        }
    }

    bool isGroupKey(std::string_view key) const
    {
        return std::binary_search(m_groupKeys.begin(), m_groupKeys.end(), key);
    }

    // Per group of the registry (same order), its keys in order.
    const std::vector<std::vector<std::string>> &groups() const
    {
        return m_groups;
    }

private:
    static constexpr size_t TableSize = 256;
    struct Entry {
        std::string key;
        int slot = -1;
    };

    static size_t hash(std::string_view key)
    {
        const auto byte = [&key](size_t i) {
            return size_t(static_cast<unsigned char>(key[i]));
        };
        return (key.size() * 131 + byte(0) * 31 + byte(key.size() - 1) * 7 + byte(key.size() / 2)) % TableSize;
    }

    void add(const std::string &key, int slot)
    {
        size_t i = hash(key);
        while (m_table[i].slot >= 0)
            i = (i + 1) % TableSize;
        m_table[i] = Entry{key, slot};
    }

    Keys()
    {
        const AuxParRegistry &registry = AuxParRegistry::instance();
        for (int id = 0; id < AuxParId::Count; ++id) {
            // host, source and undefined are not read from the body: a member of that name
            // is unknown.
            if (id == AuxParId::Host || id == AuxParId::Source || id == AuxParId::Undefined)
                continue;
            add(registry.prototype(id)->key().toStdString(), id);
        }
        add("message_id", MessageIdSlot);
        add("name_en", NameEnSlot);
        add("name_ru", NameRuSlot);
        for (const ParameterGroup *group : registry.groups()) {
            std::vector<std::string> &keys = m_groups.emplace_back();
            for (const QString &key : group->keys) {
                keys.push_back(key.toStdString());
                m_groupKeys.push_back(key.toStdString());
            }
        }
        std::sort(m_groupKeys.begin(), m_groupKeys.end());
    }

    std::array<Entry, TableSize> m_table;
    std::vector<std::vector<std::string>> m_groups;
    std::vector<std::string> m_groupKeys; // sorted
};

inline QString qString(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Texts already made, by their bytes: journals repeat host names, sources, message IDs,
// names, types and users from line to line, and one shared QString costs no allocation
// (nor a UTF-8 decoding) per record. Direct-mapped; one per thread.
class TextCache
{
public:
    // Valid until the next call: copy it right away.
    const QString &text(std::string_view bytes)
    {
        if (bytes.size() > MaxCached) {
            m_uncached = qString(bytes);
            return m_uncached;
        }
        const uint32_t h = hash(bytes);
        Entry &entry = m_entries[h % Size];
        if (entry.hash == h && entry.size == bytes.size() && std::memcmp(entry.bytes, bytes.data(), bytes.size()) == 0 && !entry.text.isNull())
            return entry.text;
        entry.hash = h;
        entry.size = uint8_t(bytes.size());
        std::memcpy(entry.bytes, bytes.data(), bytes.size());
        entry.text = qString(bytes);
        return entry.text;
    }

private:
    static constexpr size_t Size = 1024;
    static constexpr size_t MaxCached = 52;
    struct Entry {
        uint32_t hash = 0;
        uint8_t size = 0;
        char bytes[MaxCached];
        QString text; // null: empty entry
    };

    static uint32_t hash(std::string_view bytes)
    {
        uint64_t h = bytes.size() * 0x9E3779B97F4A7C15ULL;
        size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
        }
        uint64_t tail = 0;
        std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
        h = (h ^ tail) * 0xFF51AFD7ED558CCDULL;
        return uint32_t(h >> 32);
    }

    std::vector<Entry> m_entries = std::vector<Entry>(Size);
    QString m_uncached;
};

// A body member without a slot.
struct OtherMember {
    std::string_view key;
    element value;
};

// What one thread reuses from line to line.
struct Scratch {
    simdjson::dom::parser parser{EventDecoder::MaxFastLine + simdjson::SIMDJSON_PADDING};
    bool usable = parser.allocate(4096, maxDepth) == simdjson::SUCCESS; // false: the reference reads everything
    std::vector<OtherMember> others;
    std::vector<std::string_view> keys;
    std::string text;
    TextCache texts;
};

Scratch &scratch()
{
    thread_local Scratch scratch;
    return scratch;
}

// A \u escape of a UTF-16 surrogate: the Qt parser keeps lone ones as they are, which UTF-8
// cannot carry. Any backslash before "ud8".."udf" counts, escaped or not.
bool mayHoldSurrogateEscape(const char *data, size_t size)
{
    const char *end = data + size;
    for (const char *p = static_cast<const char *>(std::memchr(data, '\\', size)); p;
         p = static_cast<const char *>(std::memchr(p + 1, '\\', size_t(end - p - 1)))) {
        if (end - p < 4)
            return false;
        if (p[1] == 'u' && (p[2] == 'd' || p[2] == 'D') && std::strchr("89abcdefABCDEF", p[3]) && p[3] != '\0')
            return true;
    }
    return false;
}

inline std::string_view stringOf(element value)
{
    return value.get_string().value_unsafe();
}

// A JSON number as the Qt parser keeps it: an integer within 64 bits as qlonglong (also
// when written with a fraction or an exponent), anything else as a double. False for a
// zero double, which SimdJsonTape::hasZeroDouble already sends to the reference.
bool numberVariant(element value, QVariant *result)
{
    switch (value.type()) {
    case element_type::INT64:
        *result = QVariant(qlonglong(value.get_int64().value_unsafe()));
        return true;
    case element_type::UINT64:
        // Above the largest qlonglong, so a double for Qt as well.
        *result = QVariant(double(value.get_uint64().value_unsafe()));
        return true;
    case element_type::DOUBLE: {
        const double number = value.get_double().value_unsafe();
        if (number == 0)
            return false;
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            *result = QVariant(qlonglong(number));
        else
            *result = QVariant(number);
        return true;
    }
    default:
        return false;
    }
}

// Appends the text JsonFiles::memberText gives a body member, as UTF-8. False for an array
// or an object: their compact form (keys in the Qt parser's order, its escapes) is left to
// the reference reading.
bool appendMemberText(element member, std::string &out)
{
    switch (member.type()) {
    case element_type::STRING:
        out += stringOf(member);
        return true;
    case element_type::BOOL:
        out += member.get_bool().value_unsafe() ? "true" : "false";
        return true;
    case element_type::NULL_VALUE:
        return true;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: {
        QVariant number;
        if (!numberVariant(member, &number))
            return false;
        if (number.userType() == QMetaType::LongLong)
            out += std::to_string(number.toLongLong());
        else
            out += number.toString().toStdString();
        return true;
    }
    default:
        return false;
    }
}

// The yes/no reading of UTF-8 text, word for word as the registry reads a QString.
int yesNo(std::string_view text)
{
    return AuxParReading::yesNo([text](const char *word) {
        return text.find(word) != std::string_view::npos;
    });
}

// Parameters whose texts mostly differ from record to record: not worth a cache entry.
bool repeatedText(int id)
{
    switch (id) {
    case AuxParId::Args:
    case AuxParId::CmdArgs:
    case AuxParId::File:
    case AuxParId::IpAddress:
    case AuxParId::IpAddressOld:
    case AuxParId::Obj:
    case AuxParId::ObjNew:
    case AuxParId::Path:
    case AuxParId::ProductId:
    case AuxParId::SerialNumber:
    case AuxParId::Subj:
    case AuxParId::UniqueId:
    case AuxParId::VendorId:
        return false;
    default:
        return true;
    }
}

// A parameter's value from its (non-null) body member, as AuxParRegistry::assignJsonValue
// sets it from the Qt value. False when only the reference can tell.
bool assignValue(AuxPar &parameter, int id, element member, TextCache &texts)
{
    const element_type type = member.type();
    if (AuxParKind::is(id, AuxParKind::Kind::Bool)) {
        int truth = -1;
        switch (type) {
        case element_type::STRING:
            truth = yesNo(stringOf(member));
            break;
        case element_type::BOOL:
            truth = member.get_bool().value_unsafe() ? 1 : 0;
            break;
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE: {
            // A number says yes or no through the text it contributes elsewhere.
            std::string number;
            if (!appendMemberText(member, number))
                return false;
            truth = yesNo(number);
            break;
        }
        default:
            return false;
        }
        if (truth >= 0)
            parameter.value = truth == 1;
        return true;
    }
    if (AuxParKind::is(id, AuxParKind::Kind::Time)) {
        parameter.value = type == element_type::STRING ? EventDecoder::isoDateTime(stringOf(member)) : QDateTime();
        return true;
    }
    switch (type) {
    case element_type::STRING:
        if (repeatedText(id))
            parameter.value = texts.text(stringOf(member));
        else
            parameter.value = qString(stringOf(member));
        return true;
    case element_type::BOOL:
        parameter.value = member.get_bool().value_unsafe();
        return true;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return numberVariant(member, &parameter.value);
    default:
        return false;
    }
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

using FastLine::keyIs;
#endif

}

bool EventDecoder::referenceOnly()
{
#ifdef KELV_HAVE_SIMDJSON
    const int forcedHere = referenceOverride.load(std::memory_order_relaxed);
    if (forcedHere >= 0)
        return forcedHere == 1;
    static const bool fromEnvironment = [] {
        const char *value = std::getenv("KELV_REFERENCE_PATH");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return fromEnvironment;
#else
    return true;
#endif
}

void EventDecoder::setReferenceOnly(bool referenceOnly)
{
    referenceOverride.store(referenceOnly ? 1 : 0, std::memory_order_relaxed);
}

QDateTime EventDecoder::isoDateTime(std::string_view text)
{
    QDateTime result;
    if (commonIsoDateTime(text, &result))
        return result;
    return QDateTime::fromString(QString::fromUtf8(text.data(), int(text.size())), Qt::ISODate);
}

EventDecoder::Outcome EventDecoder::decodeFast(const char *data, std::size_t size, std::unique_ptr<Event> &event)
{
    event.reset();
#ifdef KELV_HAVE_SIMDJSON
    if (size > MaxFastLine || referenceOnly())
        return Unsure;
    Scratch &s = scratch();
    if (!s.usable || mayHoldSurrogateEscape(data, size))
        return Unsure;
    // A long line grows the parser's buffers to several times its size; give them back
    // afterwards rather than keep them for the life of the thread.
    struct ShrinkAfterLongLine {
        Scratch &scratch;
        const bool longLine;
        ~ShrinkAfterLongLine()
        {
            if (longLine)
                scratch.usable = scratch.parser.allocate(4096, maxDepth) == simdjson::SUCCESS;
        }
    } shrink{s, size > 64 * 1024};
    element root;
    if (s.parser.parse(data, size, true).get(root) != simdjson::SUCCESS || SimdJsonTape::hasZeroDouble(s.parser.doc))
        return Unsure;
    simdjson::dom::object top;
    // An array, a scalar or {}: the reference sees an empty object, or no document.
    if (root.get_object().get(top) != simdjson::SUCCESS || top.size() == 0)
        return NotEvent;

    // The top-level members read; a repeated one is the Qt parser's last, left to it.
    enum TopMember { Msg, Facility, Priority, Host, IsoDate, Date, TopCount };
    element topValues[TopCount];
    unsigned topSeen = 0;
    for (const simdjson::dom::key_value_pair field : top) {
        const std::string_view key = field.key;
        int which = -1;
        switch (key.size()) {
        case 3:
            which = keyIs(key, "MSG") ? Msg : -1;
            break;
        case 4:
            which = keyIs(key, "HOST") ? Host : keyIs(key, "DATE") ? Date : -1;
            break;
        case 7:
            which = keyIs(key, "ISODATE") ? IsoDate : -1;
            break;
        case 8:
            which = keyIs(key, "FACILITY") ? Facility : keyIs(key, "PRIORITY") ? Priority : -1;
            break;
        default:
            break;
        }
        if (which < 0)
            continue;
        if (topSeen & (1u << which))
            return Unsure;
        topSeen |= 1u << which;
        topValues[which] = field.value;
    }
    const auto topString = [&](TopMember which, std::string_view *text) {
        if (!(topSeen & (1u << which)) || !topValues[which].is_string())
            return false;
        *text = stringOf(topValues[which]);
        return true;
    };

    // MSG holds exactly one member: the source and the body.
    simdjson::dom::object message;
    if (!(topSeen & (1u << Msg)) || topValues[Msg].get_object().get(message) != simdjson::SUCCESS)
        return NotEvent;
    const size_t messageSize = message.size();
    if (messageSize == 0)
        return NotEvent;
    if (messageSize > 1) {
        // Repeated keys collapse into one member for the Qt parser.
        s.keys.clear();
        for (const simdjson::dom::key_value_pair member : message)
            s.keys.push_back(member.key);
        std::sort(s.keys.begin(), s.keys.end());
        return std::adjacent_find(s.keys.begin(), s.keys.end()) != s.keys.end() ? Unsure : NotEvent;
    }
    const simdjson::dom::object::iterator sourceMember = message.begin();
    const std::string_view sourceKey = sourceMember.key();

    // Sort the body's members into slots and the rest.
    const Keys &keys = Keys::instance();
    // Only the entries of the slots in slotSeen are ever read: no need to clear them.
    union SlotValue {
        SlotValue()
        {
        }
        element value;
    };
    SlotValue slotValues[SlotCount];
    uint64_t slotSeen = 0;
    s.others.clear();
    simdjson::dom::object body;
    if (sourceMember.value().get_object().get(body) == simdjson::SUCCESS) {
        for (const simdjson::dom::key_value_pair field : body) {
            const int slot = keys.slot(field.key);
            if (slot < 0) {
                s.others.push_back(OtherMember{field.key, field.value});
                continue;
            }
            const uint64_t bit = uint64_t(1) << slot;
            if (slotSeen & bit)
                return Unsure;
            slotSeen |= bit;
            slotValues[slot].value = field.value;
        }
    }
    // The Qt parser yields the rest in its own key order, plain byte order for ASCII.
    for (const OtherMember &other : s.others) {
        if (!isAscii(other.key))
            return Unsure;
    }
    if (s.others.size() > 1) {
        std::sort(s.others.begin(), s.others.end(), [](const OtherMember &a, const OtherMember &b) {
            return a.key < b.key;
        });
        const auto sameKey = [](const OtherMember &a, const OtherMember &b) {
            return a.key == b.key;
        };
        if (std::adjacent_find(s.others.begin(), s.others.end(), sameKey) != s.others.end())
            return Unsure;
    }
    const auto present = [&](int slot) {
        return (slotSeen & (uint64_t(1) << slot)) != 0;
    };

    std::unique_ptr<Event> record(new Event);
    for (uint64_t parameters = slotSeen & ((uint64_t(1) << AuxParId::Count) - 1); parameters; parameters &= parameters - 1) {
        const int id = __builtin_ctzll(parameters);
        const element member = slotValues[id].value;
        if (!member.is_null() && !assignValue(record->ownParameter(id), id, member, s.texts))
            return Unsure;
    }

    std::string_view text;
    if (topString(Facility, &text))
        record->m_facility = s.texts.text(text);
    if (topString(Priority, &text))
        record->m_priority = Event::priorityFromUtf8(text.data(), int(text.size()));
    // host and undefined keep the default, an empty text, when the line gives none.
    if (topString(Host, &text))
        record->ownParameter(AuxParId::Host).value = s.texts.text(text);
    record->ownParameter(AuxParId::Source).value = s.texts.text(sourceKey);

    QString *const names[] = {&record->m_messageId, &record->m_nameEn, &record->m_nameRu};
    for (int slot = MessageIdSlot; slot <= NameRuSlot; ++slot) {
        if (present(slot) && slotValues[slot].value.is_string())
            *names[slot - MessageIdSlot] = s.texts.text(stringOf(slotValues[slot].value));
    }

    // Unknown members, as "key: text" joined by "; ".
    s.text.clear();
    for (const OtherMember &other : s.others) {
        if (other.value.is_null() || keys.isGroupKey(other.key))
            continue;
        if (!s.text.empty())
            s.text += "; ";
        s.text += other.key;
        s.text += ": ";
        if (!appendMemberText(other.value, s.text))
            return Unsure;
    }
    if (!s.text.empty())
        record->ownParameter(AuxParId::Undefined).value = qString(s.text);

    // Groups: the first of a group's keys that the body holds, whatever its value.
    const std::vector<const ParameterGroup *> &definitions = AuxParRegistry::instance().groups();
    record->m_groups.reserve(definitions.size());
    for (size_t g = 0; g < definitions.size(); ++g) {
        const ParameterGroup &definition = *definitions[g];
        auto group = std::make_unique<ParameterGroup>();
        group->title = definition.title;
        group->keys = definition.keys;
        const std::vector<std::string> &groupKeys = keys.groups()[g];
        for (size_t k = 0; k < groupKeys.size(); ++k) {
            const std::string_view key = groupKeys[k];
            element found;
            bool isFound = false;
            const int slot = keys.slot(key);
            if (slot >= 0) {
                isFound = present(slot);
                found = isFound ? slotValues[slot].value : found;
            } else {
                const auto at = std::lower_bound(s.others.begin(), s.others.end(), key, [](const OtherMember &a, std::string_view b) {
                    return a.key < b;
                });
                isFound = at != s.others.end() && at->key == key;
                found = isFound ? at->value : found;
            }
            if (isFound) {
                group->keys = QStringList{definition.keys.at(int(k))};
                if (found.is_string()) {
                    group->value = s.texts.text(stringOf(found));
                } else {
                    std::string text;
                    if (!appendMemberText(found, text))
                        return Unsure;
                    group->value = qString(text);
                }
                break;
            }
        }
        record->m_groups.push_back(std::move(group));
    }

    if (!record->dateFromParameters()) {
        if (topString(IsoDate, &text))
            record->m_dateTime = isoDateTime(text);
        if (!record->m_dateTime.isValid() && topString(Date, &text))
            record->m_dateTime = Event::syslogDateTime(qString(text));
        if (!record->m_dateTime.isValid())
            return NotEvent;
    }
    event = std::move(record);
    return Decoded;
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
    return Unsure;
#endif
}
