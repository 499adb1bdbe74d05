/*
 * Reads single events, stored lines and raw byte runs of a log through the tab's loader, and
 * always measures positions against the count the tab last set. Single reads give null or an empty
 * string outside 0..count()-1 or without a loader. Batch reads clip the request to that range and
 * answer true for an empty range without touching the loader.
 */
#include "EventGenerator.h"

#include "AsyncLoader.h"
#include "Event.h"
#include "LineBatch.h"

#include <algorithm>

namespace
{
// The positions [first, last) of a request for count lines from position, clipped to the
// count the tab showed: lines appended since belong to no job.
struct Clipped {
    // Example: position -3, count 10, shown 5 gives first 0 and last min(7, 5) = 5. The sum is
    // taken in qint64 so a large count cannot overflow int, and a negative count adds nothing,
    // leaving the range empty.
    Clipped(int position, int count, int shown)
        : first(std::max(position, 0))
        , last(std::min<qint64>(qint64(position) + std::max(count, 0), shown))
    {
    }
    bool empty() const
    {
        return first >= last;
    }
    qint64 first;
    qint64 last;
};
}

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
    // Clearing first means a false or empty answer never leaves lines from an earlier call in the
    // batch.
    batch.clear();
    if (!m_loader)
        return false;
    // count() is read once here, so the clip uses one value even if the tab publishes a new count
    // meanwhile.
    const Clipped range(position, count, this->count());
    if (range.empty())
        return true;
    return m_loader->asyncLoadStrings(int(range.first), int(range.last - range.first), batch);
}

bool EventGenerator::copyLines(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write) const
{
    if (!m_loader)
        return false;
    const Clipped range(position, count, this->count());
    if (range.empty())
        return true;
    return m_loader->asyncCopyStrings(int(range.first), int(range.last - range.first), copy, write);
}
