#include "EventLineTest.h"

#include "Event.h"
#include "FastLine.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace EventLineTest
{
bool isEvent(const QByteArray &line)
{
    // The SIMD reading settles most lines; what it is unsure of goes the Qt way below.
    thread_local FastLineScanner scanner;
    switch (scanner.scan(line.constData(), line.size(), FastLineScanner::EventReading)) {
    case FastLine::Verdict::Event:
        return true;
    case FastLine::Verdict::NotEvent:
        return false;
    case FastLine::Verdict::Unsure:
        break;
    }

    // The structural rejections of the record parser, without building the record.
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
}
