#include "TimelineCounts.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
constexpr qint64 MinuteSecs = 60;
constexpr qint64 HourSecs = 3600;
constexpr qint64 DaySecs = 86400;
constexpr qint32 MaxStampMinute = qint32(Timeline::MinuteField) - 2; // the last minute a stamp can hold

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

qint64 fixedSecs(Timeline::BucketSize size)
{
    switch (size) {
    case Timeline::BucketSize::Minute:
        return MinuteSecs;
    case Timeline::BucketSize::FiveMinutes:
        return 5 * MinuteSecs;
    case Timeline::BucketSize::FifteenMinutes:
        return 15 * MinuteSecs;
    case Timeline::BucketSize::Hour:
        return HourSecs;
    default:
        return 0; // follows the wall clock
    }
}

// The local clock, with the offset remembered over the span where it holds: a run of
// sorted minutes then costs a few conversions per summer time change instead of one per
// minute. Time zones change their offset at most once a day.
class LocalClock
{
public:
    int offsetSecs(qint64 secs)
    {
        if (secs >= m_validFrom && secs < m_validTo) {
            return m_offset;
        }
        m_offset = offsetAt(secs);
        m_validFrom = secs;
        qint64 hi = secs + DaySecs;
        if (offsetAt(hi) == m_offset) {
            m_validTo = hi;
            m_changeAtValidTo = false;
        } else {
            // The change lies within the day: find its first second.
            qint64 lo = secs;
            while (hi - lo > 1) {
                const qint64 mid = lo + (hi - lo) / 2;
                (offsetAt(mid) == m_offset ? lo : hi) = mid;
            }
            m_validTo = hi;
            m_changeAtValidTo = true;
        }
        return m_offset;
    }

    // A fixed-length bucket starts on the wall clock's boundary, or at the change of
    // offset that came after that boundary: a change by less than the bucket's length
    // (half an hour in Lord Howe Island, an odd number of seconds in old zones) would
    // otherwise give two buckets that overlap, or a gap between them.
    qint64 fixedStart(qint64 secs, qint64 fixed)
    {
        const int offset = offsetSecs(secs);
        const qint64 aligned = secs - (secs + offset - floorDiv(secs + offset, fixed) * fixed);
        if (aligned >= m_validFrom) {
            return aligned;
        }
        if (offsetAt(aligned) == offset) {
            m_validFrom = aligned;
            return aligned;
        }
        // The offset changed in (aligned, m_validFrom]: find the first second of this one.
        qint64 lo = aligned;
        qint64 hi = m_validFrom;
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            (offsetAt(mid) == offset ? hi : lo) = mid;
        }
        m_validFrom = hi;
        return hi;
    }

    // The end of the fixed-length bucket starting at start: the next wall clock boundary,
    // or the next change of offset when that comes first.
    qint64 fixedEnd(qint64 start, qint64 fixed)
    {
        int offset = offsetSecs(start);
        const qint64 next = start - (start + offset - floorDiv(start + offset, fixed) * fixed) + fixed;
        if (next > m_validTo && !m_changeAtValidTo) {
            // The span known is too short to tell: look a day ahead from here.
            m_validTo = m_validFrom;
            offset = offsetSecs(start);
        }
        return m_changeAtValidTo ? std::min(next, m_validTo) : next;
    }

    // The instant at which the wall clock shows wallSecs (seconds since the epoch as if
    // the local zone were UTC). A wall time that never happens (skipped by summer time)
    // is taken with the offset of the instant the caller started from.
    qint64 instantOfWall(qint64 wallSecs, int fallbackOffset)
    {
        if (wallSecs == m_wall) {
            return m_instant;
        }
        const qint64 day = floorDiv(wallSecs, DaySecs);
        const int secOfDay = int(wallSecs - day * DaySecs);
        const QDateTime local(QDate(1970, 1, 1).addDays(day), QTime(0, 0).addSecs(secOfDay), Qt::LocalTime);
        qint64 instant = wallSecs - fallbackOffset;
        if (local.isValid() && local.time().secsTo(QTime(0, 0).addSecs(secOfDay)) == 0) {
            instant = local.toSecsSinceEpoch();
        }
        m_wall = wallSecs;
        m_instant = instant;
        return instant;
    }

    qint64 start(qint64 secs, Timeline::BucketSize size)
    {
        if (const qint64 fixed = fixedSecs(size)) {
            return fixedStart(secs, fixed);
        }
        const int offset = offsetSecs(secs);
        return instantOfWall(wallFloor(secs + offset, size), offset);
    }

    qint64 end(qint64 start, Timeline::BucketSize size)
    {
        if (const qint64 fixed = fixedSecs(size)) {
            return fixedEnd(start, fixed);
        }
        const int offset = offsetSecs(start);
        const qint64 wallStart = wallFloor(start + offset, size);
        qint64 next = wallStart;
        switch (size) {
        case Timeline::BucketSize::SixHours:
            next += 6 * HourSecs;
            break;
        case Timeline::BucketSize::Day:
            next += DaySecs;
            break;
        default:
            next += 7 * DaySecs;
            break;
        }
        return std::max(instantOfWall(next, offset), start + 1);
    }

