#include "EventWriters.h"

#include "AuxPar.h"
#include "AuxParRegistry.h"
#include "AuxParTable.h"
#include "Dictionary.h"
#include "Event.h"
#include "EventGenerator.h"
#include "EventStream.h"
#include "Language.h"
#include "LineBatch.h"
#include "LineCopy.h"
#include "PriorityTable.h"
#include "SafeFileWriter.h"
#include "kelveventviewer_debug.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <vdq.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
enum class Escape { Json, Csv };

// The end of the run of characters from p that are written as they are (printable ASCII
// but the quote, and the backslash in JSON), eight at a time; the last few, and the
// character that ends the run, are left to the caller.
const ushort *plainRunEnd(const ushort *p, const ushort *end, Escape escape)
{
#ifdef __SSE2__
    const __m128i offset = _mm_set1_epi16(0x20);
    const __m128i span = _mm_set1_epi16(0x5f); // 0x20..0x7f
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16(escape == Escape::Json ? '\\' : '"');
    while (end - p >= 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Unsigned c - 0x20 <= 0x5f: the saturating difference from 0x5f is zero.
        const __m128i outside = _mm_subs_epu16(_mm_sub_epi16(chars, offset), span);
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(chars, quote), _mm_cmpeq_epi16(chars, backslash));
        const __m128i plainChars = _mm_andnot_si128(special, _mm_cmpeq_epi16(outside, _mm_setzero_si128()));
        const int mask = _mm_movemask_epi8(plainChars);
        if (mask != 0xffff)
            return p + __builtin_ctz(~mask & 0xffff) / 2;
        p += 8;
    }
#else
    Q_UNUSED(end)
    Q_UNUSED(escape)
#endif
    return p;
}

// Narrows the ASCII characters [from, to) into bytes at out.
void narrow(const ushort *from, const ushort *to, char *out)
{
#ifdef __SSE2__
    while (to - from >= 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(chars, chars));
        from += 8;
        out += 8;
    }
#endif
    while (from < to)
        *out++ = char(*from++);
}

// Appends to a std::string through a cursor. std::string's own appends cost a call, a
// length count and a capacity check each, and one event is some fifty small pieces: here
// room is made ahead, a few hundred bytes at a time, and the pieces are copied straight
// in. The string has its true length again when the TextOut ends; meanwhile only the
// TextOut writes to it.
class TextOut
{
public:
    explicit TextOut(std::string &text)
        : m_text(text)
        , m_size(text.size())
    {
    }
    ~TextOut()
    {
        m_text.resize(m_size);
    }
    TextOut(const TextOut &) = delete;
    TextOut &operator=(const TextOut &) = delete;

    // Room for n more bytes at the cursor; commit says how many were written.
    Q_ALWAYS_INLINE char *need(size_t n)
    {
        if (Q_UNLIKELY(m_text.size() - m_size < n))
            grow(n);
        return &m_text[m_size];
    }
    void commit(size_t n)
    {
        m_size += n;
    }
    // Bytes already written, for filling in a length once what it measures is written.
    char *at(size_t offset)
    {
        return &m_text[offset];
    }
    size_t size() const
    {
        return m_size;
    }
    // Takes back what was written after size.
    void resize(size_t size)
    {
        m_size = std::min(size, m_size);
    }
    void pop_back()
    {
        --m_size;
    }
    Q_ALWAYS_INLINE void append(const char *data, size_t n)
    {
        char *const to = need(n);
        // Most pieces are a few bytes long: copied by two overlapping moves of a fixed
        // size, without a call.
        if (n >= 8 && n <= 16) {
            std::memcpy(to, data, 8);
            std::memcpy(to + n - 8, data + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(to, data, 4);
            std::memcpy(to + n - 4, data + n - 4, 4);
        } else if (n < 4) {
            for (size_t i = 0; i < n; ++i)
                to[i] = data[i];
        } else {
            std::memcpy(to, data, n);
        }
        m_size += n;
    }
    Q_ALWAYS_INLINE TextOut &operator+=(char c)
    {
        *need(1) = c;
        ++m_size;
        return *this;
    }
    template<size_t N>
    Q_ALWAYS_INLINE TextOut &operator+=(const char (&literal)[N])
    {
        append(literal, N - 1);
        return *this;
    }
    Q_ALWAYS_INLINE TextOut &operator+=(const std::string &text)
    {
        if (!text.empty())
            append(text.data(), text.size());
        return *this;
    }

private:
    Q_NEVER_INLINE void grow(size_t n)
    {
        m_text.resize(m_size + n + Slack);
    }

    static constexpr size_t Slack = 512;
    std::string &m_text;
    size_t m_size = 0; // the bytes written; the string's own length runs ahead
};

// Appends text as UTF-8, escaped for a JSON string or a CSV field (quotes not included).
// One pass without a temporary QByteArray: the writers spend most of their time here.
// A lone surrogate becomes U+FFFD, so the output is always valid UTF-8.
void appendText(TextOut &out, const QString &text, Escape escape)
{
    static const char hex[] = "0123456789abcdef";
    const ushort *p = text.utf16();
    const ushort *const end = p + text.size();
    if (p == end)
        return;
    // Six bytes per character at most (a control character's \u escape).
    char *const first = out.need(size_t(end - p) * 6);
    char *q = first;
    const auto plain = [escape](ushort c) {
        return c >= 0x20 && c < 0x80 && c != '"' && !(c == '\\' && escape == Escape::Json);
    };
    const auto put = [&q](char a, char b) {
        q[0] = a;
        q[1] = b;
        q += 2;
    };
    while (p < end) {
        // Most text is plain ASCII: found and narrowed a run at a time, eight characters
        // to a step.
        const ushort *run = p;
        p = plainRunEnd(p, end, escape);
        while (p < end && plain(*p))
            ++p;
        if (p > run) {
            narrow(run, p, q);
            q += p - run;
            if (p == end)
                break;
        }
        uint c = *p++;
        if (c < 0x80) {
            if (escape == Escape::Csv) {
                *q++ = char(c);
                if (c == '"')
                    *q++ = '"';
                continue;
            }
            switch (c) {
            case '"':
                put('\\', '"');
                break;
            case '\\':
                put('\\', '\\');
                break;
            case '\b':
                put('\\', 'b');
                break;
            case '\f':
                put('\\', 'f');
                break;
            case '\n':
                put('\\', 'n');
                break;
            case '\r':
                put('\\', 'r');
                break;
            case '\t':
                put('\\', 't');
                break;
            default:
                put('\\', 'u');
                put('0', '0');
                put(hex[c >> 4], hex[c & 0xf]);
            }
            continue;
        }
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            c = QChar::surrogateToUcs4(ushort(c), *p++);
        } else if (QChar::isSurrogate(c)) {
            c = 0xfffd;
        }
        if (c < 0x800) {
            *q++ = char(0xc0 | (c >> 6));
        } else if (c < 0x10000) {
            *q++ = char(0xe0 | (c >> 12));
            *q++ = char(0x80 | ((c >> 6) & 0x3f));
        } else {
            *q++ = char(0xf0 | (c >> 18));
            *q++ = char(0x80 | ((c >> 12) & 0x3f));
            *q++ = char(0x80 | ((c >> 6) & 0x3f));
        }
        *q++ = char(0x80 | (c & 0x3f));
    }
    out.commit(size_t(q - first));
}

