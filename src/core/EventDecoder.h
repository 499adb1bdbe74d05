#pragma once

#include <QDateTime>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Event;

// Full records at speed. The fast reading takes a line through the SIMD JSON parser and
// builds the record from its document, without the Qt JSON objects; where the two
// parsers might read a line differently (escaped surrogates, repeated keys, numbers the
// Qt parser refuses or converts its own way, unknown keys whose order is not plain byte
// order, arrays or objects as parameter values, lines longer than MaxFastLine, invalid
// UTF-8, deep nesting) it declines, and Event::fromJsonLineReference reads the line.
// Either way the record equals the reference reading field by field.
class EventDecoder
{
public:
    enum Outcome {
        Decoded, // event holds the record
        NotEvent, // the reference reading rejects the line; event is null
        Unsure, // only the reference reading can tell; event is null
    };

    // Lines longer than this are always left to the reference reading.
    static constexpr std::size_t MaxFastLine = 1024 * 1024;

    // True when the environment variable KELV_REFERENCE_PATH is set to anything but ""
    // or "0", or when the program was built without the SIMD parser: the fast reading
    // then always answers Unsure, so that whole results can be compared with the
    // reference path alone.
    static bool referenceOnly();
    // Overrides the environment for this process (tests and measurements compare both
    // paths in one run).
    static void setReferenceOnly(bool referenceOnly);

    // The fast reading of one line ("\n" may be included). Reentrant; each thread keeps
    // its own parser.
    static Outcome decodeFast(const char *data, std::size_t size, std::unique_ptr<Event> &event);

    // The records of a batch of lines, in the same order: result[i] is the record of
    // lines[i], null for a line that is not an event (as Event::fromJsonLine, number 0).
    // The lines are read on up to `threads` threads at once (0: one per processor): the
    // calling thread and threads of a process-wide pool that keep their parsers and text
    // caches from batch to batch. Returns when all are done. Any thread may call it,
    // several at once (while one caller has the pool, the others decode alone). Small
    // batches stay on the calling thread.
    //
    // For a whole-log job that reads raw lines in batches (AbstractLogParser::loadStrings,
    // EventGenerator::lines), wrap the batch's lines as views:
    //     std::vector<std::string_view> views;
    //     for (size_t i = 0; i < batch.size(); ++i)
    //         views.emplace_back(batch.line(i), batch.lineSize(i));
    //     std::vector<std::unique_ptr<Event>> events = EventDecoder::decodeLines(views);
    // Batches of about a thousand lines suit best: the records of a batch are still in the
    // processors' caches when they are written out.
    static std::vector<std::unique_ptr<Event>> decodeLines(const std::vector<std::string_view> &lines, unsigned threads = 0);
    static std::vector<std::unique_ptr<Event>> decodeLines(const std::vector<std::string> &lines, unsigned threads = 0);

    // An ISO 8601 date-time read exactly as QDateTime::fromString(text, Qt::ISODate)
    // reads the same text as UTF-8, without the detour through QString for the forms
    // journals carry.
    static QDateTime isoDateTime(std::string_view text);
};
