/*
 * Indexes the lines of a log that pass a filter pack. scan hands updateIndex a worker, DoF, that
 * runs over each range with its own matcher, scanner and fast filter, and records each passing
 * line with its time and priority stamp. setFilter swaps the pack and clears the index state, so
 * the next update rebuilds; matches() answers single events with a matcher built lazily under a
 * separate mutex.
 */
#include "FilteringLogParser.h"

#include "Event.h"
#include "FastLine.h"
#include "FastLineFilter.h"
#include "FilterMatcher.h"
#include "LineReader.h"

FilteringLogParser::FilteringLogParser(const QString &path, const FilterPack &filter, QObject *parent)
    : AbstractLogParser(path, parent)
    , m_filter(filter)
    , m_matcherPack(filter)
{
}

FilteringLogParser::~FilteringLogParser() = default;

void FilteringLogParser::setFilter(const FilterPack &filter)
{
    // Resetting inside runExclusive means no running scan sees a half-cleared index.
    runExclusive([&] {
        m_filter = filter;
        m_offsets.clear();
        m_stamps.clear();
        m_stampsTakenFrom = 0;
        m_lastSize = 0;
        m_resumeAt = 0;
        m_tailTaken = false;
    });
    std::lock_guard<std::mutex> lock(m_matcherMutex);
    m_matcherPack = filter;
    // Dropping the matcher makes the next matches() build one from the new pack.
    m_matcher.reset();
}

FilterPack FilteringLogParser::filter()
{
    FilterPack copy;
    runExclusive([&] {
        copy = m_filter;
    });
    return copy;
}

bool FilteringLogParser::matches(const Event &event) const
{
    std::lock_guard<std::mutex> lock(m_matcherMutex);
    if (!m_matcher) {
        // Built on first use, on the asking thread: never while the tab is being made.
        m_matcher = std::make_unique<FilterMatcher>(m_matcherPack);
    }
    return m_matcher->matches(event);
}

void FilteringLogParser::scan(QIODevice &file)
{
    updateIndex(file, [this](qint64 from, qint64 to) {
        DoF(from, to);
    });
}

static_assert(LineReader::Padding >= size_t(FastLine::Padding), "lines are parsed where they lie");

void FilteringLogParser::DoF(qint64 from, qint64 to)
{
    // A matcher is not shared between threads: each worker prepares its own.
    const FilterMatcher matcher(m_filter);
    FastLineScanner scanner;
    FastLineFilter fast(m_filter);
    // The reader's lines are padded: they are parsed where they lie.
    indexLines(from, to, [&](const char *data, qsizetype size, Timeline::Stamp &stamp) {
        bool event = false;
        qint64 msecs = 0;
        qint32 priority = 0;
        // fromRawData wraps the line without copying; the static_assert guarantees the padding the
        // fast parser needs past size.
        if (fast.matchesLine(scanner, matcher, QByteArray::fromRawData(data, int(size)), &event, &msecs, &priority, true)) {
            stamp = Timeline::stamp(msecs, priority);
            handRecord(from, data, size);
            return LineFate::Indexed;
        }
        // An event that fails the pack is Passed; a line not taken as an event is Unread.
        return event ? LineFate::Passed : LineFate::Unread;
    });
}