void appendText(std::string &out, const QString &text, Escape escape)
{
    TextOut to(out);
    appendText(to, text, escape);
}

// How a parameter's value becomes text, by the kind column of the parameter table. Some
// kinds cost far more through their QString text than the rest of an event's line:
// numbers and times are written directly, and the texts that come from translations or
// the dictionary (labels, signals) are made once per distinct value and thread.
enum class TextKind : unsigned char { Plain, String, Bool, Integer, LongLong, Label, Time, Signal };

constexpr TextKind kindOfString = TextKind::String;
constexpr TextKind kindOfBool = TextKind::Bool;
constexpr TextKind kindOfSource = TextKind::Plain;
constexpr TextKind kindOfInteger = TextKind::Integer;
constexpr TextKind kindOfLongLong = TextKind::LongLong;
constexpr TextKind kindOfMac = TextKind::Label;
constexpr TextKind kindOfTime = TextKind::Time;
constexpr TextKind kindOfSignal = TextKind::Signal;
#define KELV_EXPORT_TEXT_KIND(Id, Name, Key, Title, Kind, ...) kindOf##Kind,
constexpr TextKind textKinds[AuxParId::Count] = {KELV_AUXPAR_TABLE(KELV_EXPORT_TEXT_KIND)};
#undef KELV_EXPORT_TEXT_KIND

// Sets of ids are 64-bit masks.
static_assert(AuxParId::Count <= 64, "one bit per parameter id");

TextKind textKind(int id)
{
    return id >= 0 && id < AuxParId::Count ? textKinds[id] : TextKind::Plain;
}

// The texts an export writes again and again, escaped once per thread: member keys,
// priority words and names, source names, and the texts of labels and signals by value.
// Each formatting thread has its own, so no lock is taken per event. Translations are
// taken at a thread's first export: the program installs its translators before.
class TextCache
{
public:
    static TextCache &local()
    {
        thread_local TextCache cache;
        return cache;
    }

