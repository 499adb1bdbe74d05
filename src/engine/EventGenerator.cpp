#include "EventGenerator.h"

#include "AsyncLoader.h"
#include "Event.h"
#include "LineBatch.h"

#include <algorithm>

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

bool EventGenerator::lines(int position, int count, LineBatch &batch) const
{
    batch.clear();
    if (!m_loader)
        return false;
    // Clipped to the count the tab showed: lines appended since belong to no job.
    const qint64 first = std::max(position, 0);
    const qint64 last = std::min<qint64>(qint64(position) + std::max(count, 0), this->count());
    if (first >= last)
        return true;
    return m_loader->asyncLoadStrings(int(first), int(last - first), batch);
}

bool EventGenerator::copyLines(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write) const
{
    if (!m_loader)
        return false;
    const qint64 first = std::max(position, 0);
    const qint64 last = std::min<qint64>(qint64(position) + std::max(count, 0), this->count());
    if (first >= last)
        return true;
    return m_loader->asyncCopyStrings(int(first), int(last - first), copy, write);
}
