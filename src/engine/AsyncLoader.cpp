/*
 * Turns parser calls into slots that answer with signals, and passes pages of events across
 * threads without leaking them. Every count slot ends in finishCount, which emits the unread
 * lines, the damage and, on failure, the reason, and only then countFinished. Pages go through
 * deliver. With a PageGate set by a PageReceiver, a page is posted only while the gate is open,
 * under the gate's mutex. Without a gate, it is posted only when some slot is connected; otherwise
 * it is deleted. PageReceiver closes the gate when it dies and deletes the pages still queued for
 * it.
 */
#include "AsyncLoader.h"

#include "Event.h"
#include "LineBatch.h"

#include <QCoreApplication>
#include <QMetaMethod>

AsyncLoader::AsyncLoader(AbstractLogParser *parser, QObject *parent)
    : QObject(parent)
    , m_parser(parser)
{
    // Registering these types by name lets them travel as arguments of queued connections to
    // receivers on other threads.
    qRegisterMetaType<std::vector<Event *>>("std::vector<Event *>");
    qRegisterMetaType<MapForCounts>("MapForCounts");
    qRegisterMetaType<std::vector<AbstractLogParser::DamagedEvents>>("std::vector<AbstractLogParser::DamagedEvents>");
    qRegisterMetaType<std::shared_ptr<const Event>>("std::shared_ptr<const Event>");
    // Direct: progress leaves from whichever thread the parser reports on (a worker during
    // a full rebuild); receivers on other threads get it queued.
    if (m_parser) {
        connect(m_parser, &AbstractLogParser::percentRead, this, &AsyncLoader::percentRead, Qt::DirectConnection);
    }
}

AsyncLoader::~AsyncLoader() = default;

void AsyncLoader::asyncCount()
{
    finishCount(m_parser ? m_parser->count() : -1);
}

void AsyncLoader::asyncCheckedCount()
{
    finishCount(m_parser ? m_parser->checkedCount() : -1);
}

void AsyncLoader::finishCount(int count)
{
    // Here count >= 0 means a parser exists, because a null parser is answered with -1 by both
    // callers.
    Q_EMIT unreadLinesCounted(count >= 0 ? m_parser->unreadLines() : 0);
    Q_EMIT damageCounted(count >= 0 ? m_parser->damagedEvents() : std::vector<AbstractLogParser::DamagedEvents>());
    if (count < 0) {
        Q_EMIT failureCounted(m_parser ? m_parser->failure() : QString());
    }
    Q_EMIT countFinished(count);
}

void AsyncLoader::asyncCountForSummary()
{
    Q_EMIT countsForSummaryFinished(m_parser ? m_parser->countForSummary() : MapForCounts());
}

void AsyncLoader::asyncCheckedCountForSummary()
{
    // The check and the count are two operations; a file replaced in between is counted
    // as what it is then, as any refresh would.
    if (!m_parser || m_parser->checkedCount() < 0) {
        Q_EMIT summaryRefused();
        return;
    }
    Q_EMIT countsForSummaryFinished(m_parser->countForSummary());
}

void AsyncLoader::asyncLoad(int position, int count)
{
    AbstractLogParser::LoadResult result;
    if (m_parser) {
        result = m_parser->load(position, count);
    }
    if (!result.ok) {
        // A failed read normally leaves events empty; deleting them anyway keeps the loader the
        // owner of anything a failure returned.
        qDeleteAll(result.events);
        Q_EMIT loadFailed();
        return;
    }
    deliver(std::move(result.events));
}

quint64 AsyncLoader::nextRequest()
{
    // The counter is a function-local static atomic, so ids grow across every loader in the
    // process and on any thread. The first id is 1, so 0 never names a request.
    static std::atomic<quint64> last{0};
    return ++last;
}

void AsyncLoader::requestSingle(quint64 request, int position)
{
    // The event becomes a shared_ptr so one event can be queued to every connected requester and
    // is freed after the last of them lets it go.
    std::shared_ptr<const Event> event = asyncLoadSingle(position);
    Q_EMIT singleLoaded(request, position, std::move(event));
}

void AsyncLoader::requestNewestIn(quint64 request, qint64 start, qint64 end)
{
    Q_EMIT newestFound(request, m_parser ? m_parser->newestIn(start, end) : -1);
}

std::unique_ptr<Event> AsyncLoader::asyncLoadSingle(int position)
{
    return m_parser ? m_parser->loadSingle(position) : nullptr;
}

std::string AsyncLoader::asyncLoadSingleString(int position)
{
    return m_parser ? m_parser->loadSingleString(position) : std::string();
}

bool AsyncLoader::asyncLoadStrings(int position, int count, LineBatch &batch)
{
    if (!m_parser) {
        batch.clear();
        return false;
    }
    return m_parser->loadStrings(position, count, batch);
}

bool AsyncLoader::asyncCopyStrings(int position, int count, LineCopy &copy, const std::function<bool(const LineCopy &copy)> &write)
{
    // With a null parser this returns false without ever calling write.
    return m_parser && m_parser->copyStrings(position, count, copy, write);
}

void AsyncLoader::attachGate(const std::shared_ptr<PageGate> &gate)
{
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_gate = gate;
}

void AsyncLoader::deliver(std::vector<Event *> events)
{
    std::shared_ptr<PageGate> gate;
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        // The gate pointer is copied under m_gateMutex so attachGate may run meanwhile; the gate's
        // own mutex is taken separately below.
        gate = m_gate;
    }
    if (gate) {
        // Posting under the gate's lock: the receiver either gets the page queued before it
        // closes (and drains it) or the page is deleted here.
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->open) {
            Q_EMIT loadFinished(events);
            return;
        }
    } else if (isSignalConnected(QMetaMethod::fromSignal(&AsyncLoader::loadFinished))) {
        Q_EMIT loadFinished(events);
        return;
    }
    qDeleteAll(events);
}

PageReceiver::PageReceiver(AsyncLoader *loader, QObject *parent)
    : QObject(parent)
{
    if (loader) {
        loader->attachGate(m_gate);
        connect(loader, &AsyncLoader::loadFinished, this, &PageReceiver::receive);
    }
}

PageReceiver::~PageReceiver()
{
    {
        std::lock_guard<std::mutex> lock(m_gate->mutex);
        m_gate->open = false;
    }
    // Nothing is posted any more; what is already queued comes here to be deleted.
    m_closing = true;
    // This synchronously delivers the receive calls still queued for this object; with m_closing
    // set, each one deletes its page.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void PageReceiver::receive(std::vector<Event *> events)
{
    // A page that arrives while closing, or with nothing connected to pageReceived, has no owner
    // to take it, so it is deleted here.
    if (m_closing || !isSignalConnected(QMetaMethod::fromSignal(&PageReceiver::pageReceived))) {
        qDeleteAll(events);
        return;
    }
    Q_EMIT pageReceived(events);
}