    // "key":" of a parameter's JSON member.
    const std::string &memberStart(const AuxPar &parameter, int id)
    {
        if (id < 0 || id >= AuxParId::Count) {
            m_scratch.clear();
            appendMemberStart(m_scratch, parameter.key());
            return m_scratch;
        }
        std::string &start = m_memberStarts[size_t(id)];
        if (start.empty())
            appendMemberStart(start, parameter.key());
        return start;
    }
    // Whether the parameter still holds its kind's default and that default is no value:
    // most of an event's parameters are absent from its line, and this answers for them
    // without the conversions of isValid. Compares type and contents, so it is exact.
    bool holdsUnsetDefault(const AuxPar &parameter, int id)
    {
        if (id < 0 || id >= AuxParId::Count)
            return false;
        if (!m_defaultsMade)
            makeDefaults();
        const Default &unset = m_defaults[size_t(id)];
        // Read in place: this runs for every parameter of every event.
        const QVariant::Private &stored = parameter.value.data_ptr();
        if (unset.type == QMetaType::UnknownType || int(stored.type) != unset.type)
            return false;
        switch (unset.type) {
        case QMetaType::Int:
            return stored.data.i == unset.number;
        case QMetaType::LongLong:
            return stored.data.ll == unset.number;
        case QMetaType::QString:
            return static_cast<const QString *>(parameter.value.constData())->isEmpty();
        default:
            return false;
        }
    }
    // The journal's own priority word (JSON) or the dictionary's name (CSV), escaped.
    const std::string &priority(Event::Priority priority, Escape escape)
    {
        if (!m_prioritiesMade) {
            const Dictionary &dictionary = Dictionary::instance();
            for (int value = 0; value < PriorityCount; ++value) {
                const PriorityTable::Row *row = PriorityTable::row(value);
                appendText(m_priorityWords[size_t(value)], row ? QString::fromLatin1(row->journalWord) : QString(), Escape::Json);
                appendText(m_priorityNames[size_t(value)], dictionary.priorityName(Event::Priority(value)), Escape::Csv);
            }
            m_prioritiesMade = true;
        }
        const int value = int(priority);
        if (value < 0 || value >= PriorityCount)
            return m_none;
        return escape == Escape::Json ? m_priorityWords[size_t(value)] : m_priorityNames[size_t(value)];
    }
    // The display text of a source parameter (CSV).
    const std::string &sourceText(const AuxPar *source)
    {
        if (!source)
            return m_none;
        return cached(m_sources, source->value.toString(), [source] { return source->text(); }, Escape::Csv);
    }
    // A label of five plain decimal fields, as its translated text would read: made of
    // the names of its level, integrity level and categories, each looked up once per
    // value. False (nothing appended) for a label in any other form, whose own text is
    // to be taken instead.
    bool appendLabel(TextOut &out, const QVariant &value, Escape escape)
    {
        if (value.userType() != QMetaType::QString)
            return false;
        const QString &text = *static_cast<const QString *>(value.constData());
        long long fields[LabelFields];
        int field = 0;
        int digits = 0;
        fields[0] = 0;
        for (const QChar c : text) {
            const ushort u = c.unicode();
            if (u >= '0' && u <= '9' && digits < 9) {
                fields[field] = fields[field] * 10 + (u - '0');
                ++digits;
            } else if (u == ':' && digits > 0 && field + 1 < LabelFields) {
                fields[++field] = 0;
                digits = 0;
            } else {
                return false;
            }
        }
        if (field + 1 != LabelFields || digits == 0)
            return false;
        if (!m_labelMade)
            makeLabelPieces();
        if (m_labelPieces[0].empty())
            return false;
        for (const LabelPiece &piece : m_labelPieces[size_t(escape)]) {
            out += piece.text;
            if (piece.name >= 0)
                out += labelName(piece.name, fields[piece.name], escape);
        }
        return true;
    }
    const std::string &signalText(const AuxPar &parameter, Escape escape)
    {
        return cached(m_signals[size_t(escape)], parameter.value.toString(), [&parameter] { return parameter.text(); }, escape);
    }
    // The ids whose shared default may write a JSON member: all until the first event
    // that shows the default has found out.
    quint64 writingDefaults() const
    {
        return m_writingDefaults;
    }
    void defaultWritesNothing(int id)
    {
        m_writingDefaults &= ~(quint64(1) << id);
    }
    // Appends a text escaped. A text the decoder shares between records (one QString for
    // every record that repeats a host, source, name or user) is escaped once: found by
    // the address of its characters, which stay put while the entry holds its own
    // reference to them (they can be neither changed nor freed and used again for another
    // text). A text of one record alone is not worth an entry.
    void appendShared(TextOut &out, const QString &text, Escape escape)
    {
        const QString::DataPtr data = const_cast<QString &>(text).data_ptr();
        if (!data->ref.isShared() || text.size() > MaxSharedText) {
            appendText(out, text, escape);
            return;
        }
        const auto address = reinterpret_cast<quintptr>(text.constData());
        SharedText &entry = m_sharedTexts[size_t(escape)][(address >> 4 ^ address >> 14) % SharedTexts];
        if (entry.text.constData() != text.constData() || entry.text.size() != text.size()) {
            entry.text = text;
            entry.escaped.clear();
            appendText(entry.escaped, text, escape);
        }
        out += entry.escaped;
    }
    // What a parameter of a yes/no kind holding a true or false value writes: the words
    // differ from kind to kind and are translated, so each is made once per id and thread.
    // Null when such a value counts as no value.
    const std::string *boolText(const AuxPar &parameter, int id, bool truth, Escape escape)
    {
        BoolText &made = m_boolTexts[size_t(id)][truth ? 1 : 0];
        if (!made.made) {
            made.made = true;
            made.valid = parameter.isValid();
            if (made.valid) {
                const QString text = parameter.text();
                appendText(made.texts[0], text, Escape::Json);
                appendText(made.texts[1], text, Escape::Csv);
            }
        }
        return made.valid ? &made.texts[size_t(escape)] : nullptr;
    }
    // A parameter the event holds no object of its own for is the shared default of its
    // class, so what it writes is the same for every event: its whole JSON member with the
    // comma after it (empty when it holds no value), or its CSV field without the quotes.
    // The first event that shows the default makes it, by the same code as for any value.
    template<typename Make>
    const std::string &defaultText(const AuxPar &parameter, int id, Escape escape, const Make &make)
    {
        DefaultText &made = m_defaultTexts[size_t(id)];
        if (!made.made[size_t(escape)]) {
            made.made[size_t(escape)] = true;
            make(made.texts[size_t(escape)], parameter);
        }
        return made.texts[size_t(escape)];
    }

private:
    static constexpr int PriorityCount = Event::Debug + 1;
    // Distinct values kept at most; a log of endless distinct labels starts over.
    static constexpr int MaxValues = 65536;

    // A prototype's default value that holds no value, by the type it is stored as;
    // UnknownType when the default is valid or of another type.
    struct Default {
        int type = QMetaType::UnknownType;
        qlonglong number = 0;
    };

    void makeDefaults()
    {
        m_defaultsMade = true;
        const AuxParRegistry &registry = AuxParRegistry::instance();
        for (int id = 0; id < AuxParId::Count; ++id) {
            const AuxPar *prototype = registry.prototype(id);
            if (!prototype || prototype->isValid())
                continue;
            Default &unset = m_defaults[size_t(id)];
            const QVariant &value = prototype->value;
            switch (value.userType()) {
            case QMetaType::Int:
                unset.number = *static_cast<const int *>(value.constData());
                break;
            case QMetaType::LongLong:
                unset.number = *static_cast<const qlonglong *>(value.constData());
                break;
            case QMetaType::QString:
                if (!value.toString().isEmpty())
                    continue;
                break;
            default:
                continue;
            }
            unset.type = value.userType();
        }
    }

    static constexpr int LabelFields = 5;
    // The label text's template around its three names: the text before name (0 level,
    // 1 integrity level, 2 categories; -1 after the last).
    struct LabelPiece {
        std::string text;
        int name = -1;
    };

    // The template is cut where QString::arg puts each name, so that what is written is
    // what arg makes; a translation that does not hold each name once is left to arg.
    void makeLabelPieces()
    {
        m_labelMade = true;
        const QChar marks[3] = {QChar(1), QChar(2), QChar(3)};
        const QString templ = QCoreApplication::translate("QObject", "MAC level: %1, MIC level: %2, MAC categories: %3");
        const QString marked = templ.arg(QString(marks[0]), QString(marks[1]), QString(marks[2]));
        for (const QChar mark : marks) {
            if (templ.contains(mark) || marked.count(mark) != 1)
                return;
        }
        for (int escape = 0; escape < 2; ++escape) {
            QString literal;
            for (const QChar c : marked) {
                if (c.unicode() >= 1 && c.unicode() <= 3) {
                    LabelPiece piece;
                    appendText(piece.text, literal, Escape(escape));
                    piece.name = c.unicode() - 1;
                    m_labelPieces[size_t(escape)].push_back(std::move(piece));
                    literal.clear();
                } else {
                    literal += c;
                }
            }
            LabelPiece last;
            appendText(last.text, literal, Escape(escape));
            m_labelPieces[size_t(escape)].push_back(std::move(last));
        }
    }

