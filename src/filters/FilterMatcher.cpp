/*
 * Decides whether a full Event record satisfies a FilterPack. The constructor turns the pack's
 * parameter and group values into an id-indexed table and a title-keyed hash, and builds the
 * keyword search and priority words once. matches() then tests time range, ID, type, name,
 * priority, parameter and group conditions, and returns false at the first that fails. Only then
 * is the keyword search tried over the texts the record shows.
 */
#include "FilterMatcher.h"

#include "AuxParRegistry.h"
#include "Event.h"
#include "KeywordSearch.h"
#include "Language.h"
#include "PriorityTable.h"

#include <QCoreApplication>

#include <array>

namespace
{
// Search texts by level, 0 (no text) to 8.
constexpr int priorityWordCount = Event::Debug + 1;
}

struct FilterMatcher::Private {
    // Indexed by parameter id; hidden ids never get a condition.
    std::array<QVariant, AuxParId::Count> parameterConditions;
    std::array<bool, AuxParId::Count> hasParameterCondition{};
    // Lets matches() skip the walk over the event's parameters when the pack sets no parameter
    // condition.
    bool anyParameterCondition = false;
    QHash<QString, QVariant> groupConditions; // by group title

    KeywordSearch search;
    std::array<QString, priorityWordCount> priorityTexts;
};

FilterMatcher::FilterMatcher(const FilterPack &pack)
    : m_pack(pack)
    , d(std::make_unique<Private>())
{
    for (auto it = m_pack.parameterValues.cbegin(); it != m_pack.parameterValues.cend(); ++it) {
        const int id = it.key();
        // Out-of-range and non-filterable ids are dropped here, so every id used as an array index
        // in matches() is in bounds.
        if (id < 0 || id >= AuxParId::Count || !AuxParRegistry::isFilterable(id)) {
            continue;
        }
        d->parameterConditions[id] = it.value();
        d->hasParameterCondition[id] = true;
        d->anyParameterCondition = true;
    }
    for (auto it = m_pack.groupValues.cbegin(); it != m_pack.groupValues.cend(); ++it) {
        if (it.key().group) {
            // Keyed by title, so QHash::insert keeps only one value for two groups of the same
            // title.
            d->groupConditions.insert(it.key().group->title, it.value());
        }
    }

    if (m_pack.checkSearch) {
        d->search = KeywordSearch(m_pack.search, m_pack.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, m_pack.wholeWord);
        // Words for levels 0 to 8, translated once here rather than for each event.
        for (int i = 0; i < priorityWordCount; ++i) {
            d->priorityTexts[i] = searchPriorityText(i);
        }
    }
}

FilterMatcher::~FilterMatcher() = default;

QString FilterMatcher::searchPriorityText(int priority)
{
    const PriorityTable::Row *row = PriorityTable::row(priority);
    // A level without a table row searches as the empty string.
    return row ? QCoreApplication::translate("QObject", row->searchWord) : QString();
}

bool FilterMatcher::matches(const Event &event) const
{
    const FilterPack &p = m_pack;
    if (p.checkFrom && event.dateTime() < p.from) {
        return false;
    }
    if (p.checkTo && p.to < event.dateTime()) {
        return false;
    }
    if (p.checkId && event.messageId() != p.id) {
        return false;
    }

    QString typeText;
    bool typeTextKnown = false;
    // The type name is built at most once per call, shared by both type conditions and the search.
    const auto eventType = [&]() -> const QString & {
        if (!typeTextKnown) {
            typeText = event.typeName();
            typeTextKnown = true;
        }
        return typeText;
    };

    if (p.checkEventTypes && !p.eventTypes.contains(eventType())) {
        return false;
    }
    if (p.checkTypeExcludes && eventType().indexOf(p.typeExcludes, 0, Qt::CaseInsensitive) >= 0) {
        return false;
    }
    if (p.checkNameContains && !event.name().contains(p.nameContains, Qt::CaseInsensitive)) {
        return false;
    }
    if (p.checkNameExcludes && event.name().contains(p.nameExcludes, Qt::CaseInsensitive)) {
        return false;
    }
    if (p.checkPriorities && !p.priorities.contains(event.priority())) {
        return false;
    }

    if (d->anyParameterCondition) {
        for (const auto &parameter : event.parameters()) {
            if (!parameter) {
                continue;
            }
            const int id = parameter->id();
            if (id < 0 || id >= AuxParId::Count || !d->hasParameterCondition[id]) {
                continue;
            }
            // Each event parameter that has a condition must equal it exactly; a condition whose
            // parameter the event lacks does not fail.
            if (!(d->parameterConditions[id] == parameter->value)) {
                return false;
            }
        }
    }

    if (!d->groupConditions.isEmpty()) {
        for (const auto &group : event.groups()) {
            if (!group) {
                continue;
            }
            const auto found = d->groupConditions.constFind(group->title);
            // Event groups whose title has no condition are ignored; the stored QVariant is
            // compared with the group's value wrapped in one.
            if (found != d->groupConditions.cend() && !(found.value() == QVariant(group->value))) {
                return false;
            }
        }
    }

    if (!p.checkSearch) {
        return true;
    }

    const auto hit = [this](const QString &text) {
        return d->search.hits(text);
    };
    // The first hit passes. Filterable parameters' display texts come first, then the ISO date,
    // ID, type, name and priority word.
    for (const auto &parameter : event.parameters()) {
        if (parameter && AuxParRegistry::isFilterable(parameter->id()) && hit(parameter->text())) {
            return true;
        }
    }
    if (hit(event.dateTime().toString(Qt::ISODate)) || hit(event.messageId()) || hit(eventType()) || hit(event.name())) {
        return true;
    }
    const int priority = event.priority();
    // A priority outside 0..8 is searched as an empty text.
    const QString &priorityText = priority >= 0 && priority < priorityWordCount ? d->priorityTexts[priority] : QString();
    return hit(priorityText);
}
