#pragma once

#include <QtGlobal>

#include <array>
#include <limits>
#include <vector>

// How many events of a log happened when: per-minute counts per priority, and the same
// counts gathered into buckets of a chosen size aligned to the local time zone. Plain
// values with no locking of their own; the bucketing reads the local time zone of the
// process (TZ) as QDateTime does.
namespace Timeline
{
// Priorities 0 (none recognised) to 8, as Event::Priority.
inline constexpr int PriorityCount = 9;
using PriorityCounts = std::array<quint32, PriorityCount>;
// The length of a minute, the unit of every count.
inline constexpr qint64 MsecsPerMinute = 60000;

// Bucket sizes, smallest first. Minute to hour are fixed lengths whose starts fall on the
// local wall clock's boundaries; six hours, day and week follow the wall clock, so a day
// with a summer time change is one bucket of 23 or 25 hours. Weeks begin on Monday.
enum class BucketSize : quint8 { Minute, FiveMinutes, FifteenMinutes, Hour, SixHours, Day, Week };
inline constexpr int BucketSizeCount = 7;
// The nominal length, for choosing a size that fits a width.
qint64 nominalMsecs(BucketSize size);
// "minute", "5min", "15min", "hour", "6h", "day", "week"; false for any other name.
bool bucketSizeFromName(const char *name, BucketSize *size);

// One event's minute and priority in four bytes, as the index scan keeps them beside the
// offsets: the priority in the top four bits, the minute since the epoch plus one below.
// 0 stands for an event whose date lies outside 1970..2480 (it is counted, not drawn).
using Stamp = quint32;
inline constexpr Stamp Undated = 0;
inline constexpr int PriorityShift = 28;
// The bits below the priority: the minute plus one, 0 when undated.
inline constexpr Stamp MinuteField = 0x0fffffffu;
Stamp stamp(qint64 msecsSinceEpoch, int priority);
inline quint32 minuteFieldOf(Stamp s)
{
    return s & MinuteField;
}
inline bool isDated(Stamp s)
{
    return minuteFieldOf(s) != 0;
}
inline qint32 minuteOf(Stamp s)
{
    return qint32(minuteFieldOf(s)) - 1;
}
inline int priorityOf(Stamp s)
{
    return int(s >> PriorityShift);
}
// A stamp from its two fields as minuteFieldOf() and priorityOf() give them.
inline Stamp stampOf(quint32 minuteField, int priority)
{
    return (Stamp(priority) << PriorityShift) | (minuteField & MinuteField);
}

// Start of the bucket that holds the instant, in msecs since the epoch.
qint64 bucketStart(qint64 msecs, BucketSize size);
// Start of the bucket that follows the one starting at start.
qint64 bucketEnd(qint64 start, BucketSize size);

struct Minute {
    qint32 minute = 0; // minutes since the epoch
    PriorityCounts counts{};
};

struct Bucket {
    qint64 start = 0; // msecs since the epoch, inclusive
    qint64 end = 0; // exclusive
    quint64 total = 0;
    PriorityCounts counts{};
};
}

class TimelineCounts
{
public:
    void add(Timeline::Stamp stamp, quint32 events = 1);
    void add(const Timeline::Stamp *begin, const Timeline::Stamp *end);
    void merge(const TimelineCounts &other);
    void clear();

    bool isEmpty() const
    {
        return m_minutes.empty() && m_undated == 0;
    }
    // Minutes holding at least one event, ascending.
    const std::vector<Timeline::Minute> &minutes() const
    {
        return m_minutes;
    }
    // Events counted but not drawn: no date in the range a stamp holds.
    quint64 undated() const
    {
        return m_undated;
    }
    // Every event counted, undated ones included.
    quint64 total() const
    {
        return m_total;
    }
    // The non-empty buckets of a size, in time order; with from (a bucket start of that
    // size), only the buckets from there on.
    std::vector<Timeline::Bucket> buckets(Timeline::BucketSize size, qint64 from = std::numeric_limits<qint64>::min()) const;

    bool operator==(const TimelineCounts &other) const;
    bool operator!=(const TimelineCounts &other) const
    {
        return !(*this == other);
    }

private:
    Timeline::Minute &minuteAt(qint32 minute);

    std::vector<Timeline::Minute> m_minutes; // ascending by minute, no empty entries
    quint64 m_undated = 0;
    quint64 m_total = 0;
};

// Where a receiver of a parser's timeline stands: the index it last read from, and how
// far. A default cursor has read nothing.
struct TimelineCursor {
    quint64 epoch = 0; // the index's rebuild count when read
    qint64 skip = -1; // the hidden entries then
    qint64 next = 0; // index entries read so far
};

// What a receiver lacks: all counts (whole), or those of the events added since its
// cursor; cursor is where the next update starts.
struct TimelineUpdate {
    bool whole = true;
    TimelineCounts counts;
    TimelineCursor cursor;
};
