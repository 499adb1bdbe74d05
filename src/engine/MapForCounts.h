#pragma once

#include "Event.h"

#include <QHash>
#include <QMetaType>
#include <QString>

// Events of one (priority, source) pair in the three windows before the time of counting.
// The windows nest: an event of the last hour is also counted for the day and the week.
struct SummaryCounts {
    qint32 lastHour = 0;
    qint32 lastDay = 0;
    qint32 lastWeek = 0;

    bool operator==(const SummaryCounts &other) const
    {
        return lastHour == other.lastHour && lastDay == other.lastDay && lastWeek == other.lastWeek;
    }
    bool operator!=(const SummaryCounts &other) const
    {
        return !(*this == other);
    }
};

// Priority (1..8 only) -> source key (a dictionary source or "unrecognized") -> counts.
// An entry exists only when at least one event was counted for it.
using MapForCounts = QHash<Event::Priority, QHash<QString, SummaryCounts>>;

Q_DECLARE_METATYPE(SummaryCounts)
Q_DECLARE_METATYPE(MapForCounts)
