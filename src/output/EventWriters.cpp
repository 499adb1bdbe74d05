#include "EventWriters.h"

#include "AuxPar.h"
#include "Dictionary.h"
#include "Event.h"
#include "EventGenerator.h"
#include "EventStream.h"
#include "Language.h"
#include "LineBatch.h"
#include "LineCopy.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/uio.h>

namespace
{
enum class Escape { Json, Csv };

// Appends text as UTF-8, escaped for a JSON string or a CSV field (quotes not included).
// One pass without a temporary QByteArray: the writers spend most of their time here.
// A lone surrogate becomes U+FFFD, so the output is always valid UTF-8.
void appendText(std::string &out, const QString &text, Escape escape)
{
    static const char hex[] = "0123456789abcdef";
    const ushort *p = text.utf16();
    const ushort *const end = p + text.size();
    const auto plain = [escape](ushort c) {
        return c >= 0x20 && c < 0x80 && c != '"' && !(c == '\\' && escape == Escape::Json);
    };
    while (p < end) {
        // Most text is plain ASCII: narrowed a run at a time.
        const ushort *run = p;
        while (p < end && plain(*p))
            ++p;
        if (p > run) {
            const size_t at = out.size();
            out.resize(at + size_t(p - run));
            char *to = &out[at];
            for (const ushort *from = run; from < p; ++from)
                *to++ = char(*from);
            if (p == end)
                break;
        }
        uint c = *p++;
        if (c < 0x80) {
            if (escape == Escape::Csv) {
                if (c == '"')
                    out += "\"\"";
                else
                    out += char(c);
                continue;
            }
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            }
            continue;
        }
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            c = QChar::surrogateToUcs4(ushort(c), *p++);
        } else if (QChar::isSurrogate(c)) {
            c = 0xfffd;
        }
        if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
        } else if (c < 0x10000) {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
        } else {
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
        }
        out += char(0x80 | (c & 0x3f));
    }
}

enum class TextKind : signed char { Unknown = -1, Plain, Integer, LongLong, Label, Time };

// The value kind of a parameter id, found once per thread (the ids' classes never change).
TextKind textKind(const AuxPar &parameter)
{
    thread_local std::array<TextKind, AuxParId::Count> kinds = [] {
        std::array<TextKind, AuxParId::Count> unknown;
        unknown.fill(TextKind::Unknown);
        return unknown;
    }();
    const int id = parameter.id();
    if (id < 0 || id >= AuxParId::Count)
        return TextKind::Plain;
    TextKind &kind = kinds[size_t(id)];
    if (kind == TextKind::Unknown) {
        if (dynamic_cast<const AuxParBaseInteger *>(&parameter))
            kind = TextKind::Integer;
        else if (dynamic_cast<const AuxParBaseLongLong *>(&parameter))
            kind = TextKind::LongLong;
        else if (dynamic_cast<const AuxParBaseMac *>(&parameter))
            kind = TextKind::Label;
        else if (dynamic_cast<const AuxParBaseTime *>(&parameter))
            kind = TextKind::Time;
        else
            kind = TextKind::Plain;
    }
    return kind;
}

