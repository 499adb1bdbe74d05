/*
 * Builds one shared registry holding a prototype of every table parameter, indexed by id, plus a
 * key-to-id map and the parameter groups read from named JSON entries. New parameters come from
 * cloning a prototype, either alone (create) or filled from a message body (createFromBody then
 * assignJsonValue). Groups are found by title with a scan, or by key through a hash that keeps the
 * first group in title order. The line-edit value functions forward to the hooks the dialogs
 * install and do nothing until then.
 */
#include "AuxParRegistry.h"

#include "AuxParReading.h"
#include "JsonFiles.h"
#include "Language.h"
#include "SystemPaths.h"

#include <QDateTime>
#include <QMap>

namespace
{
// The bound shared by create and prototype: anything outside 0..54 gives null.
bool validId(int id)
{
    return id >= 0 && id < AuxParId::Count;
}
}

const AuxParRegistry &AuxParRegistry::instance()
{
    static const AuxParRegistry registry;
    return registry;
}

AuxParRegistry::AuxParRegistry()
{
// Each table row expands to one make_unique of its own class, stored at its own id, so
// m_prototypes[id]->id() equals id.
#define KELV_AUXPAR_PROTOTYPE(Id, Name, ...) m_prototypes[Id] = std::make_unique<AuxPar##Name>();
    KELV_AUXPAR_TABLE(KELV_AUXPAR_PROTOTYPE)
#undef KELV_AUXPAR_PROTOTYPE
    m_idByKey.reserve(AuxParId::Count);
    // Ids are consecutive, so m_ids comes out ascending; QHash::insert replaces, so a key maps to
    // one id.
    for (int id = 0; id < AuxParId::Count; ++id) {
        m_ids.append(id);
        m_idByKey.insert(m_prototypes[id]->key(), id);
    }
    readGroups();
}

AuxParRegistry::~AuxParRegistry() = default;

void AuxParRegistry::readGroups()
{
    // Title -> keys, the most recently read key first.
    QMap<QString, QStringList> keysByTitle;
    JsonFiles::forEachNamedEntry(SystemPaths::empDir(), Language::interfaceLanguage(), [&keysByTitle](const QString &name, const QString &title) {
        // An untitled group could not be shown or told apart.
        if (title.isEmpty())
            return;
        QStringList &keys = keysByTitle[title];
        // A repeated name keeps its first place: names a, b, a under one title give [b, a].
        if (!keys.contains(name))
            keys.prepend(name);
    });
    // QMap iterates titles in ascending order, so m_groups is sorted by title, and the first group
    // met for a key in m_groupByKey is the one with the smallest title.
    for (auto it = keysByTitle.constBegin(); it != keysByTitle.constEnd(); ++it) {
        auto group = std::make_unique<ParameterGroup>();
        group->title = it.key();
        group->keys = it.value();
        // The raw pointer stays valid after the unique_ptr is moved into m_groupStore, because
        // moving it does not move the group.
        m_groups.push_back(group.get());
        for (const QString &key : qAsConst(group->keys)) {
            if (!m_groupByKey.contains(key))
                m_groupByKey.insert(key, group.get());
        }
        m_groupStore.push_back(std::move(group));
    }
}

AuxPar *AuxParRegistry::create(int id) const
{
    return validId(id) ? m_prototypes[id]->clone() : nullptr;
}

const AuxPar *AuxParRegistry::prototype(int id) const
{
    return validId(id) ? m_prototypes[id].get() : nullptr;
}

const QList<int> &AuxParRegistry::ids() const
{
    return m_ids;
}

// Depends only on the id: unknown ids, negative ones included, fall to default and count as
// filterable.
bool AuxParRegistry::isFilterable(int id)
{
    switch (id) {
    case AuxParId::EndTime:
    case AuxParId::StartTime:
    case AuxParId::Time:
    case AuxParId::TypeEn:
    case AuxParId::TypeRu:
    case AuxParId::UnixTime:
        return false;
    default:
        return true;
    }
}

const ParameterGroup *AuxParRegistry::groupByTitle(const QString &title) const
{
    // Titles are unique because they came from QMap keys, so the first match is the only one.
    for (const ParameterGroup *group : m_groups) {
        if (group->title == title)
            return group;
    }
    return nullptr;
}

const ParameterGroup *AuxParRegistry::groupForKey(const QString &jsonKey) const
{
    return m_groupByKey.value(jsonKey, nullptr);
}

const std::vector<const ParameterGroup *> &AuxParRegistry::groups() const
{
    return m_groups;
}

bool AuxParRegistry::isGroupKey(const QString &jsonKey) const
{
    return m_groupByKey.contains(jsonKey);
}

int AuxParRegistry::idForKey(const QString &jsonKey) const
{
    return m_idByKey.value(jsonKey, -1);
}

AuxPar *AuxParRegistry::createFromBody(int id, const QJsonObject &body) const
{
    // A body without the prototype's key yields an undefined member, which assignJsonValue
    // ignores, so the default value stays.
    AuxPar *parameter = create(id);
    if (parameter)
        assignJsonValue(*parameter, body.value(parameter->key()));
    return parameter;
}

void AuxParRegistry::assignJsonValue(AuxPar &parameter, const QJsonValue &member)
{
    if (member.isUndefined() || member.isNull())
        return;
    const int id = parameter.id();
    // JSON true becomes the text "true" and 1 becomes "1"; true words are tested first, so "10"
    // reads as yes and "failed" as no through "fail".
    if (AuxParKind::is(id, AuxParKind::Kind::Bool)) {
        const QString text = member.toVariant().toString();
        const int truth = AuxParReading::yesNo([&text](const char *word) {
            return text.contains(QLatin1String(word));
        });
        if (truth >= 0)
            parameter.value = truth == 1;
        return;
    }
    if (AuxParKind::is(id, AuxParKind::Kind::Time)) {
        // A non-string member gives empty text and so an invalid QDateTime, which replaces the
        // previous value.
        parameter.value = QDateTime::fromString(member.toString(), Qt::ISODate);
        return;
    }
    parameter.value = member.toVariant();
}

QVariant AuxParRegistry::lineEditValue(const QWidget *editor)
{
    const auto read = AuxParDetail::editorHooks().lineEditValue;
    // With no hook installed the result is an invalid QVariant.
    return read ? read(editor) : QVariant();
}

void AuxParRegistry::setLineEditValue(QWidget *editor, const QVariant &value)
{
    if (const auto write = AuxParDetail::editorHooks().setLineEditValue)
        write(editor, value);
}
