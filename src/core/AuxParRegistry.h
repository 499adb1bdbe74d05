#pragma once

#include "AuxPar.h"
#include "ParameterGroup.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QWidget;

// Process-wide prototypes of the 55 parameters and the parameter groups read from the
// emp directory. Built once on first use (thread-safe), read-only afterwards, so any
// thread may read it without a lock.
class AuxParRegistry
{
public:
    static const AuxParRegistry &instance();

    // A clone of the prototype (default value); null for an unknown id. Caller owns.
    AuxPar *create(int id) const;
    // The prototype itself; null for an unknown id.
    const AuxPar *prototype(int id) const;
    // All registered ids in ascending order (the registry's iteration order).
    const QList<int> &ids() const;
    // False for end_time, start_time, time, type_en, type_ru and unixtime.
    static bool isFilterable(int id);

    const ParameterGroup *groupByTitle(const QString &title) const;
    // First group (in title order) whose key list holds jsonKey, case-sensitive; null when none.
    const ParameterGroup *groupForKey(const QString &jsonKey) const;
    // Group definitions in ascending title order (the registry's iteration order).
    const std::vector<const ParameterGroup *> &groups() const;
    // Whether any group lists this JSON key.
    bool isGroupKey(const QString &jsonKey) const;

    // A parameter of that id with its value taken from the message body; null for an unknown id.
    AuxPar *createFromBody(int id, const QJsonObject &body) const;
    // Sets parameter's value from one body member (absent or null keeps the value as it is);
    // the conversion createFromBody applies.
    static void assignJsonValue(AuxPar &parameter, const QJsonValue &member);
    // The id of the parameter with this JSON key; -1 when none.
    int idForKey(const QString &jsonKey) const;

    // Value functions of line-edit editors: an invalid QVariant when the widget is not a line edit.
    static QVariant lineEditValue(const QWidget *editor);
    static void setLineEditValue(QWidget *editor, const QVariant &value);

    AuxParRegistry(const AuxParRegistry &) = delete;
    AuxParRegistry &operator=(const AuxParRegistry &) = delete;
    ~AuxParRegistry();

private:
    AuxParRegistry();
    void readGroups();

    std::array<std::unique_ptr<AuxPar>, AuxParId::Count> m_prototypes;
    QList<int> m_ids;
    QHash<QString, int> m_idByKey;
    std::vector<std::unique_ptr<ParameterGroup>> m_groupStore;
    std::vector<const ParameterGroup *> m_groups;
    // Every group key, mapped to the first group (in title order) that lists it.
    QHash<QString, const ParameterGroup *> m_groupByKey;
};
