#include "LogParser.h"

#include "Event.h"
#include "EventLineTest.h"
#include "FastLine.h"
#include "LineReader.h"

static_assert(LineReader::Padding >= size_t(FastLine::Padding), "lines are parsed where they lie");

LogParser::LogParser(const QString &path, QObject *parent)
    : AbstractLogParser(path, parent)
{
}

LogParser::~LogParser() = default;

void LogParser::scan(QIODevice &file)
{
    updateIndex(file, [this](qint64 from, qint64 to) {
        DoF(from, to);
    });
}

void LogParser::DoF(qint64 from, qint64 to)
{
    if (IndexedLines *const records = indexedLines()) {
        // The records are wanted: the record reading is the line's test too (a line is an
        // event exactly when it gives a record), so each line is read once.
        indexLines(from, to, [records, from](const char *data, qsizetype size, Timeline::Stamp &stamp) {
            const std::unique_ptr<Event> event = Event::fromJsonLine(data, size_t(size));
            if (!event) {
                return LineFate::Unread;
            }
            stamp = Timeline::stamp(event->dateTime().toMSecsSinceEpoch(), event->priority());
            records->indexed(from, *event);
            return LineFate::Indexed;
        });
        return;
    }
    indexLines(from, to, [](const char *data, qsizetype size, Timeline::Stamp &stamp) {
        qint64 msecs = 0;
        qint32 priority = 0;
        if (!EventLineTest::isEvent(data, size, true, &msecs, &priority)) {
            return LineFate::Unread;
        }
        stamp = Timeline::stamp(msecs, priority);
        return LineFate::Indexed;
    });
}