    const std::string &labelName(int name, long long number, Escape escape)
    {
        std::unordered_map<long long, std::string> &names = m_labelNames[name][size_t(escape)];
        const auto found = names.find(number);
        if (found != names.end())
            return found->second;
        if (names.size() >= size_t(MaxValues))
            names.clear();
        char *raw = name == 0 ? vdq_lev_get_text(int(number), nullptr)
                  : name == 1 ? vdq_ilev_get_text(int(number), nullptr)
                              : vdq_cat_get_text(number, nullptr);
        std::string text;
        if (raw) {
            appendText(text, QString::fromLocal8Bit(raw), escape);
            std::free(raw);
        }
        return names.emplace(number, std::move(text)).first->second;
    }

    static void appendMemberStart(std::string &out, const QString &key)
    {
        out += '"';
        appendText(out, key, Escape::Json);
        out += "\":\"";
    }

    template<typename MakeText>
    const std::string &cached(QHash<QString, std::string> &texts, const QString &value, const MakeText &makeText, Escape escape)
    {
        auto found = texts.constFind(value);
        if (found != texts.constEnd())
            return *found;
        if (texts.size() >= MaxValues)
            texts.clear();
        std::string text;
        appendText(text, makeText(), escape);
        return *texts.insert(value, std::move(text));
    }

    std::array<std::string, AuxParId::Count> m_memberStarts;
    std::array<Default, AuxParId::Count> m_defaults;
    bool m_defaultsMade = false;
    std::array<std::string, PriorityCount> m_priorityWords;
    std::array<std::string, PriorityCount> m_priorityNames;
    bool m_prioritiesMade = false;
    QHash<QString, std::string> m_sources;
    bool m_labelMade = false;
    std::vector<LabelPiece> m_labelPieces[2]; // by escape; empty when arg is to make the text
    std::unordered_map<long long, std::string> m_labelNames[3][2]; // by name and escape
    QHash<QString, std::string> m_signals[2];
    static constexpr size_t SharedTexts = 2048;
    static constexpr int MaxSharedText = 256;
    struct SharedText {
        QString text; // keeps the characters whose address finds the entry
        std::string escaped;
    };
    std::vector<SharedText> m_sharedTexts[2] = {std::vector<SharedText>(SharedTexts), std::vector<SharedText>(SharedTexts)};
    struct BoolText {
        bool made = false;
        bool valid = false;
        std::string texts[2]; // by escape
    };
    std::array<std::array<BoolText, 2>, AuxParId::Count> m_boolTexts; // by id and value
    struct DefaultText {
        bool made[2] = {false, false};
        std::string texts[2]; // by escape
    };
    std::array<DefaultText, AuxParId::Count> m_defaultTexts;
    quint64 m_writingDefaults = AuxParId::Count >= 64 ? ~quint64(0) : (quint64(1) << AuxParId::Count) - 1;
    std::string m_scratch;
    const std::string m_none;
};

void appendNumber(TextOut &out, qlonglong number)
{
    // Two digits to a division.
    static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";
    char digits[24];
    int at = sizeof digits;
    const bool negative = number < 0;
    qulonglong rest = negative ? 0 - qulonglong(number) : qulonglong(number);
    while (rest >= 100) {
        const size_t pair = size_t(rest % 100) * 2;
        rest /= 100;
        digits[--at] = pairs[pair + 1];
        digits[--at] = pairs[pair];
    }
    if (rest >= 10) {
        digits[--at] = pairs[rest * 2 + 1];
        digits[--at] = pairs[rest * 2];
    } else {
        digits[--at] = char('0' + rest);
    }
    if (negative)
        digits[--at] = '-';
    out.append(digits + at, size_t(int(sizeof digits) - at));
}

// What EventWriters::appendIsoDate writes, into a std::string or a TextOut.
template<typename Out>
void writeIsoDate(Out &out, const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return;
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    // Qt writes no date outside these years.
    if (year < 0 || year > 9999)
        return;
    char buffer[32];
    int length = 0;
    const auto digits = [&](int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            buffer[length + i] = char('0' + value % 10);
        length += count;
    };
    digits(year, 4);
    buffer[length++] = '-';
    digits(month, 2);
    buffer[length++] = '-';
    digits(day, 2);
    buffer[length++] = 'T';
    digits(time.hour(), 2);
    buffer[length++] = ':';
    digits(time.minute(), 2);
    buffer[length++] = ':';
    digits(time.second(), 2);
    switch (dateTime.timeSpec()) {
    case Qt::UTC:
        buffer[length++] = 'Z';
        break;
    case Qt::OffsetFromUTC:
    case Qt::TimeZone: {
        const int offset = dateTime.offsetFromUtc();
        const int minutes = std::abs(offset) / 60;
        buffer[length++] = offset < 0 ? '-' : '+';
        // Qt writes the hours with at least two digits.
        const int hours = minutes / 60;
        digits(hours, hours > 99 ? 3 : 2);
        buffer[length++] = ':';
        digits(minutes % 60, 2);
        break;
    }
    case Qt::LocalTime:
        break;
    }
    out.append(buffer, size_t(length));
}

// The number of an integer kind (Number: int or qlonglong) as its text shows it; false when
// it holds none. A stored number is converted as the kind's own conversion would: an int
// kind keeps the low 32 bits of a 64-bit number, and -1 is no value.
template<typename Number>
bool appendStoredNumber(TextOut &out, const AuxPar &parameter, const QVariant::Private &stored)
{
    Number number = 0;
    if (stored.type == QMetaType::LongLong)
        number = Number(stored.data.ll);
    else if (stored.type == QMetaType::Int)
        number = stored.data.i;
    else if (parameter.isValid())
        number = parameter.value.value<Number>();
    else
        return false;
    if (number == -1 && (stored.type == QMetaType::LongLong || stored.type == QMetaType::Int))
        return false;
    appendNumber(out, number);
    return true;
}

