#pragma once

#include "Event.h"
#include "ParameterGroup.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Group condition keys point at the registry's group definitions but hash and compare by title.
struct GroupKey {
    const ParameterGroup *group = nullptr;
    GroupKey() = default;
    GroupKey(const ParameterGroup *g) // NOLINT: implicit by design, a group pointer is the key
        : group(g)
    {
    }
    bool operator==(const GroupKey &other) const;
};
uint qHash(const GroupKey &key, uint seed = 0);

// One complete filter: a value type; every holder owns its copy.
struct FilterPack {
    QString name;
    QDateTime from;
    QDateTime to;
    QString id;
    QStringList eventTypes;
    QString typeExcludes;
    QString nameContains;
    QString nameExcludes;
    QList<qint32> priorities;
    QString search;
    bool checkFrom = false;
    bool checkTo = false;
    bool checkId = false;
    bool checkEventTypes = false;
    bool checkTypeExcludes = false;
    bool checkNameContains = false;
    bool checkNameExcludes = false;
    bool checkPriorities = false;
    bool checkSearch = false;
    bool caseSensitive = false;
    bool wholeWord = false;
    QHash<qint32, QVariant> parameterValues;
    QHash<GroupKey, QVariant> groupValues;

    // Asymmetric: the left pack's event types and priorities must occur in the right's;
    // name and groupValues take no part.
    bool operator==(const FilterPack &other) const;
    bool operator!=(const FilterPack &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(FilterPack)
