#pragma once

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
// file that was already there.
struct ExportResult {
    bool ok = false;
    qint64 events = 0; // events written
    QString error; // why it failed; empty when ok or cancelled
};

enum class ExportFormat { Unknown, Json, Csv, Log };

// The export files: JSON, CSV and the journal's own lines. Every writer writes through
// QSaveFile, so the target appears only complete. Reentrant: several jobs may write at once.
namespace EventWriters
{
// By the end of the name, case-sensitive, tested in the order .json, .csv, .log.
ExportFormat formatOf(const QString &fileName);
// ".json", ".csv", ".log".
QStringList endings();

// A date and time as Qt's ISO form writes it (seconds, then "Z" or the offset), without
// Qt's formatting machinery; nothing for an invalid one.
void appendIsoDate(std::string &out, const QDateTime &dateTime);
// One event as one compact JSON object (no line end).
void appendJsonObject(std::string &out, const Event &event);
// The CSV header for a set whose first event is first (null: an empty set), with its line end.
void appendCsvHeader(std::string &out, const Event *first);
// One CSV row with its line end.
void appendCsvRow(std::string &out, const Event &event);

// The writers for a list of events (page or selection) and for every event of a
// generator, from its first position to its last, read batchSize lines at a time.
ExportResult writeJson(const QString &fileName, const std::vector<Event *> &events);
ExportResult writeJson(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control = {});
ExportResult writeCsv(const QString &fileName, const std::vector<Event *> &events);
ExportResult writeCsv(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control = {});
ExportResult writeLog(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control = {});
// The stored line of each listed event, taken from generator at the event's position.
ExportResult writeLog(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator);

// The writer chosen by the file name's ending; an unknown ending writes nothing and fails.
ExportResult write(const QString &fileName, const std::vector<Event *> &events, const EventGenerator &generator);
ExportResult write(const QString &fileName, const EventGenerator &generator, int batchSize, const JobControl &control = {});
}
