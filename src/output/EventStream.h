#pragma once

#include "EventGenerator.h"
#include "EventWriters.h"
#include "LineBatch.h"
#include "LineCopy.h"
#include "WorkerPool.h"

#include <QByteArray>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class Event;

// Every event of a log, read through its generator in batches and decoded on several
// threads while the order is kept. Memory stays at two batches however long the log is.
namespace EventStream
{
enum class End { Done, Cancelled, Unreadable, Stopped };

std::unique_ptr<Event> decode(const char *line, size_t size);

// The stored lines of positions [position, position + count) into batch, read as whole
// lines through EventGenerator::copyLines: false when the log changed since copy's first
// read (its index was rebuilt) or a line can no longer be read in full.
bool readLines(const EventGenerator &generator, int position, int count, LineCopy &copy, LineBatch &batch);
// Whether the log still holds the lines copy read, checked after the last read so that a
// change during the last batch is seen too.
bool unchanged(const EventGenerator &generator, LineCopy &copy);

namespace detail
{
template<typename Chunk>
auto empty(Chunk &chunk, int) -> decltype(chunk.clear(), void())
{
    chunk.clear();
}

template<typename Chunk>
void empty(Chunk &chunk, long)
{
    chunk = Chunk();
}
}

// Reads positions 0..count()-1 of generator, batchSize at a time, and checks at the end
// that the log did not change meanwhile. The lines of a batch are split into consecutive
// chunks; take() is called for each decoded event of a chunk, on the thread that took the
// chunk, in order, with the chunk's own Chunk (so it may format or measure without locks);
// it may keep the event. A Chunk is emptied before it is used again: by its clear() when
// it has one (which may keep its memory), else by a fresh Chunk.
// sink() gets a batch's chunks in order, on the calling thread, while the next batch is
// decoded and the one after it read; it answers false to stop. Lines that are not events
// are skipped.
template<typename Chunk>
End run(const EventGenerator &generator, int batchSize, const JobControl &control,
        const std::function<void(std::unique_ptr<Event> &event, Chunk &chunk)> &take, const std::function<bool(Chunk &chunk)> &sink)
{
    const int total = generator.count();
    batchSize = std::max(batchSize, 1);
    // Small logs are not worth the threads.
    WorkerPool pool(total > 64 ? 0 : 1);
    LineCopy copy;
    LineBatch batches[2];
    std::vector<Chunk> chunks[2];
    bool readOk = true;
    bool sinkOk = true;
    bool pending = false; // chunks[1 - current] wait for sink
    int current = 0;
    int lastPercent = -1;
    if (total > 0 && !readLines(generator, 0, std::min(batchSize, total), copy, batches[0]))
        return End::Unreadable;
    const auto sinkAll = [&sink](std::vector<Chunk> &done) {
        for (Chunk &chunk : done) {
            if (!sink(chunk))
                return false;
        }
        return true;
    };
    for (int position = 0; position < total; position += batchSize) {
        if (control.cancelled())
            return End::Cancelled;
        const LineBatch &batch = batches[current];
        const int next = position + batchSize;
        const bool readNext = next < total;
        const size_t lines = batch.size();
        // Small batches are not worth a thread; several chunks per thread even out lines
        // of different cost.
        const size_t chunkCount = std::max<size_t>(1, std::min<size_t>(pool.size() * 4, lines / 64));
        // Chunks are emptied, not replaced: their memory serves the whole job.
        std::vector<Chunk> &formatted = chunks[current];
        for (Chunk &chunk : formatted)
            detail::empty(chunk, 0);
        formatted.resize(chunkCount);
        std::vector<Chunk> &previous = chunks[1 - current];
        LineBatch &following = batches[1 - current];
        // The read goes first, so that the chunks fill the wait for it.
        const size_t firstChunk = readNext ? 1 : 0;
        const auto work = [&](size_t item) {
            if (item < firstChunk) {
                readOk = readLines(generator, next, std::min(batchSize, total - next), copy, following);
                return;
            }
            const size_t c = item - firstChunk;
            const size_t from = lines * c / chunkCount;
            const size_t to = lines * (c + 1) / chunkCount;
            for (size_t i = from; i < to; ++i) {
                if (std::unique_ptr<Event> event = decode(batch.line(i), batch.lineSize(i)))
                    take(event, formatted[c]);
            }
        };
        pool.run(firstChunk + chunkCount, work, [&] {
            if (pending)
                sinkOk = sinkAll(previous);
        });
        if (!sinkOk)
            return End::Stopped;
        if (!readOk)
            return End::Unreadable;
        pending = true;
        current = 1 - current;
        if (control.progress) {
            const int percent = int(qint64(std::min(next, total)) * 100 / total);
            if (percent > lastPercent) {
                lastPercent = percent;
                control.progress(percent);
            }
        }
    }
    if (pending && !sinkAll(chunks[1 - current]))
        return End::Stopped;
    if (total > 0 && !unchanged(generator, copy))
        return End::Unreadable;
    return End::Done;
}
}
