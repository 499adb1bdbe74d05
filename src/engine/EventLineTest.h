#pragma once

#include <QByteArray>

// The one answer to "is this journal line an event" used by every index scan.
// It must accept exactly the lines that Event::fromJsonLine accepts; it may decide
// without building the whole record. Reentrant: called by several workers at once.
namespace EventLineTest
{
bool isEvent(const QByteArray &line);
// The same for a line in a reader's buffer; padded: FastLine::Padding readable bytes
// follow it, so the fast reading needs no copy.
bool isEvent(const char *data, qsizetype size, bool padded);
}
