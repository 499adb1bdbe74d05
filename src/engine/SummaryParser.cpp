#include "SummaryParser.h"

#include "FastLine.h"
#include "LineReader.h"

#include <array>
#include <vector>

static_assert(LineReader::Padding >= size_t(FastLine::Padding), "lines are parsed where they lie");

namespace
{
// The windows one line falls into relative to now: 3 hour, day and week; 2 day and week;
// 1 week; 0 none (older than a week, in the future, or not countable).
struct LineVerdict {
    Event::Priority priority = Event::NoPriority;
    int source = 0; // a number of the worker's FastSummarySources
    int windows = 0;
};

// One worker's counts by source number, then priority: plain arrays, so that counting a
// line costs no hashing of names; merged into the parser's map once at the end.
class Tally
{
public:
    void add(const LineVerdict &verdict)
    {
        if (size_t(verdict.source) >= m_bySource.size()) {
            m_bySource.resize(size_t(verdict.source) + 1);
        }
        SummaryCounts &c = m_bySource[size_t(verdict.source)][size_t(verdict.priority)];
        c.lastHour += verdict.windows >= 3 ? 1 : 0;
        c.lastDay += verdict.windows >= 2 ? 1 : 0;
        c.lastWeek += verdict.windows >= 1 ? 1 : 0;
    }
    // Adds every counted entry to counts; an entry exists only where a line was counted.
    void addTo(MapForCounts &counts, const FastSummarySources &sources) const
    {
        for (size_t source = 0; source < m_bySource.size(); ++source) {
            for (int priority = 0; priority <= Event::Debug; ++priority) {
                const SummaryCounts &found = m_bySource[source][size_t(priority)];
                if (found.lastWeek == 0) {
                    continue;
                }
                SummaryCounts &c = counts[Event::Priority(priority)][sources.name(int(source))];
                c.lastHour += found.lastHour;
                c.lastDay += found.lastDay;
                c.lastWeek += found.lastWeek;
            }
        }
    }

private:
    std::vector<std::array<SummaryCounts, Event::Debug + 1>> m_bySource;
};

// The window bounds as instants (milliseconds since the epoch): comparing those costs
// no time-zone lookup per line, unlike comparing QDateTimes in local time.
struct Windows {
    qint64 now = 0;
    qint64 hourAgo = 0;
    qint64 dayAgo = 0;
    qint64 weekAgo = 0;
};

// The windows of a countable line's instant; false when it falls in none.
bool place(LineVerdict &verdict, qint64 instant, const Windows &w)
{
    if (instant > w.now) {
        return false;
    }
    if (instant >= w.hourAgo) {
        verdict.windows = 3;
    } else if (instant >= w.dayAgo) {
        verdict.windows = 2;
    } else if (instant >= w.weekAgo) {
        verdict.windows = 1;
    } else {
        return false;
    }
    return true;
}

LineVerdict judge(const JournalLine &raw, const Windows &w, FastLineScanner &scanner, FastSummarySources &sources)
{
    LineVerdict verdict;
    // The fast reading where it is certain; the Qt parse below otherwise. The line lies
    // in the reader's buffer, padded.
    scanner.scan(raw.data, raw.size, FastLineScanner::SummaryReading, true);
    const FastLineFields &fast = scanner.fields();
    if (fast.summary == FastLineFields::Summary::Skip) {
        return verdict;
    }
    if (fast.summary == FastLineFields::Summary::Count) {
        if (place(verdict, fast.summaryMsecs, w)) {
            verdict.priority = Event::Priority(fast.summaryPriority);
            verdict.source = sources.resolve(fast.sourceKey);
        }
        return verdict;
    }
    const FastLine::ReferenceSummary reading = FastLine::referenceSummary(QByteArray::fromRawData(raw.data, raw.size));
    if (!reading.counted || !place(verdict, reading.msecs, w)) {
        return verdict;
    }
    verdict.priority = reading.priority;
    verdict.source = sources.resolve(reading.source);
    return verdict;
}

void add(MapForCounts &counts, Event::Priority priority, const QString &source, int windows, int sign)
{
    SummaryCounts &c = counts[priority][source];
    c.lastHour += windows >= 3 ? sign : 0;
    c.lastDay += windows >= 2 ? sign : 0;
    c.lastWeek += windows >= 1 ? sign : 0;
}
}

SummaryParser::SummaryParser(const QString &path, QObject *parent)
    : AbstractLogParser(path, parent)
{
}

SummaryParser::~SummaryParser() = default;

QString SummaryParser::unrecognizedSource()
{
    return QStringLiteral("unrecognized");
}

void SummaryParser::scan(QIODevice &file)
{
    m_now = QDateTime::currentDateTime();
    updateIndex(file, [this](qint64 from, qint64 to) {
        DoF(from, to);
    });
}

void SummaryParser::resetIndex()
{
    m_counts.clear();
}

void SummaryParser::takeBackTail()
{
    auto byPriority = m_counts.find(m_tail.priority);
    if (byPriority == m_counts.end()) {
        return;
    }
    add(m_counts, m_tail.priority, m_tail.source, m_tail.windows, -1);
    // An entry exists only while something is counted in it.
    if (byPriority->value(m_tail.source).lastWeek <= 0) {
        byPriority->remove(m_tail.source);
        if (byPriority->isEmpty()) {
            m_counts.erase(byPriority);
        }
    }
}

void SummaryParser::DoF(qint64 from, qint64 to)
{
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    // A day back in local time: across a daylight-saving change that is 23 or 25 hours.
    const Windows windows{now.toMSecsSinceEpoch(),
                          now.addSecs(-3600).toMSecsSinceEpoch(),
                          now.addDays(-1).toMSecsSinceEpoch(),
                          now.addDays(-7).toMSecsSinceEpoch()};

    FastLineScanner scanner;
    FastSummarySources sources(unrecognizedSource());
    Tally found;
    LineVerdict tail;
    const qint64 resume = readRange(from, to, [&](const JournalLine &line) {
        const LineVerdict verdict = line.cut ? LineVerdict() : judge(line, windows, scanner, sources);
        if (verdict.windows > 0) {
            found.add(verdict);
        }
        if (!line.terminated) {
            tail = verdict;
        }
    });

    std::lock_guard<std::mutex> lock(m_mutex);
    found.addTo(m_counts, sources);
    if (to >= m_lastSize) {
        m_resumeAt = resume;
        m_tailTaken = tail.windows > 0;
        if (m_tailTaken) {
            m_tail = Contribution{tail.priority, sources.name(tail.source), tail.windows};
        }
    }
}