// Appends a parameter's display text, escaped, when the parameter holds a value; false
// (and nothing appended) when it holds none. Callers pass over the unset defaults first;
// id is the parameter's, asked once per parameter by the caller.
bool appendValueText(TextOut &out, const AuxPar &parameter, int id, Escape escape, TextCache &cache)
{
    // Numbers as the records store them are read in place, as isValid and the texts would
    // convert them: an int kind cuts a 64-bit number to its low 32 bits, and -1 is no value.
    const QVariant::Private &stored = parameter.value.data_ptr();
    switch (textKind(id)) {
    case TextKind::Integer:
        return appendStoredNumber<int>(out, parameter, stored);
    case TextKind::LongLong:
        return appendStoredNumber<qlonglong>(out, parameter, stored);
    case TextKind::Bool:
        if (stored.type == QMetaType::Bool) {
            const std::string *text = cache.boolText(parameter, id, stored.data.b, escape);
            if (!text)
                return false;
            out += *text;
            return true;
        }
        break;
    case TextKind::Time:
        if (!parameter.isValid())
            return false;
        writeIsoDate(out, parameter.value.toDateTime());
        return true;
    case TextKind::Label: {
        if (cache.appendLabel(out, parameter.value, escape))
            return true;
        // Its text is empty exactly when it is not valid: not parsed twice.
        const QString text = parameter.text();
        appendText(out, text, escape);
        return !text.isEmpty();
    }
    case TextKind::String:
        // The value itself is the text; looked at in place instead of copied twice.
        if (parameter.value.userType() == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(parameter.value.constData());
            if (text.isEmpty())
                return false;
            cache.appendShared(out, text, escape);
            return true;
        }
        break;
    case TextKind::Signal:
        if (!parameter.isValid())
            return false;
        out += cache.signalText(parameter, escape);
        return true;
    case TextKind::Plain:
        break;
    }
    if (!parameter.isValid())
        return false;
    appendText(out, parameter.text(), escape);
    return true;
}

// The fixed head of a packed CSV row: its size, its parameter and group columns and the
// length of its fixed fields.
constexpr size_t PackedHead = 4 + 8 + 8 + 4;
// Parameter groups with a column of their own at most: one bit each.
constexpr size_t MaxCsvGroups = 64;

void appendJsonString(TextOut &out, const QString &text)
{
    out += '"';
    TextCache::local().appendShared(out, text, Escape::Json);
    out += '"';
}

void appendJsonMember(TextOut &out, const QString &key, const QString &value)
{
    appendJsonString(out, key);
    out += ':';
    appendJsonString(out, value);
}

void appendCsvField(TextOut &out, const QString &text, bool first = false)
{
    if (!first)
        out += ',';
    out += '"';
    TextCache::local().appendShared(out, text, Escape::Csv);
    out += '"';
}

QString unreadableLog()
{
    return QCoreApplication::translate("EventWriters", "The log can no longer be read.");
}

// Opens the target; false, with the reason in result, when it cannot be written.
bool opened(SafeFileWriter &file, ExportResult &result)
{
    if (file.open())
        return true;
    result.error = file.error();
    return false;
}

ExportResult finish(SafeFileWriter &file, ExportResult &result, const QString &fileName, bool ok, bool cancelled)
{
    result.ok = false;
    if (!ok || cancelled) {
        if (!cancelled && result.error.isEmpty())
            result.error = file.error();
        if (cancelled)
            result.error.clear();
        file.discard();
        return result;
    }
    if (!file.commit()) {
        result.error = file.error();
        return result;
    }
    result.ok = true;
    result.path = QFileInfo(fileName).absoluteFilePath();
    return result;
}

// Lines copied per read of a .log export at least (about 4 MB of a typical journal).
constexpr int CopyLines = 8192;
// Lines decoded per batch of a text export at least: each batch costs the threads a
// meeting, which a busy machine makes slow to arrange (about 2 MB of a typical journal).
constexpr int StreamLines = 4096;
// The share of a packing format's progress that reading and packing the events take; the
// rest is writing them out.
constexpr int PackingPercent = 90;

// Export text of one batch chunk, formatted on the chunk's thread.
struct TextChunk {
    std::string text; // the chunk's events (packed, for a packing format), a separator between two
    ExportColumns columns; // of a packing format: the columns its events have values for
    qint64 events = 0;

    // Keeps the text's memory for the next batch.
    void clear()
    {
        text.clear();
        columns = ExportColumns();
        events = 0;
    }
};

// The packed events of a format whose header depends on all of them, kept until the last
// is known: in memory while they are few, then in a temporary file that has no name (so
// nothing is left behind, whatever ends the export). One thread.
class PackedSpool
{
public:
    PackedSpool() = default;
    ~PackedSpool()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PackedSpool(const PackedSpool &) = delete;
    PackedSpool &operator=(const PackedSpool &) = delete;

    bool write(const std::string &bytes)
    {
        m_size += qint64(bytes.size());
        if (m_fd < 0 && m_memory.size() + bytes.size() <= MemoryBytes) {
            m_memory += bytes;
            return true;
        }
        if (m_fd < 0 && (!openFile() || !writeFile(m_memory.data(), m_memory.size())))
            return false;
        m_memory.clear();
        m_memory.shrink_to_fit();
        return writeFile(bytes.data(), bytes.size());
    }
    // Hands everything written to use in order, a block at a time; use answers how many
    // bytes of the block it took, and the next block begins with the rest. False when
    // the file cannot be read or use fails (answers -1).
    template<typename Use>
    bool replay(const Use &use)
    {
        if (m_fd < 0)
            return use(m_memory.data(), m_memory.size()) == qint64(m_memory.size());
        // Mapped rather than read: the bytes are not copied once more on their way back.
        void *const mapped = m_size > 0 ? ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, m_fd, 0) : nullptr;
        if (mapped == MAP_FAILED)
            return fail(errno);
        ::madvise(mapped, size_t(m_size), MADV_SEQUENTIAL);
        const char *const data = static_cast<const char *>(mapped);
        const size_t size = size_t(m_size);
        size_t done = 0;
        size_t released = 0;
        const size_t pageSize = size_t(::sysconf(_SC_PAGESIZE));
        size_t block = BlockBytes;
        bool ok = true;
        while (ok && done < size) {
            const size_t offered = std::min(block, size - done);
            const qint64 used = use(data + done, offered);
            if (used < 0) {
                ok = false;
            } else if (used == 0) {
                // One packed event longer than a block: the block grows to hold it.
                if (offered == size - done)
                    ok = false;
                block *= 2;
            } else {
                done += size_t(used);
                block = BlockBytes;
            }
            // What was used goes from the process again, so that it never holds the file.
            const size_t usedPages = done / pageSize * pageSize;
            if (usedPages - released >= BlockBytes) {
                ::madvise(static_cast<char *>(mapped) + released, usedPages - released, MADV_DONTNEED);
                released = usedPages;
            }
        }
        ::munmap(mapped, size_t(m_size));
        return ok;
    }
    QString error() const
    {
        return m_error;
    }
    // The bytes written.
    qint64 size() const
    {
        return m_size;
    }

