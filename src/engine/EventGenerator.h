#pragma once

#include <QMetaType>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class AsyncLoader;
class Event;
struct LineBatch;
struct LineCopy;

// A log tab's loader together with the number of visible events of its last count:
// single events and stored lines of that log, read by 0-based position.
// The tab owns it and updates the count on the GUI thread (never while an export or
// print job is reading); event() and rawLine() may be called from any thread, the
// engine serialises them with the tab's loader thread.
class EventGenerator
{
public:
    EventGenerator() = default;
    EventGenerator(AsyncLoader *loader, int count);
    EventGenerator(const EventGenerator &) = delete;
    EventGenerator &operator=(const EventGenerator &) = delete;

    AsyncLoader *loader() const
    {
        return m_loader;
    }
    void setLoader(AsyncLoader *loader)
    {
        m_loader = loader;
    }
    int count() const
    {
        return m_count.load(std::memory_order_acquire);
    }
    void setCount(int count)
    {
        m_count.store(count < 0 ? 0 : count, std::memory_order_release);
    }

    // A fresh event read from the file (number left 0); null when position is outside
    // 0..count()-1 or the line can no longer be read. The caller owns the event.
    std::unique_ptr<Event> event(int position) const;
    // The stored line, line end included; empty when position is outside 0..count()-1.
    std::string rawLine(int position) const;
    // The stored lines of positions [position, position + count) within 0..count()-1, in
    // one read of the log (a whole-log job reads page-sized batches through this instead
    // of one locked read per line). Lines that can no longer be read are left out; false
    // when the log cannot be opened.
    bool lines(int position, int count, LineBatch &batch) const;
    // The stored lines of the same positions as runs of bytes taken straight from the
    // file, several whole lines to a run where they follow one another, handed to write
    // a read block at a time (AbstractLogParser::copyStrings). One copy serves a whole
    // job: it ties the job's calls to one index and keeps the read buffer. False when the
    // log cannot be opened, its index was rebuilt since the job's first call, a line can
    // no longer be read in full, or write answers false.
    bool copyLines(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write) const;

private:
    bool inRange(int position) const
    {
        return m_loader && position >= 0 && position < count();
    }

    AsyncLoader *m_loader = nullptr; // not owned; lives as long as the tab's thread
    std::atomic<int> m_count{0};
};

// Carried by LogWidget::showDetails; registered when the first tab is built.
Q_DECLARE_METATYPE(const EventGenerator *)
