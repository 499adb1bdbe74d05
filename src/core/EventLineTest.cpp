#include "EventLineTest.h"

#include "Event.h"
#include "FastLine.h"
#include "ShortWords.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstring>
#include <string_view>

namespace
{
// The structural rejections of the record parser, without building the record.
bool referenceIsEvent(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (document.isNull()) {
        return false;
    }
    const QJsonObject top = document.object();
    if (top.isEmpty()) {
        return false;
    }
    const QJsonObject message = top.value(QLatin1String("MSG")).toObject();
    if (message.size() != 1) {
        return false;
    }
    // A valid ISODATE settles the date: the record is accepted whatever the body's own
    // time members hold, since they are only tried before it.
    const QJsonValue isoDate = top.value(QLatin1String("ISODATE"));
    if (isoDate.isString() && QDateTime::fromString(isoDate.toString(), Qt::ISODate).isValid()) {
        return true;
    }
    // Any other date source: let the record parser decide.
    return Event::fromJsonLine(line) != nullptr;
}

// The priority of a word, remembered per thread for the few words a journal uses: every
// indexed line asks.
qint32 priorityOfWord(std::string_view word)
{
    thread_local ShortWords::Memo<qint32, 32> known;
    return known.of(word, [word] {
        return Event::priorityFromUtf8(word.data(), int(word.size()));
    });
}
}

namespace EventLineTest
{
bool isEvent(const QByteArray &line)
{
    return isEvent(line.constData(), line.size(), false);
}

bool isEvent(const char *data, qsizetype size, bool padded)
{
    // The SIMD reading settles most lines; what it is unsure of goes the Qt way.
    thread_local FastLineScanner scanner;
    switch (scanner.scan(data, size, FastLineScanner::VerdictReading, padded)) {
    case FastLine::Verdict::Event:
        return true;
    case FastLine::Verdict::NotEvent:
        return false;
    case FastLine::Verdict::Unsure:
        break;
    }
    return referenceIsEvent(QByteArray::fromRawData(data, int(size)));
}

bool fastPriority(const FastLineFields &fields, qint32 *priority)
{
    switch (fields.priority.kind) {
    case FastText::String:
        *priority = priorityOfWord(fields.priority.text);
        return true;
    case FastText::Duplicate:
        return false;
    case FastText::Absent:
    case FastText::Other:
        break;
    }
    *priority = Event::NoPriority;
    return true;
}

bool isEvent(const char *data, qsizetype size, bool padded, qint64 *msecs, qint32 *priority)
{
    thread_local FastLineScanner scanner;
    switch (scanner.scan(data, size, FastLineScanner::VerdictReading, padded)) {
    case FastLine::Verdict::Event:
        if (fastPriority(scanner.fields(), priority)) {
            *msecs = scanner.fields().eventMsecs;
            return true;
        }
        break;
    case FastLine::Verdict::NotEvent:
        return false;
    case FastLine::Verdict::Unsure:
        break;
    }
    // The date may come from any of the five sources: the record settles it.
    const std::unique_ptr<Event> record = Event::fromJsonLine(QByteArray::fromRawData(data, int(size)));
    if (!record) {
        return false;
    }
    *msecs = record->dateTime().toMSecsSinceEpoch();
    *priority = record->priority();
    return true;
}
}
