#pragma once

#include <QString>
#include <QStringList>

// The journal history: the main log and every rotated log of it, read as one log.
//
// A tab shows a history when it was opened with a history path, which names the main log
// behind a marker that no file path starts with: everything that opens a log by its path
// (parsers, filtered tabs, the summary, export) reads the whole history through it.
namespace JournalHistory
{
// The history path of a main log, and back.
QString pathFor(const QString &mainLog);
bool isHistoryPath(const QString &path);
// The main log of a history path; path itself for any other path.
QString mainLogOf(const QString &path);

// The files of the history of mainLog now, oldest first and the main log last (even when
// it is missing). Rotated logs are found in the main log's directory by logrotate's
// naming: "<name>.<N>" with or without ".gz" (a higher N is older), and
// "<name>-<date digits>" with or without ".gz" (an earlier date is older; numbered and
// dated files together are ordered by modification time). When a rotated log exists both
// plain and compressed, the plain one is taken: the compressed one is still being written.
// Only regular files are taken.
QStringList files(const QString &mainLog);
}