private:
    static qint64 wallFloor(qint64 wall, Timeline::BucketSize size)
    {
        switch (size) {
        case Timeline::BucketSize::SixHours:
            return floorDiv(wall, 6 * HourSecs) * 6 * HourSecs;
        case Timeline::BucketSize::Day:
            return floorDiv(wall, DaySecs) * DaySecs;
        default: {
            const qint64 day = floorDiv(wall, DaySecs);
            // 1970-01-01 was a Thursday: day 0 is weekday 3 counting from Monday as 0.
            const qint64 weekday = ((day + 3) % 7 + 7) % 7;
            return (day - weekday) * DaySecs;
        }
        }
    }

    static int offsetAt(qint64 secs)
    {
        return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).offsetFromUtc();
    }

    qint64 m_validFrom = 0; // m_offset holds for [m_validFrom, m_validTo)
    qint64 m_validTo = 0;
    bool m_changeAtValidTo = false; // m_validTo is the first second of another offset
    int m_offset = 0;
    qint64 m_wall = std::numeric_limits<qint64>::min();
    qint64 m_instant = 0;
};
}

namespace Timeline
{
qint64 nominalMsecs(BucketSize size)
{
    switch (size) {
    case BucketSize::SixHours:
        return 6 * HourSecs * 1000;
    case BucketSize::Day:
        return DaySecs * 1000;
    case BucketSize::Week:
        return 7 * DaySecs * 1000;
    default:
        return fixedSecs(size) * 1000;
    }
}

bool bucketSizeFromName(const char *name, BucketSize *size)
{
    static const char *const names[BucketSizeCount] = {"minute", "5min", "15min", "hour", "6h", "day", "week"};
    for (int i = 0; i < BucketSizeCount; ++i) {
        if (std::strcmp(name, names[i]) == 0) {
            *size = BucketSize(i);
            return true;
        }
    }
    return false;
}

Stamp stamp(qint64 msecsSinceEpoch, int priority)
{
    const qint64 minute = floorDiv(msecsSinceEpoch, MsecsPerMinute);
    const int p = priority >= 0 && priority < PriorityCount ? priority : 0;
    if (minute < 0 || minute > MaxStampMinute) {
        return stampOf(0, p);
    }
    return stampOf(quint32(minute + 1), p);
}

qint64 bucketStart(qint64 msecs, BucketSize size)
{
    LocalClock clock;
    return clock.start(floorDiv(msecs, 1000), size) * 1000;
}

qint64 bucketEnd(qint64 start, BucketSize size)
{
    LocalClock clock;
    return clock.end(floorDiv(start, 1000), size) * 1000;
}
}

void TimelineCounts::add(Timeline::Stamp stamp, quint32 events)
{
    m_total += events;
    if (!Timeline::isDated(stamp)) {
        m_undated += events;
        return;
    }
    minuteAt(Timeline::minuteOf(stamp)).counts[size_t(Timeline::priorityOf(stamp))] += events;
}

void TimelineCounts::add(const Timeline::Stamp *begin, const Timeline::Stamp *end)
{
    // Journals are written in time order: a stamp lands on the last minute or after it.
    // The few out of order are sorted apart and merged once, so a shuffled log costs a
    // sort, not an insertion per event.
    std::vector<Timeline::Stamp> late;
    for (const Timeline::Stamp *s = begin; s != end; ++s) {
        if (Timeline::isDated(*s) && !m_minutes.empty() && Timeline::minuteOf(*s) < m_minutes.back().minute) {
            late.push_back(*s);
        } else {
            add(*s);
        }
    }
    if (late.empty()) {
        return;
    }
    std::sort(late.begin(), late.end(), [](Timeline::Stamp a, Timeline::Stamp b) {
        return Timeline::minuteOf(a) < Timeline::minuteOf(b);
    });
    TimelineCounts sorted;
    for (Timeline::Stamp s : late) {
        sorted.add(s);
    }
    merge(sorted);
}

