#pragma once

#include "EventWriters.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Event;
class EventGenerator;
class EventsPrinter;
class QThread;

// Runs export and print jobs, each on a QThread of its own that deletes itself when the
// job is done. Lives on the GUI thread; the jobs call only what their JobTarget and the
// printer offer.
class OutputJobs : public QObject
{
    Q_OBJECT
public:
    // What one job works on, taken on the GUI thread when the job starts.
    struct JobTarget {
        const EventGenerator *generator = nullptr; // the log's stored lines; must outlive the job
        bool wholeLog = false; // every event of generator, else the listed events
        std::vector<Event *> events; // not owned; valid until release() is called
        int batchSize = 1000; // lines read at a time for the whole log
        // Called on the job's thread on every way out, last.
        std::function<void()> release;
        // Called on the job's thread as a whole-log job advances (0..100); optional.
        std::function<void(int percent)> progress;
    };

    // printer: not owned; must outlive this object.
    explicit OutputJobs(EventsPrinter *printer, QObject *parent = nullptr);
    // Stops and waits for every running job.
    ~OutputJobs() override;

    // The file's format follows its ending; an unknown ending writes nothing.
    void startExport(const QString &fileName, JobTarget target);
    void startPrint(JobTarget target, const QList<int> &parameterIds, const QStringList &groupTitles);

    // A print job holds the printer from its start to its end.
    bool isPrinting() const
    {
        return m_printing.load();
    }
    int runningJobs() const;
    // Asks every running job to stop and waits for all of them; the files they were
    // writing are discarded. For the owner's shut-down.
    void stopAll();

Q_SIGNALS:
    // Emitted from the job's thread: connect with an automatic or queued connection.
    void exportFinished(const QString &fileName, const ExportResult &result);
    void printFinished(bool printed);

private:
    void start(std::function<void(const JobControl &control)> work, std::function<void()> release);

    EventsPrinter *m_printer = nullptr;
    std::atomic<bool> m_printing{false};
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    QList<QPointer<QThread>> m_threads; // GUI thread only
};

Q_DECLARE_METATYPE(ExportResult)