void appendNumber(std::string &out, qlonglong number)
{
    char digits[24];
    int at = sizeof digits;
    const bool negative = number < 0;
    qulonglong rest = negative ? 0 - qulonglong(number) : qulonglong(number);
    do {
        digits[--at] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        digits[--at] = '-';
    out.append(digits + at, size_t(int(sizeof digits) - at));
}

// Appends a parameter's display text, escaped, when the parameter holds a value; false
// (and nothing appended) when it holds none. Some kinds cost far more through their
// QString text than the rest of an event's line: numbers and times are written here
// directly, and an access-control label is parsed once instead of twice (its text is
// empty exactly when it is not valid).
bool appendValueText(std::string &out, const AuxPar &parameter, Escape escape)
{
    switch (textKind(parameter)) {
    case TextKind::Integer:
        if (!parameter.isValid())
            return false;
        appendNumber(out, parameter.value.toInt());
        return true;
    case TextKind::LongLong:
        if (!parameter.isValid())
            return false;
        appendNumber(out, parameter.value.toLongLong());
        return true;
    case TextKind::Time:
        if (!parameter.isValid())
            return false;
        EventWriters::appendIsoDate(out, parameter.value.toDateTime());
        return true;
    case TextKind::Label: {
        const QString text = parameter.text();
        appendText(out, text, escape);
        return !text.isEmpty();
    }
    case TextKind::Plain:
    case TextKind::Unknown:
        break;
    }
    if (!parameter.isValid())
        return false;
    appendText(out, parameter.text(), escape);
    return true;
}

void appendJsonString(std::string &out, const QString &text)
{
    out += '"';
    appendText(out, text, Escape::Json);
    out += '"';
}

void appendJsonMember(std::string &out, const QString &key, const QString &value)
{
    appendJsonString(out, key);
    out += ':';
    appendJsonString(out, value);
}

void appendCsvField(std::string &out, const QString &text, bool first = false)
{
    if (!first)
        out += ',';
    out += '"';
    appendText(out, text, Escape::Csv);
    out += '"';
}

// The priority words of the journal itself, by value; 0 has none.
const char *const priorityWords[] = {"", "emergency", "alert", "crit", "error", "warning", "notice", "info", "debug"};

QString priorityWord(Event::Priority priority)
{
    const int value = int(priority);
    return value >= 0 && value <= 8 ? QString::fromLatin1(priorityWords[value]) : QString();
}

// Everything an export needs besides the formatter: a QSaveFile that only replaces the
// target when every byte reached it.
class ExportFile
{
public:
    explicit ExportFile(const QString &fileName)
        : m_file(fileName)
    {
    }

    bool open(ExportResult &result)
    {
        if (m_file.open(QIODevice::WriteOnly))
            return true;
        result.error = m_file.errorString();
        return false;
    }

    bool write(const std::string &bytes)
    {
        return write(bytes.data(), bytes.size());
    }
    bool write(const char *data, size_t size)
    {
        if (size == 0)
            return true;
        if (m_file.write(data, qint64(size)) == qint64(size))
            return true;
        m_failed = true;
        return false;
    }
    // Runs of bytes straight to the descriptor, a few hundred kilobytes per call: one
    // call per run costs as much as the copy when runs are short, and writes of several
    // megabytes were slower here than smaller ones.
    bool write(const std::vector<std::string_view> &runs)
    {
        if (!m_file.flush()) {
            m_failed = true;
            return false;
        }
        const int fd = m_file.handle();
        std::array<iovec, 64> parts;
        size_t count = 0;
        size_t bytes = 0;
        const auto writeParts = [&]() {
            size_t first = 0;
            while (first < count) {
                const ssize_t written = ::writev(fd, parts.data() + first, int(count - first));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0) {
                    m_error = qt_error_string(written < 0 ? errno : ENOSPC);
                    m_failed = true;
                    return false;
                }
                m_written += written;
                // A short write: on from the first byte not written.
                size_t rest = size_t(written);
                while (first < count && rest >= parts[first].iov_len)
                    rest -= parts[first++].iov_len;
                if (first < count) {
                    parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + rest;
                    parts[first].iov_len -= rest;
                }
            }
            count = 0;
            bytes = 0;
            return true;
        };
        for (const std::string_view &run : runs) {
            for (size_t at = 0; at < run.size();) {
                const size_t size = std::min(run.size() - at, WriteCall - bytes);
                parts[count++] = {const_cast<char *>(run.data() + at), size};
                at += size;
                bytes += size;
                if ((bytes == WriteCall || count == parts.size()) && !writeParts())
                    return false;
            }
        }
        if (!writeParts())
            return false;
        // The disk starts on what is written while the copy goes on, so that the commit's
        // flush to the disk only waits for the last part.
        if (m_written - m_flushed >= FlushStep) {
            ::sync_file_range(fd, m_flushed, m_written - m_flushed, SYNC_FILE_RANGE_WRITE);
            m_flushed = m_written;
        }
        return true;
    }
    // A write was refused; finish() gives its reason.
    bool failed() const
    {
        return m_failed;
    }

    // Commits when ok, discards otherwise; fills the result's state.
    ExportResult &finish(ExportResult &result, bool ok, bool cancelled)
    {
        if (!ok || cancelled) {
            if (ok || result.error.isEmpty())
                result.error = cancelled ? QString() : !m_error.isEmpty() ? m_error : m_file.errorString();
            m_file.cancelWriting();
            m_file.commit();
            result.ok = false;
            return result;
        }
        if (!m_file.commit()) {
            result.error = m_file.errorString();
            result.ok = false;
            return result;
        }
        result.ok = true;
        return result;
    }

private:
    QSaveFile m_file;
    bool m_failed = false;
    QString m_error; // why a write past the file's buffer failed
    static constexpr size_t WriteCall = 512 * 1024;
    off_t m_written = 0; // bytes written through the descriptor
    off_t m_flushed = 0; // of those, bytes handed to the disk
    static constexpr off_t FlushStep = 8 * 1024 * 1024;
};

// Lines copied per read of a .log export at least (about 4 MB of a typical journal).
constexpr int CopyLines = 8192;

// Export text of one batch chunk, formatted on the chunk's thread.
struct TextChunk {
    std::string text;
    std::string header; // CSV: the header for the chunk's first event
    qint64 events = 0;
};

