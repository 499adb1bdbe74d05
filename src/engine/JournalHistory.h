#pragma once

#include <QString>
#include <QStringList>

#include <vector>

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

// A file named as a rotated log of mainLog that the history leaves out, and why.
struct Skipped {
    enum class Reason {
        // A link is not a rotated log itself: it names either a file of the history, which
        // would be read twice, or a file elsewhere that logrotate did not write there, which
        // an audit must not take for the journal.
        SymbolicLink,
        NotRegular, // a directory, a FIFO, a device: nothing to read as a log
        Unreadable, // detail: the system's reason
        NotGzip, // named ".gz" but not gzip
    };
    QString path;
    Reason reason = Reason::NotRegular;
    QString detail; // the system's reason; a link's target
};
// The rotated logs of mainLog that files() and the history's reading leave out now.
std::vector<Skipped> skipped(const QString &mainLog);
}
