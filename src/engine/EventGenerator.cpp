#include "EventGenerator.h"

#include "AsyncLoader.h"
#include "Event.h"

EventGenerator::EventGenerator(AsyncLoader *loader, int count)
    : m_loader(loader)
{
    setCount(count);
}

std::unique_ptr<Event> EventGenerator::event(int position) const
{
    if (!inRange(position))
        return nullptr;
    return m_loader->asyncLoadSingle(position);
}

std::string EventGenerator::rawLine(int position) const
{
    if (!inRange(position))
        return {};
    return m_loader->asyncLoadSingleString(position);
}