Timeline::Minute &TimelineCounts::minuteAt(qint32 minute)
{
    if (m_minutes.empty() || m_minutes.back().minute < minute) {
        m_minutes.push_back({minute, {}});
        return m_minutes.back();
    }
    if (m_minutes.back().minute == minute) {
        return m_minutes.back();
    }
    auto it = std::lower_bound(m_minutes.begin(), m_minutes.end(), minute, [](const Timeline::Minute &m, qint32 value) {
        return m.minute < value;
    });
    if (it == m_minutes.end() || it->minute != minute) {
        it = m_minutes.insert(it, {minute, {}});
    }
    return *it;
}

void TimelineCounts::merge(const TimelineCounts &other)
{
    m_total += other.m_total;
    m_undated += other.m_undated;
    if (other.m_minutes.empty()) {
        return;
    }
    // Growth of a log adds to its last minutes: only the tail from the first minute of
    // other on is merged, whatever came before stays where it is.
    const auto from = std::lower_bound(m_minutes.begin(), m_minutes.end(), other.m_minutes.front().minute, [](const Timeline::Minute &m, qint32 value) {
        return m.minute < value;
    });
    if (from == m_minutes.end()) {
        m_minutes.insert(m_minutes.end(), other.m_minutes.begin(), other.m_minutes.end());
        return;
    }
    std::vector<Timeline::Minute> merged;
    merged.reserve(size_t(m_minutes.end() - from) + other.m_minutes.size());
    auto a = from;
    auto b = other.m_minutes.cbegin();
    while (a != m_minutes.end() || b != other.m_minutes.cend()) {
        if (b == other.m_minutes.cend() || (a != m_minutes.end() && a->minute < b->minute)) {
            merged.push_back(*a++);
        } else if (a == m_minutes.end() || b->minute < a->minute) {
            merged.push_back(*b++);
        } else {
            Timeline::Minute sum = *a++;
            for (int p = 0; p < Timeline::PriorityCount; ++p) {
                sum.counts[size_t(p)] += b->counts[size_t(p)];
            }
            ++b;
            merged.push_back(sum);
        }
    }
    m_minutes.erase(from, m_minutes.end());
    m_minutes.insert(m_minutes.end(), merged.begin(), merged.end());
}

void TimelineCounts::clear()
{
    m_minutes.clear();
    m_undated = 0;
    m_total = 0;
}

std::vector<Timeline::Bucket> TimelineCounts::buckets(Timeline::BucketSize size, qint64 from) const
{
    std::vector<Timeline::Bucket> out;
    LocalClock clock;
    const qint64 firstMinute = from <= std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::min()
                                                                          : floorDiv(from + Timeline::MsecsPerMinute - 1, Timeline::MsecsPerMinute);
    const auto begin = std::lower_bound(m_minutes.begin(), m_minutes.end(), firstMinute, [](const Timeline::Minute &m, qint64 value) {
        return m.minute < value;
    });
    for (auto it = begin; it != m_minutes.end(); ++it) {
        const Timeline::Minute &minute = *it;
        const qint64 start = clock.start(qint64(minute.minute) * MinuteSecs, size) * 1000;
        Timeline::Bucket *bucket = nullptr;
        if (!out.empty() && out.back().start == start) {
            bucket = &out.back();
        } else if (out.empty() || out.back().start < start) {
            out.push_back({start, clock.end(start / 1000, size) * 1000, 0, {}});
            bucket = &out.back();
        } else {
            // A wall clock turned back can hand an earlier start after a later one.
            auto it = std::lower_bound(out.begin(), out.end(), start, [](const Timeline::Bucket &b, qint64 value) {
                return b.start < value;
            });
            if (it == out.end() || it->start != start) {
                it = out.insert(it, {start, clock.end(start / 1000, size) * 1000, 0, {}});
            }
            bucket = &*it;
        }
        for (int p = 0; p < Timeline::PriorityCount; ++p) {
            bucket->counts[size_t(p)] += minute.counts[size_t(p)];
            bucket->total += minute.counts[size_t(p)];
        }
    }
    return out;
}

bool TimelineCounts::operator==(const TimelineCounts &other) const
{
    if (m_total != other.m_total || m_undated != other.m_undated || m_minutes.size() != other.m_minutes.size()) {
        return false;
    }
    return std::equal(m_minutes.begin(), m_minutes.end(), other.m_minutes.begin(), [](const Timeline::Minute &a, const Timeline::Minute &b) {
        return a.minute == b.minute && a.counts == b.counts;
    });
}
