/*
 * Follows a log file from the GUI thread while it grows and rotates. A watcher change calls
 * refresh, which asks the loader thread for a count. counted stores that count as the round's
 * target, and loadNext asks for pages. pageArrived takes ownership of the events, checks that the
 * file is still the same one and records each soak event with its arrival time and file index. It
 * then loads again or ends the round. m_busy allows one round at a time, and m_pending makes
 * finishRound start one more.
 */
#include "SoakFollower.h"

#include "AsyncLoader.h"
#include "Event.h"
#include "LogFileWatcher.h"
#include "LogParser.h"

#include <algorithm>

namespace
{
// The soak's events carry their number in the message ID, "soak-<n>"; 0 for any other line.
qint64 sequenceOf(const Event &event)
{
    const QString &id = event.messageId();
    if (!id.startsWith(QLatin1String("soak-"))) {
        return 0;
    }
    bool ok = false;
    // Skips the five characters of "soak-": "soak-17" gives 17, while "soak-x" fails toLongLong
    // and gives 0.
    const qint64 seq = id.midRef(5).toLongLong(&ok);
    return ok ? seq : 0;
}
}

SoakFollower::SoakFollower(const QString &path, int intervalMs, unsigned workers, std::function<qint64()> clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_parser(std::make_unique<LogParser>(path))
{
    m_parser->setWorkerCount(workers);
    m_loader = new AsyncLoader(m_parser.get());
    // After the move, count and load requests sent by signal are queued to m_thread instead of
    // running on the GUI thread.
    m_loader->moveToThread(&m_thread);
    auto *pages = new PageReceiver(m_loader, this);
    connect(m_loader, &AsyncLoader::countFinished, this, &SoakFollower::counted);
    // A direct connection runs pageArrived in whichever thread emits pageReceived.
    connect(pages, &PageReceiver::pageReceived, this, &SoakFollower::pageArrived, Qt::DirectConnection);
    connect(m_loader, &AsyncLoader::loadFailed, this, &SoakFollower::loadFailed);
    connect(&m_thread, &QThread::finished, m_loader, &QObject::deleteLater);
    connect(this, &SoakFollower::countRequest, m_loader, &AsyncLoader::asyncCheckedCount);
    connect(this, &SoakFollower::loadRequest, m_loader, &AsyncLoader::asyncLoad);
    m_thread.start();

    m_watcher = new LogFileWatcher(path, this);
    m_watcher->setInterval(intervalMs);
    connect(m_watcher, &LogFileWatcher::changed, this, &SoakFollower::refresh);
    m_watcher->setActive(true);
}

SoakFollower::~SoakFollower()
{
    // The thread must have ended before the members are destroyed; m_parser, which the loader
    // uses, is destroyed after m_thread.
    m_parser->stop();
    m_thread.quit();
    m_thread.wait();
}

void SoakFollower::refresh()
{
    // Many changes during one round still lead to only one extra round.
    if (m_busy) {
        m_pending = true;
        return;
    }
    m_busy = true;
    m_pending = false;
    ++m_refreshes;
    Q_EMIT countRequest();
}

void SoakFollower::counted(int count)
{
    if (count < 0) {
        // Between a rename and the new file, or a check that met no event yet.
        ++m_countFailures;
        finishRound();
        return;
    }
    m_target = count;
    loadNext();
}

void SoakFollower::loadNext()
{
    // The page starts one position back to recheck the last event taken. With m_known 1500 and
    // target 4000 it asks for (1499, 1000). When m_known equals the target it still loads that one
    // event.
    if (m_known > 0 && m_known <= m_target) {
        // One position back: the event taken last must still be there, or the file changed.
        Q_EMIT loadRequest(m_known - 1, std::min(pageSize, m_target - m_known + 1));
    } else if (m_known == 0 && m_target > 0) {
        Q_EMIT loadRequest(0, std::min(pageSize, m_target));
    } else if (m_known > m_target) {
        // Fewer events than taken: another file (or a truncated one) is at the path.
        m_known = 0;
        ++m_file;
        loadNext();
    } else {
        finishRound();
    }
}

void SoakFollower::pageArrived(std::vector<Event *> events)
{
    std::vector<std::unique_ptr<Event>> page;
    page.reserve(events.size());
    for (Event *event : events) {
        page.emplace_back(event);
    }
    ++m_pageLoads;
    const qint64 now = m_clock();

    size_t first = 0;
    if (m_known > 0) {
        // Event numbers are 1-based, so the event at position m_known - 1 must have number m_known
        // and the same sequence as before.
        if (page.empty() || page.front()->number() != m_known || sequenceOf(*page.front()) != m_lastSeq) {
            m_known = 0;
            ++m_file;
            loadNext();
            return;
        }
        first = 1;
    }
    const int before = m_known;
    for (size_t i = first; i < page.size(); ++i) {
        const Event &event = *page[i];
        const int position = event.number() - 1;
        if (position != m_known) {
            // With m_known 10 and event number 13 (position 12), two holes are added.
            m_holes += std::max(0, position - m_known);
        }
        const qint64 seq = sequenceOf(event);
        if (seq == 0) {
            ++m_foreign;
        } else {
            m_seen.push_back(Seen{seq, now, m_file});
            if (seq > m_lastSeen.load()) {
                m_lastSeen = seq;
            }
        }
        m_known = position + 1;
        m_lastSeq = seq;
    }
    // The page held only the rechecked event.
    if (m_known == before) {
        // The file shrank under the round; its change notification brings the next one.
        finishRound();
        return;
    }
    if (m_known < m_target) {
        loadNext();
    } else {
        finishRound();
    }
}

void SoakFollower::loadFailed()
{
    ++m_countFailures;
    // Marks a round as pending so a failed load is retried.
    m_pending = true;
    finishRound();
}

void SoakFollower::finishRound()
{
    m_busy = false;
    if (m_pending) {
        refresh();
    }
}
