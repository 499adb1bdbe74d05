#pragma once

#include "AbstractLogParser.h"
#include "MapForCounts.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Event;
struct LineBatch;
struct LineCopy;
struct PageGate;

Q_DECLARE_METATYPE(std::vector<Event *>)
Q_DECLARE_METATYPE(std::vector<AbstractLogParser::DamagedEvents>)
Q_DECLARE_METATYPE(std::shared_ptr<const Event>)

// Runs parser requests on the thread it is moved to and answers with signals.
//
// Set-up by an owner, in this order: create the parser; create the loader with it and
// move the loader to the owner's QThread; optionally create a PageReceiver for it (see
// below); connect the loader's signals to the owner's slots (automatic connections, so
// they arrive queued); connect QThread::finished to the loader's deleteLater; connect
// the owner's request signals to the slots; start the thread.
// Tear-down: call the parser's stop(), quit and wait for the thread (the loader deletes
// itself when it finishes), then delete the parser.
//
// Pages in flight: loadFinished hands ownership of its events to the receiver. A queued
// page whose receiver is destroyed before delivery would be lost, so an owner that may go
// away while requests run receives pages through a PageReceiver, which deletes what is
// still queued when it dies; pages produced after that are deleted by the loader. A page
// that no slot is connected to is deleted as well.
class AsyncLoader : public QObject
{
    Q_OBJECT
public:
    // Not owned: the creator of the parser deletes it after the loader's thread finished.
    explicit AsyncLoader(AbstractLogParser *parser, QObject *parent = nullptr);
    ~AsyncLoader() override;

    AbstractLogParser *parser() const
    {
        return m_parser;
    }

    // A fresh id for requestSingle, unique in the process: the answers of every
    // requester on the loader reach every one of them, each keeps its own.
    static quint64 nextRequest();

    // Stored lines of a range as runs of file bytes (AbstractLogParser::copyStrings);
    // direct calls from any thread, serialised by the parser like asyncLoadStrings.
    bool asyncCopyStrings(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write);

public Q_SLOTS:
    void asyncCount();
    // The count of a log tab: -1 as well when the file is not a log (the format check
    // runs here, off the GUI thread).
    void asyncCheckedCount();
    void asyncCountForSummary();
    // The summary of a log tab's file: answered with summaryRefused instead when the file
    // cannot be opened or is not a log (the check runs here, off the GUI thread); an
    // empty file is a log without events.
    void asyncCheckedCountForSummary();
    void asyncLoad(int position, int count);
    // The event at position, read on the loader's thread (after whatever runs there) and
    // answered with singleLoaded: the way for the GUI thread, which must not wait for a
    // running scan. request is the asker's id (nextRequest).
    void requestSingle(quint64 request, int position);
    // Called synchronously from other threads (export and print jobs); the parser
    // serialises it with the loader thread, so it waits for a running scan: never call it
    // on the GUI thread. The caller owns the event.
    std::unique_ptr<Event> asyncLoadSingle(int position);
    // The visible position of the newest event dated in [start, end)
    // (AbstractLogParser::newestIn), read on the loader's thread and answered with
    // newestFound; request is the asker's id (nextRequest).
    void requestNewestIn(quint64 request, qint64 start, qint64 end);

    std::string asyncLoadSingleString(int position);
    // Stored lines of a range in one read (whole-log export and print); direct calls
    // from any thread, serialised by the parser like the two above.
    bool asyncLoadStrings(int position, int count, LineBatch &batch);

Q_SIGNALS:
    // Visible count after a refresh; -1 when the log cannot be opened.
    void countFinished(int count);
    // Emitted right before every countFinished: the lines of the visible part that are
    // not events (AbstractLogParser::unreadLines), 0 when the log cannot be opened.
    void unreadLinesCounted(qint64 lines);
    // Emitted right before every countFinished as well: the damaged parts of a compressed
    // log (AbstractLogParser::damagedEvents), empty when the log is whole or cannot be
    // opened.
    void damageCounted(std::vector<AbstractLogParser::DamagedEvents> damaged);
    // Emitted right before a countFinished of -1: why the log cannot be opened
    // (AbstractLogParser::failure), empty when the log cannot tell.
    void failureCounted(QString failure);
    // A page could not be read because the log cannot be opened.
    void loadFailed();
    // The page's events in file order; the receiver owns them.
    void loadFinished(std::vector<Event *> events);
    // Indexing progress 0..100, re-emitted directly from the thread the parser reports on.
    void percentRead(int percent);
    void countsForSummaryFinished(MapForCounts counts);
    // The answer to asyncCheckedCountForSummary for a file that is not a readable log.
    void summaryRefused();
    // The answer to requestNewestIn: -1 when no visible event is dated in the span.
    void newestFound(quint64 request, qint64 position);
    // The answer to requestSingle: the event at position, null when position is outside
    // the log or its line can no longer be read.
    void singleLoaded(quint64 request, int position, std::shared_ptr<const Event> event);

private:
    friend class PageReceiver;
    void attachGate(const std::shared_ptr<PageGate> &gate);
    void deliver(std::vector<Event *> events);
    void finishCount(int count);

    AbstractLogParser *m_parser = nullptr;
    std::mutex m_gateMutex; // guards m_gate
    std::shared_ptr<PageGate> m_gate; // set by a PageReceiver; null without one
};

// Shared by a loader and its PageReceiver: open while the receiver can take pages.
struct PageGate {
    std::mutex mutex; // held while a page is posted and while the receiver closes the gate
    bool open = true;
};

// The receiving end of a loader's pages on the thread that creates it (the GUI thread).
// It takes every page and passes it on with pageReceived; pages still queued for it when
// it is destroyed are deleted, and from then on the loader deletes new pages itself, so
// no event is leaked whichever of the two goes first.
class PageReceiver : public QObject
{
    Q_OBJECT
public:
    // Create before the loader's thread starts; lives on the creating thread and must be
    // destroyed there.
    explicit PageReceiver(AsyncLoader *loader, QObject *parent = nullptr);
    ~PageReceiver() override;

Q_SIGNALS:
    // Emitted on this object's thread; the slot connected directly takes ownership of
    // the events. With nothing connected the page is deleted.
    void pageReceived(std::vector<Event *> events);

private:
    void receive(std::vector<Event *> events);

    std::shared_ptr<PageGate> m_gate = std::make_shared<PageGate>();
    bool m_closing = false;
};
