#pragma once

#include "AuxPar.h"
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
// The CSV columns: the four fixed ones, then one per parameter that holds a value in some
// event of the set, in the parameter table's order, then one per parameter group that
// does, in the registry's order. The source has its fixed column, and the two event type
// parameters share one, "Event type", which holds the type in the interface's language
// (the other one when that is empty), as "Event name" does the name: its bit is
// AuxParId::TypeEn's.
constexpr quint64 AllCsvParameters = ((quint64(1) << AuxParId::Count) - 1) & ~(quint64(1) << AuxParId::Source) & ~(quint64(1) << AuxParId::TypeRu);
// Every column a CSV file can have.
ExportColumns allCsvColumns();
// The header line of columns, with its line end.
void appendCsvHeader(std::string &out, const ExportColumns &columns);
// One event's row, packed so that it can be written under any set of columns once all
// events are known: its fixed fields and each value it holds kept apart. Answers the
// columns the event has a value for.
ExportColumns packCsvRow(std::string &out, const Event &event);
// The packed rows of [data, data + size) written as CSV rows under columns (a value of a
// column outside them is left out), each with its line end. Answers the bytes used: a
// packed row cut short at the end is left for the next call.
size_t unpackCsvRows(std::string &out, const char *data, size_t size, const ExportColumns &columns);
// One CSV row under columns, with its line end.
void appendCsvRow(std::string &out, const Event &event, const ExportColumns &columns);

// The listed events (page or selection) in the format of the file name's ending; .log
// takes each event's stored line from generator at the event's position. An unknown
// ending writes nothing and fails without a reason.
ExportResult write(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator);
// Every event of generator, from its first position to its last, read batchSize lines at
// a time. Fails with "The log can no longer be read." when the log changed under the
// export (truncated, replaced or rewritten), so that no mix of two contents is written.
ExportResult write(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control = {});
}