private:
    bool openFile()
    {
        // Qt gives no temporary folder at all for a TMPDIR that does not exist.
        m_folder = QDir::tempPath();
        if (m_folder.isEmpty()) {
            m_folder = qEnvironmentVariable("TMPDIR");
            return fail(ENOENT);
        }
        QByteArray name = QFile::encodeName(m_folder + QLatin1String("/kelv-event-viewer-export-XXXXXX"));
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return fail(errno);
        ::unlink(name.constData());
        return true;
    }
    // The reason names the temporary folder: it may be on another disk than the target.
    bool fail(int error)
    {
        m_error =
            QCoreApplication::translate("EventWriters", "The temporary folder %1 cannot hold the exported rows: %2").arg(m_folder, qt_error_string(error));
        qCWarning(KELV_VIEWER_LOG) << m_error;
        return false;
    }
    bool writeFile(const char *data, size_t size)
    {
        const int error = SafeFileWriter::writeWhole(m_fd, data, size);
        return error == 0 || fail(error);
    }

    static constexpr size_t MemoryBytes = 16 * 1024 * 1024;
    static constexpr size_t BlockBytes = 4 * 1024 * 1024;
    std::string m_memory;
    int m_fd = -1; // the temporary file, once the events outgrew the memory
    QString m_folder; // the temporary file's
    qint64 m_size = 0;
    QString m_error;
};

// The header of a packing format with the union of columns, then its packed events as
// rows under them; the last percent of progress goes here.
bool writeUnpacked(const ExportFormatRow &format,
                   SafeFileWriter &file,
                   PackedSpool &spool,
                   const ExportColumns &columns,
                   qint64 events,
                   ExportResult &result,
                   const std::function<void(int percent)> &progress = {})
{
    std::string out;
    format.begin(out, columns);
    if (!file.write(out))
        return false;
    qint64 done = 0;
    int lastPercent = -1;
    const bool ok = spool.replay([&](const char *data, size_t size) -> qint64 {
        out.clear();
        const size_t used = format.unpack(out, data, size, columns);
        if (!file.write(out))
            return -1;
        done += qint64(used);
        if (progress && spool.size() > 0) {
            const int percent = PackingPercent + int(std::min(done, spool.size()) * (100 - PackingPercent) / spool.size());
            if (percent > lastPercent) {
                lastPercent = percent;
                progress(percent);
            }
        }
        return qint64(used);
    });
    if (!ok && !file.failed())
        result.error = spool.error();
    if (!ok)
        return false;
    out.clear();
    format.end(out, events);
    return file.write(out);
}

// A text format's events in order: what begins the file, then each event, a separator
// between two, and what ends it. A packing format's are packed first.
ExportResult writeText(const ExportFormatRow &format, const QString &fileName, const std::vector<Event *> &events)
{
    ExportResult result;
    SafeFileWriter file(fileName);
    if (!opened(file, result))
        return result;
    std::string out;
    if (format.pack) {
        ExportColumns columns;
        for (const Event *event : events) {
            if (!event)
                continue;
            columns |= format.pack(out, *event);
            ++result.events;
        }
        PackedSpool spool;
        const bool ok = spool.write(out) && writeUnpacked(format, file, spool, columns, result.events, result);
        return finish(file, result, fileName, ok, false);
    }
    format.begin(out, ExportColumns());
    for (const Event *event : events) {
        if (!event)
            continue;
        if (result.events > 0)
            format.separator(out);
        format.event(out, *event);
        ++result.events;
    }
    format.end(out, result.events);
    return finish(file, result, fileName, file.write(out), false);
}

ExportResult streamText(const ExportFormatRow &format, const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control)
{
    ExportResult result;
    SafeFileWriter file(fileName);
    if (!opened(file, result))
        return result;
    std::string out;
    bool ok = true;
    // A packing format writes nothing to the file until every event is packed.
    PackedSpool spool;
    ExportColumns columns;
    JobControl reading = control;
    if (format.pack && control.progress) {
        reading.progress = [&control](int percent) {
            control.progress(percent * PackingPercent / 100);
        };
    }
    const EventStream::End streamEnd = EventStream::run<TextChunk>(
        generator,
        std::max(batchSize, StreamLines),
        reading,
        [&format](std::unique_ptr<Event> &event, TextChunk &chunk) {
            if (format.pack) {
                chunk.columns |= format.pack(chunk.text, *event);
                ++chunk.events;
                return;
            }
            if (chunk.events++ > 0)
                format.separator(chunk.text);
            format.event(chunk.text, *event);
        },
        [&](TextChunk &chunk) {
            if (chunk.events == 0)
                return true;
            if (format.pack) {
                columns |= chunk.columns;
                ok = spool.write(chunk.text);
                if (!ok)
                    result.error = spool.error();
            } else {
                out.clear();
                if (result.events == 0)
                    format.begin(out, ExportColumns());
                else
                    format.separator(out);
                ok = file.write(out) && file.write(chunk.text);
            }
            result.events += chunk.events;
            return ok;
        });
    if (streamEnd == EventStream::End::Unreadable) {
        result.error = unreadableLog();
        ok = false;
    }
    if (ok && streamEnd == EventStream::End::Done) {
        if (format.pack) {
            ok = writeUnpacked(format, file, spool, columns, result.events, result, control.progress);
        } else {
            out.clear();
            if (result.events == 0)
                format.begin(out, ExportColumns());
            format.end(out, result.events);
            ok = file.write(out);
        }
    }
    return finish(file, result, fileName, ok, streamEnd == EventStream::End::Cancelled);
}

