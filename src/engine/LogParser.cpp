#include "LogParser.h"

#include "EventLineTest.h"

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
    indexRange(from, to, &EventLineTest::isEvent);
}
