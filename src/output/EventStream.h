#pragma once

#include "EventGenerator.h"
#include "EventWriters.h"
#include "LineBatch.h"

#include <QByteArray>

#include <algorithm>
#include <functional>
#include <memory>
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
template<typename Chunk>
End run(const EventGenerator &generator, int batchSize, const JobControl &control,
        const std::function<void(const Event &event, Chunk &chunk)> &take, const std::function<bool(Chunk &chunk)> &sink)
{
    const int total = generator.count();
    batchSize = std::max(batchSize, 1);
    const unsigned threads = threadCount();
    LineBatch batch;
    int lastPercent = -1;
    for (int position = 0; position < total; position += batchSize) {
        if (control.cancelled())
            return End::Cancelled;
        if (!generator.lines(position, std::min(batchSize, total - position), batch))
            return End::Unreadable;
        const size_t lines = batch.size();
        // Small batches are not worth a thread.
        const size_t chunkCount = std::max<size_t>(1, std::min<size_t>(threads, lines / 64));
        std::vector<Chunk> chunks(chunkCount);
        const auto work = [&](size_t c) {
            const size_t from = lines * c / chunkCount;
            const size_t to = lines * (c + 1) / chunkCount;
            for (size_t i = from; i < to; ++i) {
                if (const std::unique_ptr<Event> event = decode(batch.line(i), batch.lineSize(i)))
                    take(*event, chunks[c]);
            }
        };
        std::vector<std::thread> helpers;
        helpers.reserve(chunkCount - 1);
        for (size_t c = 1; c < chunkCount; ++c)
            helpers.emplace_back(work, c);
        work(0);
        for (std::thread &helper : helpers)
            helper.join();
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
