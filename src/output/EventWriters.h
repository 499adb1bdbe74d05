#pragma once

#include "ExportFormats.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class Event;
class EventGenerator;

// What a long job may be told and may tell while it runs on its own thread.
struct JobControl {
    // Set from another thread to end the job early; a file being written is then discarded.
    const std::atomic<bool> *cancel = nullptr;
    // Called on the job's thread whenever the whole percentage done grows (0..100).
    std::function<void(int percent)> progress;

    bool cancelled() const
    {
        return cancel && cancel->load(std::memory_order_relaxed);
    }
};

// The outcome of one export. A failed export leaves no file behind and does not touch a
// file that was already there (except a file written in place because its folder is
// read-only, see SafeFileWriter).
struct ExportResult {
    bool ok = false;
    qint64 events = 0; // events written
    QString path; // the absolute path of the file written; empty unless ok
    QString error; // why it failed; empty when ok or cancelled
};

// The export files, by the rows of ExportFormats: text formats (JSON, CSV) made of an
// event writer, and the journal's own lines (.log). Every writer writes through
// SafeFileWriter. Reentrant: several jobs may write at once.
namespace EventWriters
{
// A date and time as Qt's ISO form writes it (seconds, then "Z" or the offset), without
// Qt's formatting machinery; nothing for an invalid one.
void appendIsoDate(std::string &out, const QDateTime &dateTime);
// One event as one compact JSON object (no line end).
void appendJsonObject(std::string &out, const Event &event);
// The CSV header for a set whose first event is first (null: an empty set), with its line end.
void appendCsvHeader(std::string &out, const Event *first);
// One CSV row with its line end.
void appendCsvRow(std::string &out, const Event &event);

// The listed events (page or selection) in the format of the file name's ending; .log
// takes each event's stored line from generator at the event's position. An unknown
// ending writes nothing and fails without a reason.
ExportResult write(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator);
// Every event of generator, from its first position to its last, read batchSize lines at
// a time. Fails with "The log can no longer be read." when the log changed under the
// export (truncated, replaced or rewritten), so that no mix of two contents is written.
ExportResult write(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control = {});
}
