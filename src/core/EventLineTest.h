#pragma once

#include <QByteArray>

struct FastLineFields;

// The one answer to "is this journal line an event" used by every index scan.
// It must accept exactly the lines that Event::fromJsonLine accepts; it may decide
// without building the whole record. Reentrant: called by several workers at once.
namespace EventLineTest
{
bool isEvent(const QByteArray &line);
// The same for a line in a reader's buffer; padded: FastLine::Padding readable bytes
// follow it, so the fast reading needs no copy.
bool isEvent(const char *data, qsizetype size, bool padded);
// The same, and for an event its date as msecs since the epoch and its priority, as the
// record would hold them (the timeline of the index counts them).
bool isEvent(const char *data, qsizetype size, bool padded, qint64 *msecs, qint32 *priority);
// The priority word of a line the fast reading read: false when only the record can tell
// (the word given twice).
bool fastPriority(const FastLineFields &fields, qint32 *priority);
}
