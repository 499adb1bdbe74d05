#pragma once

#include "FilterPack.h"

#include <memory>

class Event;

// A FilterPack prepared for testing many events: everything that depends only on the
// pack (the search expression, lower-cased texts) is built once. One matcher per
// thread: matches() is const but a matcher must not be shared between threads.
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
