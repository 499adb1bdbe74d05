/*
 * Gives filter packs and their group-condition keys equality and hashing, and builds two
 * ready-made packs. GroupKey compares and hashes by the referenced group's title through titleOf.
 * Two keys pointing at different group objects with one title are therefore the same hash key, and
 * a null group counts as an empty title. FilterPack equality checks the flags and scalars first,
 * then list inclusion, then the two hashes. The pack type is registered with the meta-object
 * system once at load.
 */
#include "FilterPack.h"

#include <QMetaType>

namespace
{
const QString &titleOf(const GroupKey &key)
{
    // A function-local static, so the returned reference stays valid for every caller.
    static const QString none;
    return key.group ? key.group->title : none;
}

// True when every entry of left is found in right; order and repeats are ignored, so {"a","b"}
// occurs in {"b","c","a"} but not the other way round. An empty left always passes.
template<typename List>
bool allOccurIn(const List &left, const List &right)
{
    for (const auto &entry : left) {
        if (!right.contains(entry)) {
            return false;
        }
    }
    return true;
}

// Packs travel through queued signals and QVariant (tab creation, settings dialogs).
void registerFilterPackType()
{
    qRegisterMetaType<FilterPack>("FilterPack");
}
}
// Runs the registration once as the program or library is loaded, before any queued connection
// carries a pack.
Q_CONSTRUCTOR_FUNCTION(registerFilterPackType)

bool GroupKey::operator==(const GroupKey &other) const
{
    return titleOf(*this) == titleOf(other);
}

uint qHash(const GroupKey &key, uint seed)
{
    return qHash(titleOf(key), seed);
}

bool FilterPack::operator==(const FilterPack &other) const
{
    const bool flagsEqual = checkFrom == other.checkFrom && checkTo == other.checkTo && checkId == other.checkId && checkEventTypes == other.checkEventTypes
        && checkTypeExcludes == other.checkTypeExcludes && checkNameContains == other.checkNameContains && checkNameExcludes == other.checkNameExcludes
        && checkPriorities == other.checkPriorities && checkSearch == other.checkSearch && caseSensitive == other.caseSensitive && wholeWord == other.wholeWord;
    if (!flagsEqual) {
        return false;
    }
    if (from != other.from || to != other.to) {
        return false;
    }
    if (id != other.id || typeExcludes != other.typeExcludes || nameContains != other.nameContains || nameExcludes != other.nameExcludes
        || search != other.search) {
        return false;
    }
    // Only inclusion of the left lists is asked for: the filter window compares its
    // widgets (left) against a saved pack whose order of ticked items may differ.
    if (!allOccurIn(eventTypes, other.eventTypes) || !allOccurIn(priorities, other.priorities)) {
        return false;
    }
    // With equal sizes and unique keys, finding every left key with an equal value on the right
    // proves both hashes hold the same pairs, so one direction suffices.
    if (parameterValues.size() != other.parameterValues.size()) {
        return false;
    }
    for (auto it = parameterValues.cbegin(); it != parameterValues.cend(); ++it) {
        const auto found = other.parameterValues.constFind(it.key());
        if (found == other.parameterValues.cend() || !(it.value() == found.value())) {
            return false;
        }
    }
    // Keys hash and compare by the group's title.
    if (groupValues.size() != other.groupValues.size()) {
        return false;
    }
    for (auto it = groupValues.cbegin(); it != groupValues.cend(); ++it) {
        const auto found = other.groupValues.constFind(it.key());
        if (found == other.groupValues.cend() || !(it.value() == found.value())) {
            return false;
        }
    }
    return true;
}

FilterPack FilterPack::forMessageId(const QString &id)
{
    FilterPack pack;
    pack.checkId = true;
    pack.id = id;
    return pack;
}

FilterPack FilterPack::forPrioritySource(Event::Priority priority, const QString &source)
{
    FilterPack pack;
    pack.checkPriorities = true;
    pack.priorities = {qint32(priority)};
    // An empty source adds no parameter condition, so the pack matches that priority from any
    // source.
    if (!source.isEmpty())
        pack.parameterValues.insert(AuxParId::Source, source);
    return pack;
}