ExportResult failure(const QString &error)
{
    ExportResult result;
    result.error = error;
    return result;
}

QString unreadableLog()
{
    return QCoreApplication::translate("EventWriters", "The log can no longer be read.");
}

// A streamed export: start, then each chunk's text as formatted by take, then end.
ExportResult streamExport(const QString &fileName,
                          const EventGenerator &generator,
                          int batchSize,
                          const JobControl &control,
                          const std::function<void(const Event &, TextChunk &)> &take,
                          const std::function<void(std::string &out, const TextChunk &chunk, qint64 written)> &beforeChunk,
                          const std::string &start,
                          const std::function<void(std::string &out, qint64 written)> &end)
{
    ExportResult result;
    ExportFile file(fileName);
    if (!file.open(result))
        return result;
    bool ok = file.write(start);
    std::string out;
    const EventStream::End streamEnd = EventStream::run<TextChunk>(generator, batchSize, control, take, [&](TextChunk &chunk) {
        if (chunk.events == 0)
            return true;
        out.clear();
        beforeChunk(out, chunk, result.events);
        ok = file.write(out) && file.write(chunk.text);
        result.events += chunk.events;
        return ok;
    });
    if (streamEnd == EventStream::End::Unreadable) {
        result.error = unreadableLog();
        ok = false;
    }
    if (ok && streamEnd == EventStream::End::Done) {
        out.clear();
        end(out, result.events);
        ok = file.write(out);
    }
    return file.finish(result, ok, streamEnd == EventStream::End::Cancelled);
}
}

namespace EventWriters
{
ExportFormat formatOf(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".json"), Qt::CaseSensitive))
        return ExportFormat::Json;
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseSensitive))
        return ExportFormat::Csv;
    if (fileName.endsWith(QLatin1String(".log"), Qt::CaseSensitive))
        return ExportFormat::Log;
    return ExportFormat::Unknown;
}

QStringList endings()
{
    return {QStringLiteral(".json"), QStringLiteral(".csv"), QStringLiteral(".log")};
}

