#pragma once

#include <QDateTime>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Event;

// Full records at speed. The fast reading takes a line through the SIMD JSON parser and
// builds the record from what it found (for the common line, a walk over the parser's
// first-stage marks; else its document), without the Qt JSON objects; where the two
// parsers might read a line differently (escaped surrogates, repeated keys, numbers the
// Qt parser refuses or converts its own way, unknown keys whose order is not plain byte
// order, arrays or objects as parameter, group or unknown-member values, lines longer than MaxFastLine, invalid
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

    // The one switch of the fast readings, records and line scanners (FastLine) alike:
    // true when the environment variable KELV_REFERENCE_PATH is set to anything but ""
    // or "0", or when the program was built without the SIMD parser. Every fast reading
    // then answers Unsure, so that whole results can be compared with the reference path
    // alone.
    static bool referenceOnly();
    // Overrides the environment for this process (tests and measurements compare both
    // paths in one run).
    static void setReferenceOnly(bool referenceOnly);

    // The fast reading of one line ("\n" may be included). Reentrant; each thread keeps
    // its own parser.
    static Outcome decodeFast(const char *data, std::size_t size, std::unique_ptr<Event> &event);

    // An ISO 8601 date-time read exactly as QDateTime::fromString(text, Qt::ISODate)
    // reads the same text as UTF-8, without the detour through QString for the forms
    // journals carry.
    static QDateTime isoDateTime(std::string_view text);
};
