#pragma once

#include "EventGenerator.h"
#include "EventWriters.h"
#include "LineBatch.h"

#include <QByteArray>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Event;

// Every event of a log, read through its generator in batches and decoded on several
// threads while the order is kept. Memory stays at one batch however long the log is.
namespace EventStream
{
enum class End { Done, Cancelled, Unreadable, Stopped };

// Decoding threads to use: the processors, at most 8.
unsigned threadCount();

std::unique_ptr<Event> decode(const char *line, size_t size);

// Reads positions 0..count()-1 of generator, batchSize at a time. The lines of a batch
// are split into consecutive chunks, one per thread; take() is called for each decoded
// event of a chunk, on that chunk's thread, in order, with the chunk's own Chunk (so it
// may format or measure without locks). When the batch is done, sink() gets the chunks
// in order on the calling thread; it answers false to stop. Lines that are not events
// are skipped.
// Runs work(0) .. work(count - 1) on the calling thread and the pool's threads at once
// and returns when all are done. The threads live as long as the pool, so that what they
// keep per thread (caches of texts) lasts for a whole job.
class WorkerPool
{
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    unsigned size() const
    {
        return unsigned(m_threads.size()) + 1;
    }
    void run(size_t count, const std::function<void(size_t index)> &work);

private:
    void serve(size_t index);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(size_t)> *m_work = nullptr;
    size_t m_count = 0;
    quint64 m_round = 0;
    size_t m_busy = 0;
    bool m_quit = false;
};

// Reads positions 0..count()-1 of generator, batchSize at a time. The lines of a batch
// are split into consecutive chunks, one per thread; take() is called for each decoded
// event of a chunk, on that chunk's thread, in order, with the chunk's own Chunk (so it
// may format or measure without locks). When the batch is done, sink() gets the chunks
// in order on the calling thread; it answers false to stop. Lines that are not events
// are skipped.
template<typename Chunk>
End run(const EventGenerator &generator, int batchSize, const JobControl &control,
        const std::function<void(const Event &event, Chunk &chunk)> &take, const std::function<bool(Chunk &chunk)> &sink)
{
    const int total = generator.count();
    batchSize = std::max(batchSize, 1);
    WorkerPool pool(total > 64 ? threadCount() : 1);
    LineBatch batch;
    int lastPercent = -1;
    for (int position = 0; position < total; position += batchSize) {
        if (control.cancelled())
            return End::Cancelled;
        if (!generator.lines(position, std::min(batchSize, total - position), batch))
            return End::Unreadable;
        const size_t lines = batch.size();
        // Small batches are not worth a thread.
        const size_t chunkCount = std::max<size_t>(1, std::min<size_t>(pool.size(), lines / 64));
        std::vector<Chunk> chunks(chunkCount);
        pool.run(chunkCount, [&](size_t c) {
            const size_t from = lines * c / chunkCount;
            const size_t to = lines * (c + 1) / chunkCount;
            for (size_t i = from; i < to; ++i) {
                if (const std::unique_ptr<Event> event = decode(batch.line(i), batch.lineSize(i)))
                    take(*event, chunks[c]);
            }
        });
        for (Chunk &chunk : chunks) {
            if (!sink(chunk))
                return End::Stopped;
        }
        if (control.progress) {
            const int percent = int(qint64(std::min(position + batchSize, total)) * 100 / total);
            if (percent > lastPercent) {
                lastPercent = percent;
                control.progress(percent);
            }
        }
    }
    return End::Done;
}
}
