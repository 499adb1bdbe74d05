#pragma once

#include "AbstractLogParser.h"
#include "FilterPack.h"

#include <memory>
#include <mutex>

class FilterMatcher;

// The index of the events of a log that match a filter pack.
class FilteringLogParser : public AbstractLogParser
{
    Q_OBJECT
public:
    FilteringLogParser(const QString &path, const FilterPack &filter, QObject *parent = nullptr);
    ~FilteringLogParser() override;

    // Replaces the pack and drops the index, so that the next request rebuilds it.
    // Waits for a running scan (operation lock).
    void setFilter(const FilterPack &filter);
    // A copy of the current pack (operation lock).
    FilterPack filter();

    // Whether the event passes the pack. Any thread (guarded by its own lock); the
    // scans do not use it, each worker builds a matcher of its own.
    bool matches(const Event &event) const;

    // Worker of a full rebuild or of a growth step: indexes the matching events starting
    // in [from, to). Reads m_filter without a lock: it does not change while scans run.
    void DoF(qint64 from, qint64 to);

protected:
    void scan(QIODevice &file) override;

private:
    FilterPack m_filter;
    mutable std::mutex m_matcherMutex; // guards m_matcherPack and m_matcher
    FilterPack m_matcherPack;
    mutable std::unique_ptr<FilterMatcher> m_matcher; // for matches() only; made on first use
};
