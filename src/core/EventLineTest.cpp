#include "EventLineTest.h"

#include "Event.h"
#include "FastLine.h"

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
// indexed line asks. A word is known by all its bytes, taken as two overlapping loads of
// 4 or 8 bytes (a shorter one byte by byte) and its size.
qint32 priorityOfWord(std::string_view word)
{
    const size_t size = word.size();
    if (size == 0 || size > 16) {
        return Event::priorityFromUtf8(word.data(), int(size));
    }
    quint64 low = 0;
    quint64 high = 0;
    if (size >= 8) {
        std::memcpy(&low, word.data(), 8);
        std::memcpy(&high, word.data() + size - 8, 8);
    } else if (size >= 4) {
        quint32 first = 0;
        quint32 last = 0;
        std::memcpy(&first, word.data(), 4);
        std::memcpy(&last, word.data() + size - 4, 4);
        low = first;
        high = last;
    } else {
        low = uchar(word[0]) | quint64(uchar(word[size / 2])) << 8 | quint64(uchar(word[size - 1])) << 16;
    }
    struct Known {
        quint64 low = 0;
        quint64 high = 0;
        size_t size = 0; // 0: empty slot
        qint32 priority = 0;
    };
    // The slot of a word: with this shift the table's twelve words fall into twelve
    // different slots, so a journal that uses them all keeps them all.
    thread_local Known known[32];
    Known &slot = known[(low ^ (high >> 21) ^ size) % 32];
    if (slot.size == size && slot.low == low && slot.high == high) {
        return slot.priority;
    }
    const qint32 priority = Event::priorityFromUtf8(word.data(), int(size));
    slot = {low, high, size, priority};
    return priority;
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
