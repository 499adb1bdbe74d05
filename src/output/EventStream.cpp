/*
 * Turns a log's stored lines into events for the batch pipeline. readLines fills a LineBatch with
 * whole lines through the generator, and decode parses one line. unchanged reads the last line
 * again to check that the copy still matches the log.
 */
#include "EventStream.h"

#include "Event.h"

#include <cstring>

namespace EventStream
{
std::unique_ptr<Event> decode(const char *line, size_t size)
{
    // fromRawData does not copy, so the line must stay valid while it is decoded.
    return Event::fromJsonLine(QByteArray::fromRawData(line, int(size)));
}

bool readLines(const EventGenerator &generator, int position, int count, LineCopy &copy, LineBatch &batch)
{
    batch.clear();
    // Runs hold whole lines, each ending in "\n" but perhaps the file's last one.
    return generator.copyLines(position, count, copy, [&batch](const LineCopy &read) {
        for (const std::string_view &run : read.runs) {
            const size_t base = batch.data.size();
            batch.data.append(run.data(), run.size());
            // Taken after append, which may move the buffer. Ends are offsets from the batch's
            // start, so a run "a\nbc" at base 0 adds ends 2 and 4.
            const char *const start = batch.data.data() + base;
            const char *from = start;
            const char *const end = start + run.size();
            while (from < end) {
                const void *newline = std::memchr(from, '\n', size_t(end - from));
                const char *lineEnd = newline ? static_cast<const char *>(newline) + 1 : end;
                batch.ends.push_back(base + size_t(lineEnd - start));
                from = lineEnd;
            }
        }
        return true;
    });
}

bool unchanged(const EventGenerator &generator, LineCopy &copy)
{
    const int last = generator.count() - 1;
    return last < 0 || generator.copyLines(last, 1, copy, [](const LineCopy &) { return true; });
}
}