void appendIsoDate(std::string &out, const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return;
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // Qt writes no date outside these years.
    if (date.year() < 0 || date.year() > 9999)
        return;
    char buffer[32];
    int length = 0;
    const auto digits = [&](int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            buffer[length + i] = char('0' + value % 10);
        length += count;
    };
    digits(date.year(), 4);
    buffer[length++] = '-';
    digits(date.month(), 2);
    buffer[length++] = '-';
    digits(date.day(), 2);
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

void appendJsonObject(std::string &out, const Event &event)
{
    out += "{\"PRIORITY\":";
    appendJsonString(out, priorityWord(event.priority()));
    out += ",\"MSG\":{";
    appendJsonString(out, event.source());
    out += ":{";
    // Every member is followed by a comma; the last one is taken back before the brace.
    const size_t innerStart = out.size();
    const auto member = [&out](const QString &key, const QString &value) {
        appendJsonMember(out, key, value);
        out += ',';
    };
    if (!event.messageId().isEmpty())
        member(QStringLiteral("message_id"), event.messageId());
    if (!event.nameEn().isEmpty())
        member(QStringLiteral("name_en"), event.nameEn());
    if (Language::isRussian() && !event.nameRu().isEmpty())
        member(QStringLiteral("name_ru"), event.nameRu());
    for (const auto &parameter : event.parameters()) {
        if (!parameter || parameter->id() == AuxParId::Host || parameter->id() == AuxParId::Source)
            continue;
        // The key goes first and is taken back when the parameter holds no value.
        const size_t mark = out.size();
        appendJsonString(out, parameter->key());
        out += ":\"";
        if (appendValueText(out, *parameter, Escape::Json))
            out += "\",";
        else
            out.resize(mark);
    }
    for (const auto &group : event.groups()) {
        if (group && !group->value.isEmpty() && !group->keys.isEmpty())
            member(group->keys.first(), group->value);
    }
    if (out.size() > innerStart)
        out.pop_back();
    out += "}},\"ISODATE\":";
    out += '"';
    appendIsoDate(out, event.dateTime());
    out += '"';
    out += ",\"HOST\":";
    appendJsonString(out, event.host());
    out += ",\"FACILITY\":";
    appendJsonString(out, event.facility());
    out += '}';
}

void appendCsvHeader(std::string &out, const Event *first)
{
    appendCsvField(out, QCoreApplication::translate("EventsPrinter", "Date and time"), true);
    appendCsvField(out, QCoreApplication::translate("EventsPrinter", "Severity"));
    appendCsvField(out, QCoreApplication::translate("EventsPrinter", "Source"));
    appendCsvField(out, QCoreApplication::translate("EventsPrinter", "Event name"));
    if (first) {
        for (const auto &parameter : first->parameters()) {
            if (parameter && parameter->id() != AuxParId::Source)
                appendCsvField(out, parameter->title());
        }
    }
    out += '\n';
}

void appendCsvRow(std::string &out, const Event &event)
{
    out += '"';
    appendIsoDate(out, event.dateTime());
    out += '"';
    appendCsvField(out, Dictionary::instance().priorityName(event.priority()));
    const AuxPar *source = event.parameter(AuxParId::Source);
    appendCsvField(out, source ? source->text() : QString());
    appendCsvField(out, event.name());
    for (const auto &parameter : event.parameters()) {
        if (!parameter || parameter->id() == AuxParId::Source)
            continue;
        out += ",\"";
        appendValueText(out, *parameter, Escape::Csv);
        out += '"';
    }
    out += '\n';
}

ExportResult writeJson(const QString &fileName, const std::vector<Event *> &events)
{
    ExportResult result;
    ExportFile file(fileName);
    if (!file.open(result))
        return result;
    std::string out = "[\n";
    for (const Event *event : events) {
        if (!event)
            continue;
        if (result.events > 0)
            out += ",\n";
        appendJsonObject(out, *event);
        ++result.events;
    }
    out += result.events > 0 ? "\n]" : "]";
    return file.finish(result, file.write(out), false);
}

ExportResult writeJson(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control)
{
    return streamExport(
        fileName,
        generator,
        batchSize,
        control,
        [](const Event &event, TextChunk &chunk) {
            if (chunk.events > 0)
                chunk.text += ",\n";
            appendJsonObject(chunk.text, event);
            ++chunk.events;
        },
        [](std::string &out, const TextChunk &, qint64 written) {
            if (written > 0)
                out += ",\n";
        },
        "[\n",
        [](std::string &out, qint64 written) {
            out += written > 0 ? "\n]" : "]";
        });
}

ExportResult writeCsv(const QString &fileName, const std::vector<Event *> &events)
{
    ExportResult result;
    ExportFile file(fileName);
    if (!file.open(result))
        return result;
    std::string out;
    const auto first = std::find_if(events.begin(), events.end(), [](const Event *e) {
        return e != nullptr;
    });
    appendCsvHeader(out, first == events.end() ? nullptr : *first);
    for (const Event *event : events) {
        if (!event)
            continue;
        appendCsvRow(out, *event);
        ++result.events;
    }
    return file.finish(result, file.write(out), false);
}

ExportResult writeCsv(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control)
{
    return streamExport(
        fileName,
        generator,
        batchSize,
        control,
        [](const Event &event, TextChunk &chunk) {
            if (chunk.events == 0)
                appendCsvHeader(chunk.header, &event);
            appendCsvRow(chunk.text, event);
            ++chunk.events;
        },
        [](std::string &out, const TextChunk &chunk, qint64 written) {
            if (written == 0)
                out += chunk.header;
        },
        std::string(),
        [](std::string &out, qint64 written) {
            if (written == 0)
                appendCsvHeader(out, nullptr);
        });
}

ExportResult writeLog(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control)
{
    ExportResult result;
    ExportFile file(fileName);
    if (!file.open(result))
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
            // A write that failed has its own reason, given by the file.
            if (!file.failed())
                result.error = unreadableLog();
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
    return file.finish(result, ok, cancelled);
}

ExportResult writeLog(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator)
{
    ExportResult result;
    ExportFile file(fileName);
    if (!file.open(result))
        return result;
    std::string out;
    for (const Event *event : events) {
        if (!event)
            continue;
        const std::string line = generator.rawLine(event->number() - 1);
        if (line.empty())
            continue;
        out += line;
        ++result.events;
    }
    return file.finish(result, file.write(out), false);
}

ExportResult write(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator)
{
    switch (formatOf(fileName)) {
    case ExportFormat::Json:
        return writeJson(fileName, events);
    case ExportFormat::Csv:
        return writeCsv(fileName, events);
    case ExportFormat::Log:
        return writeLog(fileName, events, generator);
    case ExportFormat::Unknown:
        break;
    }
    return failure(QString());
}

ExportResult write(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control)
{
    switch (formatOf(fileName)) {
    case ExportFormat::Json:
        return writeJson(fileName, generator, batchSize, control);
    case ExportFormat::Csv:
        return writeCsv(fileName, generator, batchSize, control);
    case ExportFormat::Log:
        return writeLog(fileName, generator, batchSize, control);
    case ExportFormat::Unknown:
        break;
    }
    return failure(QString());
}
}
