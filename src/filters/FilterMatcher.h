#pragma once

#include "FilterPack.h"

#include <memory>

class Event;

// A FilterPack prepared for testing many events: everything that depends only on the
// pack (the keyword search, the conditions by id) is built once, in time linear in the
// pack. Immutable once built: matches() may run on several threads at once.
class FilterMatcher
{
public:
    explicit FilterMatcher(const FilterPack &pack);
    ~FilterMatcher();
    FilterMatcher(const FilterMatcher &) = delete;
    FilterMatcher &operator=(const FilterMatcher &) = delete;

    // Whether the event passes every enabled condition of the pack.
    bool matches(const Event &event) const;

    const FilterPack &pack() const { return m_pack; }

    // The word the keyword search reads for a priority, translated (context "QObject");
    // level 7 is "informational". Empty for levels without a word.
    static QString searchPriorityText(int priority);

private:
    struct Private;
    FilterPack m_pack;
    std::unique_ptr<Private> d;
};
