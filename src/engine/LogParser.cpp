#include "LogParser.h"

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
