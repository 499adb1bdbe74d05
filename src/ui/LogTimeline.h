#pragma once

#include "TimelineCounts.h"

#include <QObject>

#include <memory>

class AsyncLoader;
struct FilterPack;
class LogWidget;
class QSplitter;
class TimelineWidget;

// The timeline strip of one log tab and its ties to the tab. After every count of the
// tab, the counts the index scan gathered for the events added since the last time are
// taken from the parser on the loader thread and reach the strip ahead of the page, so
// the strip grows with the table without reading the log. A click on a bar pages the
// table to the newest event of the bucket and selects it; a span chosen on the strip
// asks for a filter of that time span. GUI thread, except the tasks it runs on the
// loader's thread: the bucket's newest event is looked up there too, so a click never
// waits for a running scan or job.
class LogTimeline : public QObject
{
    Q_OBJECT
public:
    // The strip goes into splitter above what the splitter already holds. The loader's
    // parser is read on the loader's thread only.
    LogTimeline(LogWidget *tab, AsyncLoader *loader, QSplitter *splitter);
    ~LogTimeline() override;

    TimelineWidget *widget() const
    {
        return m_widget;
    }

Q_SIGNALS:
    // Only "From" and "To" set: the span's first and last minute.
    void filterRequest(const FilterPack &filter);

private:
    void countRequested();
    void apply(const TimelineUpdate &update);
    // Asks the loader for the bucket's newest event; showNewest takes the answer.
    void showNewestIn(qint64 start, qint64 end);
    void showNewest(quint64 request, qint64 position);
    void chooseSpan(qint64 start, qint64 end);
    // Selects the event at m_pendingPosition when the table shows it; false when not.
    bool selectPending();
    // After each page load while a click waits.
    void pageShown();

    LogWidget *m_tab = nullptr; // parent
    AsyncLoader *m_loader = nullptr; // the tab's; lives on the tab's thread
    TimelineWidget *m_widget = nullptr; // owned by the splitter
    // Where the next update of the counts starts; read and written on the loader's thread only.
    std::shared_ptr<TimelineCursor> m_cursor;
    int m_pendingPosition = -1; // the event a click asked for, until the table shows it
    quint64 m_clickRequest = 0; // the latest click's lookup; answers to earlier ones are dropped
};
