#include "EventStream.h"

#include "Event.h"

namespace EventStream
{
unsigned threadCount()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, 8u);
}

std::unique_ptr<Event> decode(const char *line, size_t size)
{
    return Event::fromJsonLine(QByteArray::fromRawData(line, int(size)));
}
}
