#include "EventDecoder.h"

#include "AuxParReading.h"
#include "AuxParRegistry.h"
#include "Event.h"
#include "FastLine.h"
#include "ShortWords.h"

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
#include <new>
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
    if (parts.zone == FastLine::IsoDateTime::Zone::Local) {
        *result = QDateTime(QDate(parts.year, parts.month, parts.day), QTime(parts.hour, parts.minute, parts.second, parts.millisecond), Qt::LocalTime);
        return true;
    }
    // A fixed offset: the instant straight from its milliseconds, which is what Qt keeps,
    // without the date and time objects on the way.
    const qint64 seconds = ((parts.days * 24 + parts.hour) * 60 + parts.minute) * 60 + parts.second;
    if (parts.zone == FastLine::IsoDateTime::Zone::Utc) {
        *result = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + parts.millisecond, Qt::UTC);
    } else {
        *result = QDateTime::fromMSecsSinceEpoch((seconds - parts.offsetSeconds) * 1000 + parts.millisecond, Qt::OffsetFromUTC, parts.offsetSeconds);
    }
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

using ShortWords::load64;
using ShortWords::ShortBytes;
using ShortWords::shortBytes;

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

    // Every body member is looked up: compared as two words, not byte by byte.
    int slot(std::string_view key) const
    {
        if (key.empty() || key.size() > ShortBytes::MaxSize)
            return -1;
        const ShortBytes bytes = shortBytes(key.data(), key.size());
        for (size_t i = hash(bytes, key.size());; i = (i + 1) % TableSize) {
            const Entry &entry = m_table[i];
            if (entry.slot < 0)
                return -1;
            if (entry.size == key.size() && entry.bytes == bytes)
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
        ShortBytes bytes;
        size_t size = 0;
        int slot = -1;
    };

    static size_t hash(const ShortBytes &bytes, size_t size)
    {
        const uint64_t mixed = (bytes.first * 0x9E3779B97F4A7C15ULL) ^ (bytes.last * 0xC2B2AE3D27D4EB4FULL) ^ size;
        return size_t((mixed * 0xFF51AFD7ED558CCDULL) >> 56) % TableSize;
    }

    void add(const std::string &key, int slot)
    {
        // The registry's keys are all short; a longer one would never be found.
        Q_ASSERT(!key.empty() && key.size() <= ShortBytes::MaxSize);
        const ShortBytes bytes = shortBytes(key.data(), key.size());
        size_t i = hash(bytes, key.size());
        while (m_table[i].slot >= 0)
            i = (i + 1) % TableSize;
        m_table[i] = Entry{bytes, key.size(), slot};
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

// A variant holding value, taken over rather than copied: QVariant has no constructor
// that moves a value in, and copying a text or a date-time of its own costs two atomic
// operations on its reference count (one more, one less for the temporary).
template<typename T>
QVariant variantOf(T &&value)
{
    QVariant variant{std::decay_t<T>()};
    std::swap(*static_cast<std::decay_t<T> *>(variant.data()), value);
    return variant;
}

// A member's value as the record reading uses it, from the document or from the
// structural walk (which gives strings, 64-bit integers and the three literals only).
struct Value {
    element_type type = element_type::NULL_VALUE;
    std::string_view text; // STRING
    union {
        qint64 int64 = 0; // INT64
        quint64 uint64; // UINT64
        double number; // DOUBLE
        bool boolean; // BOOL
    };
};

Value valueOf(element member)
{
    Value value;
    value.type = member.type();
    switch (value.type) {
    case element_type::STRING:
        value.text = member.get_string().value_unsafe();
        break;
    case element_type::BOOL:
        value.boolean = member.get_bool().value_unsafe();
        break;
    case element_type::INT64:
        value.int64 = member.get_int64().value_unsafe();
        break;
    case element_type::UINT64:
        value.uint64 = member.get_uint64().value_unsafe();
        break;
    case element_type::DOUBLE:
        value.number = member.get_double().value_unsafe();
        break;
    default:
        break;
    }
    return value;
}

// A string the walk has just stored as two halves, loaded as two halves: one 16-byte load
// of it would have to wait until both stores reach the cache (a store-forwarding stall,
// once a member).
inline std::string_view loadedApart(const std::string_view &text)
{
    const char *data = text.data();
#if defined(__GNUC__)
    asm("" : "+r"(data));
#endif
    return std::string_view(data, text.size());
}

// Set field by field where the value lives: a whole Value built apart and copied over
// reads back stores that have not reached the cache yet, the same stall.
void setValue(Value &value, const SimdJsonTape::Scalar &scalar)
{
    switch (scalar.kind) {
    case SimdJsonTape::Scalar::Null:
        value.type = element_type::NULL_VALUE;
        break;
    case SimdJsonTape::Scalar::False:
    case SimdJsonTape::Scalar::True:
        value.type = element_type::BOOL;
        value.boolean = scalar.kind == SimdJsonTape::Scalar::True;
        break;
    case SimdJsonTape::Scalar::String:
        value.type = element_type::STRING;
        value.text = loadedApart(scalar.text);
        break;
    case SimdJsonTape::Scalar::Integer:
        value.type = element_type::INT64;
        value.int64 = scalar.integer;
        break;
    case SimdJsonTape::Scalar::Other:
        value.type = element_type::OBJECT;
        break;
    }
}

// Texts kept for the life of the process without a reference count, the way
// QStringLiteral keeps its own: handing one to a record and dropping it again costs no
// atomic operation, where a record takes a score of them. Only the text cache makes them,
// for the texts journals repeat; once the process has spent its budget on them, the cache
// makes ordinary texts.
class LastingTexts
{
public:
    // A lasting copy of text, or text itself when the budget is spent.
    static QString of(const QString &text)
    {
        const size_t bytes = roundUp(sizeof(QStringData) + (size_t(text.size()) + 1) * sizeof(ushort));
        Arena &arena = threadArena();
        if (arena.left < bytes && !arena.refill(bytes))
            return text;
        void *const at = arena.next;
        arena.next += bytes;
        arena.left -= bytes;
        // The header of a static text (as QStringLiteral lays it out), the characters after it.
        QArrayData *const header = new (at) QArrayData Q_STATIC_STRING_DATA_HEADER_INITIALIZER(text.size());
        QStringData *const data = static_cast<QStringData *>(header);
        std::memcpy(data->data(), text.utf16(), (size_t(text.size()) + 1) * sizeof(ushort));
        return QString(QStringDataPtr{data});
    }

private:
    static constexpr size_t BlockSize = 64 * 1024;
    static constexpr size_t Budget = 32 * 1024 * 1024;

    static size_t roundUp(size_t bytes)
    {
        return (bytes + alignof(QStringData) - 1) & ~(alignof(QStringData) - 1);
    }

    // Every block ever taken, linked through its first word: they stay reachable for
    // leak checkers after their thread has ended.
    struct Block {
        Block *previous;
    };
    static std::atomic<Block *> &blocks()
    {
        static std::atomic<Block *> head{nullptr};
        return head;
    }
    static std::atomic<size_t> &spent()
    {
        static std::atomic<size_t> total{0};
        return total;
    }

    // The thread's block in use.
    struct Arena {
        char *next = nullptr;
        size_t left = 0;

        bool refill(size_t bytes)
        {
            const size_t size = std::max(BlockSize, bytes + roundUp(sizeof(Block)));
            if (spent().fetch_add(size, std::memory_order_relaxed) + size > Budget)
                return false;
            char *const memory = static_cast<char *>(std::malloc(size));
            if (!memory)
                return false;
            Block *const block = new (memory) Block{blocks().load(std::memory_order_relaxed)};
            while (!blocks().compare_exchange_weak(block->previous, block, std::memory_order_release, std::memory_order_relaxed)) { }
            next = memory + roundUp(sizeof(Block));
            left = size - roundUp(sizeof(Block));
            return true;
        }
    };
    static Arena &threadArena()
    {
        thread_local Arena arena;
        return arena;
    }
};

// Texts already made, by their bytes: journals repeat host names, sources, message IDs,
// names, types and users from line to line, and one shared QString costs no allocation
// (nor a UTF-8 decoding) per record. One per thread.
class TextCache
{
    struct Entry;

public:
    // Valid until the next call: copy it right away. The common case, a text found, is
    // small enough to be inlined where texts are read.
    const QString &text(std::string_view bytes)
    {
        const size_t size = bytes.size();
        if (size > MaxCached)
            return uncached(bytes);
        // A short text is hashed and compared as its two words, read once.
        const bool isShort = size <= ShortBytes::MaxSize;
        const ShortBytes words = isShort ? shortBytes(bytes.data(), size) : ShortBytes();
        const uint32_t h = isShort ? shortHash(words, size) : longHash(bytes.data(), size);
        // Two ways a set: two texts of one set that take turns do not push each other out.
        // The way is chosen without a branch (which way holds a text is a coin toss for
        // the branch predictor), then the bytes compared once.
        Entry *const set = &m_entries[(h % Size) & ~size_t(1)];
        const bool second = set[1].hash == h && set[1].size == size;
        const Entry &candidate = set[second ? 1 : 0];
        if (candidate.hash == h && candidate.size == size
            && (isShort ? candidate.words() == words : sameLong(candidate.bytes, bytes.data(), size)))
            return candidate.text;
        return insert(set, h, bytes, words);
    }

private:
    Q_NEVER_INLINE const QString &uncached(std::string_view bytes)
    {
        m_uncached = qString(bytes);
        return m_uncached;
    }

    Q_NEVER_INLINE const QString &insert(Entry *set, uint32_t h, std::string_view bytes, const ShortBytes &words)
    {
        const size_t size = bytes.size();
        // The older way goes.
        set[1] = std::move(set[0]);
        Entry &entry = set[0];
        entry.hash = h;
        entry.size = uint8_t(size);
        if (size <= ShortBytes::MaxSize)
            std::memcpy(entry.bytes, &words, sizeof words);
        else
            std::memcpy(entry.bytes, bytes.data(), size);
        entry.text = LastingTexts::of(qString(bytes));
        return entry.text;
    }

    static constexpr size_t Size = 1024;
    static constexpr size_t MaxCached = 51;
    // One cache line each.
    struct alignas(64) Entry {
        QString text;
        uint32_t hash = 0;
        uint8_t size = MaxCached + 1; // no text has it: an empty entry
        // A short text's two words (ShortBytes), a longer one's bytes.
        char bytes[MaxCached];

        ShortBytes words() const
        {
            ShortBytes held;
            std::memcpy(&held, bytes, sizeof held);
            return held;
        }
    };
    static_assert(sizeof(Entry) == 64, "an entry fills one cache line");
    static_assert(sizeof(ShortBytes) <= MaxCached, "an entry holds a short text's words");

    static uint32_t shortHash(const ShortBytes &words, size_t size)
    {
        uint64_t h = size * 0x9E3779B97F4A7C15ULL;
        h = (h ^ words.first) * 0xFF51AFD7ED558CCDULL;
        h = (h ^ words.last) * 0xFF51AFD7ED558CCDULL;
        return uint32_t(h >> 32);
    }

    // Whole words, the last one overlapping the one before: no call for a few bytes.
    static uint32_t longHash(const char *data, size_t size)
    {
        uint64_t h = size * 0x9E3779B97F4A7C15ULL;
        for (size_t i = 0; i + 8 < size; i += 8)
            h = (h ^ load64(data + i)) * 0xFF51AFD7ED558CCDULL;
        h = (h ^ load64(data + size - 8)) * 0xFF51AFD7ED558CCDULL;
        return uint32_t(h >> 32);
    }

    // Both of size bytes, longer than ShortBytes::MaxSize and at most MaxCached.
    static bool sameLong(const char *a, const char *b, size_t size)
    {
        for (size_t i = 0; i + 8 < size; i += 8) {
            if (load64(a + i) != load64(b + i))
                return false;
        }
        return load64(a + size - 8) == load64(b + size - 8);
    }

    std::vector<Entry> m_entries = std::vector<Entry>(Size);
    QString m_uncached;
};

// A body member without a slot.
struct OtherMember {
    std::string_view key;
    Value value;
};

// What one thread reuses from line to line.
struct Scratch {
    simdjson::dom::parser parser{EventDecoder::MaxFastLine + simdjson::SIMDJSON_PADDING};
    bool usable = allocate(); // false: the reference reads everything
    std::vector<OtherMember> others;
    // The line with the parser's padding after it; grows only (a resize would fill).
    std::unique_ptr<uint8_t[]> line;
    size_t lineCapacity = 0;
    std::vector<std::string_view> keys;
    std::string text;
    TextCache texts;

    bool allocate()
    {
        return parser.allocate(4096, maxDepth) == simdjson::SUCCESS && (parser.doc.capacity() >= 4096 || parser.doc.allocate(4096) == simdjson::SUCCESS);
    }
    // What the first stage alone may be run on; longer lines go through parse(), which grows the buffers.
    size_t capacity() const
    {
        return std::min(parser.capacity(), parser.doc.capacity());
    }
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

// A JSON number as the Qt parser keeps it: an integer within 64 bits as qlonglong (also
// when written with a fraction or an exponent), anything else as a double. False for a
// zero double, which SimdJsonTape::hasZeroDouble already sends to the reference.
bool numberVariant(const Value &value, QVariant *result)
{
    switch (value.type) {
    case element_type::INT64:
        *result = QVariant(qlonglong(value.int64));
        return true;
    case element_type::UINT64:
        // Above the largest qlonglong, so a double for Qt as well.
        *result = QVariant(double(value.uint64));
        return true;
    case element_type::DOUBLE: {
        const double number = value.number;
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
bool appendMemberText(const Value &member, std::string &out)
{
    switch (member.type) {
    case element_type::STRING:
        out += member.text;
        return true;
    case element_type::BOOL:
        out += member.boolean ? "true" : "false";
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
    const auto read = [text] {
        return AuxParReading::yesNo([text](const char *word) {
            return text.find(word) != std::string_view::npos;
        });
    };
    // Journals write a handful of short words here: the answer for each is remembered
    // rather than searched for nine words again. One table per thread.
    thread_local ShortWords::Memo<int, 16> answers;
    return answers.of(text, read);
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

// The parameter of a (non-null) body member, as AuxParRegistry::assignJsonValue sets it
// from the Qt value; false when only the reference can tell. The value goes straight
// into the record's parameter: own(id, value) makes it, own(id) makes it with its default.
template<typename Own>
bool readParameter(const Own &own, int id, const Value &member, TextCache &texts)
{
    const element_type type = member.type;
    if (AuxParKind::is(id, AuxParKind::Kind::Bool)) {
        int truth = -1;
        switch (type) {
        case element_type::STRING:
            truth = yesNo(member.text);
            break;
        case element_type::BOOL:
            truth = member.boolean ? 1 : 0;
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
        // No word found: the parameter keeps its default value.
        if (truth < 0)
            own(id);
        else
            own(id, QVariant(truth == 1));
        return true;
    }
    if (AuxParKind::is(id, AuxParKind::Kind::Time)) {
        own(id, variantOf(type == element_type::STRING ? EventDecoder::isoDateTime(member.text) : QDateTime()));
        return true;
    }
    switch (type) {
    case element_type::STRING:
        if (repeatedText(id))
            own(id, QVariant(texts.text(member.text)));
        else
            own(id, variantOf(qString(member.text)));
        return true;
    case element_type::BOOL:
        own(id, QVariant(member.boolean));
        return true;
    case element_type::INT64:
        // The common number, without the detour through numberVariant.
        own(id, QVariant(qlonglong(member.int64)));
        return true;
    case element_type::UINT64:
    case element_type::DOUBLE: {
        QVariant number;
        if (!numberVariant(member, &number))
            return false;
        own(id, std::move(number));
        return true;
    }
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

// The top-level members the record reads.
enum TopMember { Msg, Facility, Priority, Host, IsoDate, Date, TopCount };

int topMemberOf(std::string_view key)
{
    switch (key.size()) {
    case 3:
        return keyIs(key, "MSG") ? Msg : -1;
    case 4:
        return keyIs(key, "HOST") ? Host : keyIs(key, "DATE") ? Date : -1;
    case 7:
        return keyIs(key, "ISODATE") ? IsoDate : -1;
    case 8:
        return keyIs(key, "FACILITY") ? Facility : keyIs(key, "PRIORITY") ? Priority : -1;
    default:
        return -1;
    }
}

// What the record is built from, read from the document or by the structural walk.
struct Gathered {
    Value top[TopCount];
    unsigned topSeen = 0;
    bool oneSource = false; // MSG is an object with exactly one member
    std::string_view sourceKey;
    // Only the entries of the slots in slotSeen are ever read: no need to clear them.
    union SlotValue {
        SlotValue()
        {
        }
        Value value;
    };
    SlotValue slots[SlotCount];
    uint64_t slotSeen = 0;

    bool topString(TopMember which, std::string_view *text) const
    {
        if (!(topSeen & (1u << which)) || top[which].type != element_type::STRING)
            return false;
        *text = top[which].text;
        return true;
    }
    bool present(int slot) const
    {
        return (slotSeen & (uint64_t(1) << slot)) != 0;
    }
    // The value of a slot, to be set; null for a slot given twice (the Qt parser keeps
    // the last: left to it).
    Value *claim(int slot)
    {
        const uint64_t bit = uint64_t(1) << slot;
        if (slotSeen & bit)
            return nullptr;
        slotSeen |= bit;
        return &slots[slot].value;
    }
};

// The members from the document.
EventDecoder::Outcome gatherDocument(element root, Scratch &s, Gathered &g)
{
    simdjson::dom::object top;
    // An array, a scalar or {}: the reference sees an empty object, or no document.
    if (root.get_object().get(top) != simdjson::SUCCESS || top.size() == 0)
        return EventDecoder::NotEvent;

    // A repeated top-level member is the Qt parser's last, left to it.
    element message;
    for (const simdjson::dom::key_value_pair field : top) {
        const int which = topMemberOf(field.key);
        if (which < 0)
            continue;
        if (g.topSeen & (1u << which))
            return EventDecoder::Unsure;
        g.topSeen |= 1u << which;
        if (which == Msg)
            message = field.value;
        else
            g.top[which] = valueOf(field.value);
    }

    // MSG holds exactly one member: the source and the body.
    simdjson::dom::object members;
    if (!(g.topSeen & (1u << Msg)) || message.get_object().get(members) != simdjson::SUCCESS)
        return EventDecoder::NotEvent;
    const size_t messageSize = members.size();
    if (messageSize == 0)
        return EventDecoder::NotEvent;
    if (messageSize > 1) {
        // Repeated keys collapse into one member for the Qt parser.
        s.keys.clear();
        for (const simdjson::dom::key_value_pair member : members)
            s.keys.push_back(member.key);
        std::sort(s.keys.begin(), s.keys.end());
        return std::adjacent_find(s.keys.begin(), s.keys.end()) != s.keys.end() ? EventDecoder::Unsure : EventDecoder::NotEvent;
    }
    const simdjson::dom::object::iterator sourceMember = members.begin();
    g.oneSource = true;
    g.sourceKey = sourceMember.key();

    // Sort the body's members into slots and the rest.
    const Keys &keys = Keys::instance();
    simdjson::dom::object body;
    if (sourceMember.value().get_object().get(body) == simdjson::SUCCESS) {
        for (const simdjson::dom::key_value_pair field : body) {
            const int slot = keys.slot(field.key);
            if (slot < 0) {
                s.others.push_back(OtherMember{field.key, valueOf(field.value)});
                continue;
            }
            Value *const value = g.claim(slot);
            if (!value)
                return EventDecoder::Unsure;
            *value = valueOf(field.value);
        }
    }
    return EventDecoder::Decoded;
}

// The members by the structural walk over the first stage's marks of a line without a
// backslash. Declined where the walk cannot vouch for the line or the document has to
// judge it (repeated members, several sources, objects or arrays in the body): the
// document then reads the line from the same marks.
enum class Walked { Read, NotEvent, Declined };

Walked gatherWalk(const uint8_t *text, const uint32_t *marks, uint32_t count, Scratch &s, Gathered &g)
{
    using namespace SimdJsonTape::Walk;
    const Mark end = marks + count;
    if (count < 2 || text[marks[0]] != '{')
        return Walked::Declined;
    if (text[marks[1]] == '}')
        return count == 2 ? Walked::NotEvent : Walked::Declined;
    const Keys &keys = Keys::instance();
    SimdJsonTape::Scalar scalar;
    // The single source and its body; null to decline.
    const auto readMessage = [&](Mark at) -> Mark {
        ++at;
        if (at < end && text[*at] == '}')
            return at + 1;
        std::string_view source;
        if (!memberKey(text, at, end, &source))
            return nullptr;
        at += 2;
        if (text[*at] == '{') {
            ++at;
            if (at < end && text[*at] == '}') {
                ++at;
            } else {
                do {
                    std::string_view key;
                    if (!memberKey(text, at, end, &key))
                        return nullptr;
                    at = value(text, at + 2, end, 3, &scalar);
                    if (!at || scalar.kind == SimdJsonTape::Scalar::Other)
                        return nullptr;
                    const int slot = keys.slot(key);
                    Value *into = nullptr;
                    if (slot < 0) {
                        OtherMember &other = s.others.emplace_back();
                        other.key = loadedApart(key);
                        into = &other.value;
                    } else {
                        into = g.claim(slot);
                        if (!into)
                            return nullptr;
                    }
                    setValue(*into, scalar);
                } while (nextMember(text, at, end));
            }
        } else {
            at = skipValue(text, at, end, 2);
        }
        if (!at || at >= end || text[*at] != '}')
            return nullptr;
        g.oneSource = true;
        g.sourceKey = source;
        return at + 1;
    };
    Mark at = marks + 1;
    do {
        std::string_view key;
        if (!memberKey(text, at, end, &key))
            return Walked::Declined;
        at += 2;
        const int which = topMemberOf(key);
        if (which < 0) {
            at = skipValue(text, at, end, 1);
            continue;
        }
        if (g.topSeen & (1u << which))
            return Walked::Declined;
        g.topSeen |= 1u << which;
        if (which == Msg && text[*at] == '{') {
            at = readMessage(at);
        } else {
            at = value(text, at, end, 1, &scalar);
            setValue(g.top[which], scalar);
        }
    } while (nextMember(text, at, end));
    if (at != end)
        return Walked::Declined;
    return g.oneSource ? Walked::Read : Walked::NotEvent;
}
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
    const char *const backslash = static_cast<const char *>(std::memchr(data, '\\', size));
    if (!s.usable || (backslash && mayHoldSurrogateEscape(backslash, size - size_t(backslash - data))))
        return Unsure;
    // A long line grows the parser's buffers to several times its size; give them back
    // afterwards rather than keep them for the life of the thread.
    struct ShrinkAfterLongLine {
        Scratch &scratch;
        const bool longLine;
        ~ShrinkAfterLongLine()
        {
            if (longLine)
                scratch.usable = scratch.allocate();
        }
    } shrink{s, size > 64 * 1024};
    s.others.clear();
    Gathered g;
    Outcome gathered = Unsure;
    bool walked = false;
    element root;
    if (size <= s.capacity()) {
        if (s.lineCapacity < size + simdjson::SIMDJSON_PADDING) {
            s.lineCapacity = std::max(size + simdjson::SIMDJSON_PADDING, 2 * s.lineCapacity);
            s.line = std::make_unique<uint8_t[]>(s.lineCapacity);
        }
        uint8_t *const line = s.line.get();
        std::memcpy(line, data, size);
        std::memset(line + size, 0, simdjson::SIMDJSON_PADDING);
        simdjson::internal::dom_parser_implementation &stages = *s.parser.implementation;
        if (stages.stage1(line, size, simdjson::stage1_mode::regular) != simdjson::SUCCESS)
            return Unsure;
        // Without a backslash every string is its own raw bytes: the common line is read
        // from the marks alone.
        if (!backslash) {
            switch (gatherWalk(line, stages.structural_indexes.get(), stages.n_structural_indexes, s, g)) {
            case Walked::Read:
                walked = true;
                gathered = Decoded;
                break;
            case Walked::NotEvent:
                return NotEvent;
            case Walked::Declined:
                s.others.clear();
                g = Gathered();
                break;
            }
        }
        if (!walked) {
            if (stages.stage2(s.parser.doc) != simdjson::SUCCESS)
                return Unsure;
            root = s.parser.doc.root();
        }
    } else if (s.parser.parse(data, size, true).get(root) != simdjson::SUCCESS) {
        return Unsure;
    }
    if (!walked) {
        if (SimdJsonTape::hasZeroDouble(s.parser.doc))
            return Unsure;
        gathered = gatherDocument(root, s, g);
    }
    if (gathered != Decoded)
        return gathered;

    const Keys &keys = Keys::instance();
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
    const auto present = [&g](int slot) {
        return g.present(slot);
    };
    const auto topString = [&g](TopMember which, std::string_view *text) {
        return g.topString(which, text);
    };

    std::unique_ptr<Event> record(new Event);
    // The record's own parameters, for readParameter.
    struct Own {
        Event &record;
        void operator()(int id) const
        {
            record.ownParameter(id);
        }
        void operator()(int id, QVariant &&value) const
        {
            record.ownParameter(id, std::move(value));
        }
    } const own{*record};
    for (uint64_t parameters = g.slotSeen & ((uint64_t(1) << AuxParId::Count) - 1); parameters; parameters &= parameters - 1) {
        const int id = __builtin_ctzll(parameters);
        const Value &member = g.slots[id].value;
        if (member.type != element_type::NULL_VALUE && !readParameter(own, id, member, s.texts))
            return Unsure;
    }

    std::string_view text;
    if (topString(Facility, &text))
        record->m_facility = s.texts.text(text);
    if (topString(Priority, &text))
        record->m_priority = Event::priorityFromUtf8(text.data(), int(text.size()));
    // host and undefined keep the default, an empty text, when the line gives none.
    if (topString(Host, &text))
        record->ownParameter(AuxParId::Host, QVariant(s.texts.text(text)));
    record->ownParameter(AuxParId::Source, QVariant(s.texts.text(g.sourceKey)));

    QString *const names[] = {&record->m_messageId, &record->m_nameEn, &record->m_nameRu};
    for (int slot = MessageIdSlot; slot <= NameRuSlot; ++slot) {
        if (present(slot) && g.slots[slot].value.type == element_type::STRING)
            *names[slot - MessageIdSlot] = s.texts.text(g.slots[slot].value.text);
    }

    // Unknown members, as "key: text" joined by "; ".
    s.text.clear();
    for (const OtherMember &other : s.others) {
        if (other.value.type == element_type::NULL_VALUE || keys.isGroupKey(other.key))
            continue;
        if (!s.text.empty())
            s.text += "; ";
        s.text += other.key;
        s.text += ": ";
        if (!appendMemberText(other.value, s.text))
            return Unsure;
    }
    if (!s.text.empty())
        record->ownParameter(AuxParId::Undefined, variantOf(qString(s.text)));

    // Groups: the first of a group's keys that the body holds, whatever its value.
    const std::vector<const ParameterGroup *> &definitions = AuxParRegistry::instance().groups();
    record->m_groups.reserve(definitions.size());
    for (size_t d = 0; d < definitions.size(); ++d) {
        const ParameterGroup &definition = *definitions[d];
        auto group = std::make_unique<ParameterGroup>();
        group->title = definition.title;
        group->keys = definition.keys;
        const std::vector<std::string> &groupKeys = keys.groups()[d];
        for (size_t k = 0; k < groupKeys.size(); ++k) {
            const std::string_view key = groupKeys[k];
            Value found;
            bool isFound = false;
            const int slot = keys.slot(key);
            if (slot >= 0) {
                isFound = present(slot);
                found = isFound ? g.slots[slot].value : found;
            } else {
                const auto at = std::lower_bound(s.others.begin(), s.others.end(), key, [](const OtherMember &a, std::string_view b) {
                    return a.key < b;
                });
                isFound = at != s.others.end() && at->key == key;
                found = isFound ? at->value : found;
            }
            if (isFound) {
                group->keys = QStringList{definition.keys.at(int(k))};
                if (found.type == element_type::STRING) {
                    group->value = s.texts.text(found.text);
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
