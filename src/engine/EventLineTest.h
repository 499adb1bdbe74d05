#pragma once

#include <QByteArray>

// The one answer to "is this journal line an event" used by every index scan.
// It must accept exactly the lines that Event::fromJsonLine accepts; it may decide
// without building the whole record. Reentrant: called by several workers at once.
namespace EventLineTest
{
bool isEvent(const QByteArray &line);
}
