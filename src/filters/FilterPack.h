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
    // name takes no part. Group conditions compare by group title and value.
    bool operator==(const FilterPack &other) const;
    bool operator!=(const FilterPack &other) const { return !(*this == other); }

    // The events of one message ID.
    static FilterPack forMessageId(const QString &id);
    // The events of one priority from one message source; an empty source: any source.
    static FilterPack forPrioritySource(Event::Priority priority, const QString &source);
};

Q_DECLARE_METATYPE(FilterPack)
