/*
 * Runs export and print jobs, each on its own QThread. All jobs started since the last stopAll
 * share one cancel flag. Each job runs its work and then its release, whatever the work does.
 * exportFinished and printFinished are emitted from the worker thread, and only when the job was
 * not cancelled. stopAll sets the flag, waits for every thread and installs a fresh flag so later
 * jobs start uncancelled; the destructor calls it, so no job thread runs past the object's end.
 */
#include "OutputJobs.h"

#include "EventsPrinter.h"

#include <QThread>

OutputJobs::OutputJobs(EventsPrinter *printer, QObject *parent)
    : QObject(parent)
    , m_printer(printer)
{
    // Registering ExportResult lets it travel through queued connections, which exportFinished
    // needs when emitted from a worker thread.
    qRegisterMetaType<ExportResult>("ExportResult");
}

OutputJobs::~OutputJobs()
{
    stopAll();
}

int OutputJobs::runningJobs() const
{
    int running = 0;
    // A QPointer becomes null once deleteLater has destroyed a finished thread, so such threads
    // are not counted.
    for (const QPointer<QThread> &thread : m_threads) {
        if (thread && !thread->isFinished())
            ++running;
    }
    return running;
}

void OutputJobs::stopAll()
{
    // Every job holds a copy of this flag pointer, so setting it reaches all of them; the
    // replacement flag at the end affects only jobs started afterwards.
    m_cancel->store(true);
    for (const QPointer<QThread> &thread : std::as_const(m_threads)) {
        // This blocks the calling thread until each job has returned from work and release.
        if (thread)
            thread->wait();
    }
    m_threads.clear();
    m_cancel = std::make_shared<std::atomic<bool>>(false);
}

void OutputJobs::start(std::function<void(const JobControl &control)> work, std::function<void()> release)
{
    // The flag is captured by value, so the job keeps this flag alive even after stopAll replaces
    // m_cancel.
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    QThread *thread = QThread::create([work = std::move(work), release = std::move(release), cancel] {
        JobControl control;
        control.cancel = cancel.get();
        // The tab must get its busy state back whatever happens to the job.
        try {
            // Exceptions from work are swallowed here so release still runs.
            work(control);
        } catch (...) {
        }
        if (release)
            release();
    });
    // The thread deletes itself once finished, and the QPointer in m_threads then turns null.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Entries for threads already deleted are dropped before the new one is added, which keeps the
    // list from growing with each job.
    m_threads.removeAll(QPointer<QThread>());
    m_threads.append(thread);
    thread->start();
}

void OutputJobs::startExport(const QString &fileName, JobTarget target)
{
    // A shared target lets the work and release lambdas reach the same moved-in JobTarget.
    auto shared = std::make_shared<JobTarget>(std::move(target));
    start(
        [this, fileName, shared](const JobControl &cancelOnly) {
            JobControl control = cancelOnly;
            control.progress = shared->progress;
            // With wholeLog the generator is streamed in batches of batchSize; otherwise only the
            // given events are written.
            const ExportResult result = shared->wholeLog ? EventWriters::write(fileName, *shared->generator, shared->batchSize, control)
                                                         : EventWriters::write(fileName, shared->events, *shared->generator);
            // A cancelled job emits nothing.
            if (!control.cancelled())
                Q_EMIT exportFinished(fileName, result);
        },
        [shared] {
            if (shared->release)
                shared->release();
        });
}

void OutputJobs::startPrint(JobTarget target, const QList<int> &parameterIds, const QStringList &groupTitles)
{
    // The flag is set before the thread starts and cleared in release, so it stays true for the
    // whole job, failures included.
    m_printing.store(true);
    auto shared = std::make_shared<JobTarget>(std::move(target));
    start(
        [this, shared, parameterIds, groupTitles](const JobControl &cancelOnly) {
            JobControl control = cancelOnly;
            control.progress = shared->progress;
            const bool printed = shared->wholeLog ? m_printer->printEvents(*shared->generator, shared->batchSize, parameterIds, groupTitles, control)
                                                  : m_printer->printEvents(shared->events, parameterIds, groupTitles, control);
            if (!control.cancelled())
                Q_EMIT printFinished(printed);
        },
        [this, shared] {
            m_printing.store(false);
            if (shared->release)
                shared->release();
        });
}
