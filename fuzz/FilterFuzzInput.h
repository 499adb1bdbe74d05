#pragma once

// How the filter fuzz target reads one input: a filter pack followed by a journal line.
//
//   two flag bytes, then "\n"-separated fields in this order:
//   from, to, id, event types ("|" between them), type excludes, name contains,
//   name excludes, priorities (one byte each), search keyword,
//   parameter conditions ("<id>=<value>", "\t" between them),
//   group conditions ("<title or index>=<value>", "\t" between them),
//   and everything after the last field is the line (its own "\n" included).
//
// Missing fields are empty. The layout is plain text on purpose: seeds can be written by
// hand and a finding can be read in an editor.

#include "AuxParRegistry.h"
#include "FilterPack.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>

namespace FilterFuzzInput
{
enum Flag : quint16 {
    CheckFrom = 1 << 0,
    CheckTo = 1 << 1,
    CheckId = 1 << 2,
    CheckEventTypes = 1 << 3,
    CheckTypeExcludes = 1 << 4,
    CheckNameContains = 1 << 5,
    CheckNameExcludes = 1 << 6,
    CheckPriorities = 1 << 7,
    CheckSearch = 1 << 8,
    CaseSensitive = 1 << 9,
    WholeWord = 1 << 10,
};

enum Field { From, To, Id, EventTypes, TypeExcludes, NameContains, NameExcludes, Priorities, Search, Parameters, Groups, FieldCount };

struct Case {
    FilterPack pack;
    QByteArray line;
};

// Date bounds: ISO text as the filter window keeps them (local time without an offset);
// anything else is an invalid date, which the matcher must also survive.
inline QDateTime bound(const QByteArray &text)
{
    return QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
}

inline Case decode(const uint8_t *data, size_t size)
{
    Case result;
    if (size < 2) {
        return result;
    }
    const quint16 flags = quint16(data[0] | (data[1] << 8));
    const QByteArray rest(reinterpret_cast<const char *>(data + 2), int(size - 2));

    QList<QByteArray> fields;
    int at = 0;
    while (fields.size() < FieldCount) {
        const int newline = rest.indexOf('\n', at);
        if (newline < 0) {
            fields.append(rest.mid(at));
            at = rest.size();
            break;
        }
        fields.append(rest.mid(at, newline - at));
        at = newline + 1;
    }
    while (fields.size() < FieldCount) {
        fields.append(QByteArray());
    }
    result.line = rest.mid(at);

    FilterPack &p = result.pack;
    const auto text = [&fields](Field f) {
        return QString::fromUtf8(fields.at(f));
    };
    p.checkFrom = flags & CheckFrom;
    p.checkTo = flags & CheckTo;
    p.checkId = flags & CheckId;
    p.checkEventTypes = flags & CheckEventTypes;
    p.checkTypeExcludes = flags & CheckTypeExcludes;
    p.checkNameContains = flags & CheckNameContains;
    p.checkNameExcludes = flags & CheckNameExcludes;
    p.checkPriorities = flags & CheckPriorities;
    p.checkSearch = flags & CheckSearch;
    p.caseSensitive = flags & CaseSensitive;
    p.wholeWord = flags & WholeWord;
    p.from = bound(fields.at(From));
    p.to = bound(fields.at(To));
    p.id = text(Id);
    if (!fields.at(EventTypes).isEmpty()) {
        p.eventTypes = text(EventTypes).split(QLatin1Char('|'));
    }
    p.typeExcludes = text(TypeExcludes);
    p.nameContains = text(NameContains);
    p.nameExcludes = text(NameExcludes);
    // Out-of-range levels too: a pack read from damaged settings may hold them.
    for (const char c : fields.at(Priorities)) {
        p.priorities.append(qint32(static_cast<unsigned char>(c)) - '0');
    }
    p.search = text(Search);

    for (const QByteArray &condition : fields.at(Parameters).split('\t')) {
        const int equals = condition.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        bool ok = false;
        const int id = condition.left(equals).toInt(&ok);
        if (ok) {
            p.parameterValues.insert(id, QVariant(QString::fromUtf8(condition.mid(equals + 1))));
        }
    }
    const AuxParRegistry &registry = AuxParRegistry::instance();
    const auto &groups = registry.groups();
    for (const QByteArray &condition : fields.at(Groups).split('\t')) {
        const int equals = condition.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QByteArray name = condition.left(equals);
        const ParameterGroup *group = registry.groupByTitle(QString::fromUtf8(name));
        bool isIndex = false;
        const int index = name.toInt(&isIndex);
        if (!group && isIndex && index >= 0 && size_t(index) < groups.size()) {
            group = groups[size_t(index)];
        }
        if (group) {
            p.groupValues.insert(GroupKey(group), QVariant(QString::fromUtf8(condition.mid(equals + 1))));
        }
    }
    return result;
}
}
