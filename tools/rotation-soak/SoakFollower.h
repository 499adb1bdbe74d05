#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AsyncLoader;
class Event;
class LogFileWatcher;
class LogParser;

// Follows the main log as a log tab does: a watcher of the path (also across rotation)
// asks for a count on the loader thread, and the events past those already taken are
// loaded page by page. Every event taken is recorded with the time and the file it was
// taken from; a file is known to be another one when the event just before the new
// positions is no longer the one taken there last time. GUI (main) thread.
class SoakFollower : public QObject
{
    Q_OBJECT
public:
    struct Seen {
        qint64 seq = 0; // the event's number
        qint64 atMs = 0; // when the page holding it arrived
        int file = 0; // which file the follower believed it read (0, 1, ... as noticed)
    };

    // clock: milliseconds on the journal's clock. workers: index workers (0: one per processor).
    SoakFollower(const QString &path, int intervalMs, unsigned workers, std::function<qint64()> clock, QObject *parent = nullptr);
    ~SoakFollower() override;

    // The highest event number seen so far; read by the rotator's thread.
    const std::atomic<qint64> &lastSeen() const
    {
        return m_lastSeen;
    }
    bool idle() const
    {
        return !m_busy && !m_pending;
    }
    const std::vector<Seen> &seen() const
    {
        return m_seen;
    }

    int refreshes() const
    {
        return m_refreshes;
    }
    int pageLoads() const
    {
        return m_pageLoads;
    }
    int filesNoticed() const
    {
        return m_file;
    }
    int countFailures() const
    {
        return m_countFailures;
    }
    int holes() const
    {
        return m_holes;
    }
    int foreignLines() const
    {
        return m_foreign;
    }

public Q_SLOTS:
    // What the watcher calls: one round of count and loads, or one more after the running one.
    void refresh();

Q_SIGNALS:
    void countRequest();
    void loadRequest(int position, int count);

private:
    static constexpr int pageSize = 1000;

    void counted(int count);
    void pageArrived(std::vector<Event *> events);
    void loadFailed();
    void loadNext();
    void finishRound();

    std::function<qint64()> m_clock;
    std::unique_ptr<LogParser> m_parser;
    AsyncLoader *m_loader = nullptr; // deleted on m_thread when it finishes
    QThread m_thread;
    LogFileWatcher *m_watcher = nullptr; // child

    bool m_busy = false; // a count or load is in flight
    bool m_pending = false; // a change came in while busy
    int m_target = 0; // the count of the running round
    int m_known = 0; // positions of the current file taken so far
    qint64 m_lastSeq = 0; // the event at position m_known - 1
    int m_file = 0;
    std::atomic<qint64> m_lastSeen{0};
    std::vector<Seen> m_seen;

    int m_refreshes = 0;
    int m_pageLoads = 0;
    int m_countFailures = 0;
    int m_holes = 0; // positions inside a page that yielded no event
    int m_foreign = 0; // events that are not the soak's
};