ExportResult copyLog(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control)
{
    ExportResult result;
    SafeFileWriter file(fileName);
    if (!opened(file, result))
        return result;
    // Stored lines are copied as they are: nothing to decode, and runs of consecutive
    // lines go from the log's reads to the file in one write each. A read holds the log's
    // lock, so it stays a few megabytes long.
    const int total = generator.count();
    batchSize = std::max(batchSize, CopyLines);
    LineCopy copy;
    bool ok = true;
    bool cancelled = false;
    int lastPercent = -1;
    const auto write = [&file](const LineCopy &copy) {
        return file.write(copy.runs);
    };
    for (int position = 0; ok && position < total; position += batchSize) {
        if (control.cancelled()) {
            cancelled = true;
            break;
        }
        if (!generator.copyLines(position, std::min(batchSize, total - position), copy, write)) {
            ok = false;
            break;
        }
        result.events = std::min(position + batchSize, total);
        if (control.progress) {
            const int percent = int(qint64(result.events) * 100 / total);
            if (percent > lastPercent) {
                lastPercent = percent;
                control.progress(percent);
            }
        }
    }
    if (ok && !cancelled && !EventStream::unchanged(generator, copy))
        ok = false;
    // A write that failed has its own reason, given by the file.
    if (!ok && !file.failed())
        result.error = unreadableLog();
    return finish(file, result, fileName, ok, cancelled);
}

// The stored line of each listed event, taken from generator at the event's position;
// the reads of one export are tied to one index of the log.
ExportResult copyListedLines(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator)
{
    ExportResult result;
    SafeFileWriter file(fileName);
    if (!opened(file, result))
        return result;
    LineCopy copy;
    std::string out;
    bool ok = true;
    for (const Event *event : events) {
        if (!event)
            continue;
        const size_t before = out.size();
        ok = generator.copyLines(event->number() - 1, 1, copy, [&out](const LineCopy &read) {
            for (const std::string_view &run : read.runs)
                out.append(run.data(), run.size());
            return true;
        });
        if (!ok) {
            result.error = unreadableLog();
            break;
        }
        if (out.size() > before)
            ++result.events;
    }
    if (ok)
        ok = file.write(out);
    return finish(file, result, fileName, ok, false);
}
}

