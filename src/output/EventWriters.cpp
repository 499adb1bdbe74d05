#include "EventWriters.h"

#include "AuxPar.h"
#include "Dictionary.h"
#include "Event.h"
#include "EventGenerator.h"
#include "EventStream.h"
#include "Language.h"
#include "LineBatch.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace
{
enum class Escape { Json, Csv };

// Appends text as UTF-8, escaped for a JSON string or a CSV field (quotes not included).
// One pass without a temporary QByteArray: the writers spend most of their time here.
// A lone surrogate becomes U+FFFD, so the output is always valid UTF-8.
void appendText(std::string &out, const QString &text, Escape escape)
{
    static const char hex[] = "0123456789abcdef";
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    for (; p < end; ++p) {
        uint c = p->unicode();
        if (c < 0x80) {
            if (escape == Escape::Json) {
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += char(c);
                    continue;
                }
                if (c < 0x20) {
                    switch (c) {
                    case '\b': out += "\\b"; break;
                    case '\f': out += "\\f"; break;
                    case '\n': out += "\\n"; break;
                    case '\r': out += "\\r"; break;
                    case '\t': out += "\\t"; break;
                    default:
                        out += "\\u00";
                        out += hex[c >> 4];
                        out += hex[c & 0xf];
                    }
                    continue;
                }
            } else if (c == '"') {
                out += "\"\"";
                continue;
            }
            out += char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1].unicode())) {
            c = QChar::surrogateToUcs4(ushort(c), p[1].unicode());
            ++p;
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
        if (bytes.empty())
            return true;
        return m_file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    }

    // Commits when ok, discards otherwise; fills the result's state.
    ExportResult &finish(ExportResult &result, bool ok, bool cancelled)
    {
        if (!ok || cancelled) {
            if (ok || result.error.isEmpty())
                result.error = cancelled ? QString() : m_file.errorString();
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
};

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
ExportResult streamExport(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control,
                          const std::function<void(const Event &, TextChunk &)> &take,
                          const std::function<void(std::string &out, const TextChunk &chunk, qint64 written)> &beforeChunk,
                          const std::string &start, const std::function<void(std::string &out, qint64 written)> &end)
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
        if (!parameter || parameter->id() == AuxParId::Host || parameter->id() == AuxParId::Source || !parameter->isValid())
            continue;
        member(parameter->key(), parameter->text());
    }
    for (const auto &group : event.groups()) {
        if (group && !group->value.isEmpty() && !group->keys.isEmpty())
            member(group->keys.first(), group->value);
    }
    if (out.size() > innerStart)
        out.pop_back();
    out += "}},\"ISODATE\":";
    appendJsonString(out, event.dateTime().toString(Qt::ISODate));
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
    appendCsvField(out, event.dateTime().toString(Qt::ISODate), true);
    appendCsvField(out, Dictionary::instance().priorityName(event.priority()));
    const AuxPar *source = event.parameter(AuxParId::Source);
    appendCsvField(out, source ? source->text() : QString());
    appendCsvField(out, event.name());
    for (const auto &parameter : event.parameters()) {
        if (!parameter || parameter->id() == AuxParId::Source)
            continue;
        appendCsvField(out, parameter->isValid() ? parameter->text() : QString());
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
        fileName, generator, batchSize, control,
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
        "[\n", [](std::string &out, qint64 written) { out += written > 0 ? "\n]" : "]"; });
}

ExportResult writeCsv(const QString &fileName, const std::vector<Event *> &events)
{
    ExportResult result;
    ExportFile file(fileName);
    if (!file.open(result))
        return result;
    std::string out;
    const auto first = std::find_if(events.begin(), events.end(), [](const Event *e) { return e != nullptr; });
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
        fileName, generator, batchSize, control,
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
    // Stored lines are copied as they are: nothing to decode.
    const int total = generator.count();
    batchSize = std::max(batchSize, 1);
    LineBatch batch;
    bool ok = true;
    bool cancelled = false;
    int lastPercent = -1;
    for (int position = 0; ok && position < total; position += batchSize) {
        if (control.cancelled()) {
            cancelled = true;
            break;
        }
        if (!generator.lines(position, std::min(batchSize, total - position), batch)) {
            result.error = unreadableLog();
            ok = false;
            break;
        }
        ok = file.write(batch.data);
        result.events += qint64(batch.size());
        if (control.progress) {
            const int percent = int(qint64(std::min(position + batchSize, total)) * 100 / total);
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
    case ExportFormat::Json: return writeJson(fileName, events);
    case ExportFormat::Csv: return writeCsv(fileName, events);
    case ExportFormat::Log: return writeLog(fileName, events, generator);
    case ExportFormat::Unknown: break;
    }
    return failure(QString());
}

ExportResult write(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control)
{
    switch (formatOf(fileName)) {
    case ExportFormat::Json: return writeJson(fileName, generator, batchSize, control);
    case ExportFormat::Csv: return writeCsv(fileName, generator, batchSize, control);
    case ExportFormat::Log: return writeLog(fileName, generator, batchSize, control);
    case ExportFormat::Unknown: break;
    }
    return failure(QString());
}
}