namespace EventWriters
{
void appendIsoDate(std::string &out, const QDateTime &dateTime)
{
    writeIsoDate(out, dateTime);
}

void appendJsonObject(std::string &text, const Event &event)
{
    TextOut out(text);
    TextCache &cache = TextCache::local();
    out += "{\"PRIORITY\":\"";
    out += cache.priority(event.priority(), Escape::Json);
    out += "\",\"MSG\":{";
    appendJsonString(out, event.source());
    out += ":{";
    // Every member is followed by a comma; the last one is taken back before the brace.
    const size_t innerStart = out.size();
    const auto member = [&out, &cache](const char *start, const QString &value) {
        out.append(start, std::strlen(start));
        cache.appendShared(out, value, Escape::Json);
        out += "\",";
    };
    if (!event.messageId().isEmpty())
        member("\"message_id\":\"", event.messageId());
    if (!event.nameEn().isEmpty())
        member("\"name_en\":\"", event.nameEn());
    if (Language::isRussian() && !event.nameRu().isEmpty())
        member("\"name_ru\":\"", event.nameRu());
    const quint64 own = event.ownParameterBits();
    const auto writeMember = [&cache](TextOut &text, const AuxPar &parameter, int id) {
        // The key goes first and is taken back when the parameter holds no value.
        const size_t mark = text.size();
        text += cache.memberStart(parameter, id);
        if (appendValueText(text, parameter, id, Escape::Json, cache))
            text += "\",";
        else
            text.resize(mark);
    };
    // Parameters are indexed by id. Most of an event's are the shared defaults, which
    // write nothing: only the event's own and the defaults that do write are visited.
    const Event::Parameters &parameters = event.parameters();
    constexpr quint64 hostAndSource = quint64(1) << AuxParId::Host | quint64(1) << AuxParId::Source;
    for (quint64 ids = (own | cache.writingDefaults()) & ~hostAndSource; ids; ids &= ids - 1) {
        const int id = __builtin_ctzll(ids);
        const AuxPar *parameter = parameters[size_t(id)].get();
        if (!parameter)
            continue;
        if (!(own >> id & 1)) {
            out += cache.defaultText(*parameter, id, Escape::Json, [&](std::string &text, const AuxPar &shared) {
                TextOut to(text);
                if (!cache.holdsUnsetDefault(shared, id))
                    writeMember(to, shared, id);
                if (text.empty())
                    cache.defaultWritesNothing(id);
            });
            continue;
        }
        if (cache.holdsUnsetDefault(*parameter, id))
            continue;
        writeMember(out, *parameter, id);
    }
    for (const auto &group : event.groups()) {
        if (group && !group->value.isEmpty() && !group->keys.isEmpty()) {
            appendJsonMember(out, group->keys.first(), group->value);
            out += ',';
        }
    }
    if (out.size() > innerStart)
        out.pop_back();
    out += "}},\"ISODATE\":";
    out += '"';
    writeIsoDate(out, event.dateTime());
    out += '"';
    out += ",\"HOST\":";
    appendJsonString(out, event.host());
    out += ",\"FACILITY\":";
    appendJsonString(out, event.facility());
    out += '}';
}

ExportColumns allCsvColumns()
{
    const size_t groups = std::min<size_t>(AuxParRegistry::instance().groups().size(), MaxCsvGroups);
    return {AllCsvParameters, groups >= 64 ? ~quint64(0) : (quint64(1) << groups) - 1};
}

void appendCsvHeader(std::string &text, const ExportColumns &columns)
{
    TextOut out(text);
    appendCsvField(out, QCoreApplication::translate("EventsPrinter", "Date and time"), true);
    appendCsvField(out, QCoreApplication::translate("EventsPrinter", "Severity"));
    appendCsvField(out, QCoreApplication::translate("EventsPrinter", "Source"));
    appendCsvField(out, QCoreApplication::translate("EventsPrinter", "Event name"));
    const AuxParRegistry &registry = AuxParRegistry::instance();
    const ExportColumns all = allCsvColumns();
    for (quint64 ids = columns.parameters & all.parameters; ids; ids &= ids - 1)
        appendCsvField(out, registry.prototype(__builtin_ctzll(ids))->title());
    for (quint64 groups = columns.groups & all.groups; groups; groups &= groups - 1)
        appendCsvField(out, registry.groups()[size_t(__builtin_ctzll(groups))]->title);
    out += '\n';
}

// A packed row: its size after this field, the masks of its parameter and group columns,
// the length of its fixed fields and those fields as they are written ("date","severity",
// "source","name"), then for each column of the masks in order the length of its value and
// the value, escaped, without its quotes. Numbers are in the machine's order: a packed row
// never leaves the export that made it.
ExportColumns packCsvRow(std::string &text, const Event &event)
{
    TextOut out(text);
    const auto putNumber = [&out](size_t offset, auto number) {
        std::memcpy(out.at(offset), &number, sizeof number);
    };
    const size_t start = out.size();
    out.need(PackedHead);
    out.commit(PackedHead);
    const size_t fixedStart = out.size();
    out += '"';
    writeIsoDate(out, event.dateTime());
    out += '"';
    TextCache &cache = TextCache::local();
    out += ",\"";
    out += cache.priority(event.priority(), Escape::Csv);
    out += "\",\"";
    out += cache.sourceText(event.parameter(AuxParId::Source));
    out += '"';
    appendCsvField(out, event.name());
    putNumber(start + 20, quint32(out.size() - fixedStart));

    ExportColumns columns;
    // A value's length goes before it; a value that came out empty is taken back.
    const auto beginValue = [&out]() {
        const size_t mark = out.size();
        out.need(4);
        out.commit(4);
        return mark;
    };
    const auto endValue = [&](size_t mark) {
        if (out.size() == mark + 4) {
            out.resize(mark);
            return false;
        }
        putNumber(mark, quint32(out.size() - mark - 4));
        return true;
    };
    const quint64 own = event.ownParameterBits();
    const Event::Parameters &parameters = event.parameters();
    // The value of the parameter of id as column.
    const auto field = [&](int column, int id, const AuxPar &parameter) {
        const size_t mark = beginValue();
        if (!(own >> id & 1)) {
            // A shared default writes the same for every event: made once.
            out += cache.defaultText(parameter, id, Escape::Csv, [&](std::string &text, const AuxPar &shared) {
                TextOut to(text);
                if (!cache.holdsUnsetDefault(shared, id))
                    appendValueText(to, shared, id, Escape::Csv, cache);
            });
        } else if (!cache.holdsUnsetDefault(parameter, id)) {
            appendValueText(out, parameter, id, Escape::Csv, cache);
        }
        if (endValue(mark))
            columns.parameters |= quint64(1) << column;
    };
    for (quint64 ids = AllCsvParameters; ids; ids &= ids - 1) {
        const int id = __builtin_ctzll(ids);
        const AuxPar *parameter = parameters[size_t(id)].get();
        if (id == AuxParId::TypeEn) {
            // The type in the interface's language, or the one the line has.
            const bool russianFirst = Language::isRussian();
            const int firstId = russianFirst ? AuxParId::TypeRu : AuxParId::TypeEn;
            const int secondId = russianFirst ? AuxParId::TypeEn : AuxParId::TypeRu;
            if (const AuxPar *first = parameters[size_t(firstId)].get())
                field(id, firstId, *first);
            const AuxPar *second = parameters[size_t(secondId)].get();
            if (!(columns.parameters >> id & 1) && second)
                field(id, secondId, *second);
            continue;
        }
        if (parameter)
            field(id, id, *parameter);
    }
    // Groups come in the registry's order, one per definition.
    const Event::Groups &groups = event.groups();
    const size_t groupCount = std::min<size_t>(groups.size(), MaxCsvGroups);
    for (size_t g = 0; g < groupCount; ++g) {
        const ParameterGroup *group = groups[g].get();
        if (!group || group->value.isEmpty())
            continue;
        const size_t mark = beginValue();
        cache.appendShared(out, group->value, Escape::Csv);
        if (endValue(mark))
            columns.groups |= quint64(1) << g;
    }
    putNumber(start, quint32(out.size() - start - 4));
    putNumber(start + 4, columns.parameters);
    putNumber(start + 12, columns.groups);
    return columns;
}

size_t unpackCsvRows(std::string &text, const char *data, size_t size, const ExportColumns &columns)
{
    TextOut out(text);
    size_t used = 0;
    const auto number = [](const char *at, auto &value) {
        std::memcpy(&value, at, sizeof value);
    };
    // The columns of masks, a value under each column of wanted: the row's own value, or
    // an empty field. A value outside wanted is passed over.
    const auto fields = [&out, &number](const char *&p, quint64 wanted, quint64 own) {
        for (quint64 ids = wanted | own; ids; ids &= ids - 1) {
            const int id = __builtin_ctzll(ids);
            if (!(own >> id & 1)) {
                out += ",\"\"";
                continue;
            }
            quint32 length = 0;
            number(p, length);
            p += 4;
            if (!(wanted >> id & 1)) {
                p += length;
                continue;
            }
            char *const to = out.need(length + 3);
            to[0] = ',';
            to[1] = '"';
            std::memcpy(to + 2, p, length);
            to[length + 2] = '"';
            out.commit(length + 3);
            p += length;
        }
    };
    while (size - used >= 4) {
        quint32 rest = 0;
        number(data + used, rest);
        if (size - used - 4 < rest)
            break;
        const char *p = data + used + 4;
        ExportColumns own;
        quint32 fixed = 0;
        number(p, own.parameters);
        number(p + 8, own.groups);
        number(p + 16, fixed);
        p += PackedHead - 4;
        out.append(p, fixed);
        p += fixed;
        fields(p, columns.parameters, own.parameters);
        fields(p, columns.groups, own.groups);
        out += '\n';
        used += 4 + size_t(rest);
    }
    return used;
}

void appendCsvRow(std::string &out, const Event &event, const ExportColumns &columns)
{
    thread_local std::string packed;
    packed.clear();
    packCsvRow(packed, event);
    unpackCsvRows(out, packed.data(), packed.size(), columns);
}

ExportResult write(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator)
{
    const ExportFormatRow *format = ExportFormats::row(ExportFormats::formatOf(fileName));
    if (!format)
        return ExportResult();
    if (format->isText())
        return writeText(*format, fileName, events);
    return copyListedLines(fileName, events, generator);
}

ExportResult write(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control)
{
    const ExportFormatRow *format = ExportFormats::row(ExportFormats::formatOf(fileName));
    if (!format)
        return ExportResult();
    if (format->isText())
        return streamText(*format, fileName, generator, batchSize, control);
    return copyLog(fileName, generator, batchSize, control);
}
}
