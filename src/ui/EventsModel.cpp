/*
 * Holds one page of events as owned raw pointers and serves them as a table. The fixed columns
 * come straight from each Event; the parameter and group columns are built once, in the
 * constructor, from the registry. m_columns maps each later column to a parameter id or a group
 * title, and two hashes map back for the columnFor lookups. setEvents and clear swap the page
 * inside a model reset, deleting only the events not handed back. data adds the priority colour to
 * every cell and a warning to numbers in suspect ranges, and clips every string it returns.
 */
#include "EventsModel.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"
#include "DisplayText.h"
#include "Event.h"
#include "Language.h"
#include "ParameterGroup.h"
#include "PriorityColors.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>

#include <algorithm>
#include <unordered_set>

namespace
{
// Their text is shown in the "Event type" column instead.
bool hasOwnColumn(int id)
{
    return id != AuxParId::TypeEn && id != AuxParId::TypeRu;
}
}

EventsModel::EventsModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    const AuxParRegistry &registry = AuxParRegistry::instance();
    for (int id : registry.ids()) {
        const AuxPar *prototype = registry.prototype(id);
        // Ids without a prototype get no column.
        if (prototype && hasOwnColumn(id)) {
            m_columns.append({prototype->title(), id});
        }
    }
    for (const ParameterGroup *group : registry.groups()) {
        if (group) {
            // Id -1 marks a group column, which is then found by title; null groups are skipped.
            m_columns.append({group->title, -1});
        }
    }
    // Stable, so that a group titled like a parameter still gets a column of its own.
    std::stable_sort(m_columns.begin(), m_columns.end(), [](const ParameterColumn &a, const ParameterColumn &b) {
        return a.title < b.title;
    });
    // Indices are taken after sorting, so each one is its column minus firstParameterColumn. With
    // two groups both titled "Host", only the first keeps the hash entry; the second still shows
    // as a column, but columnForGroup never returns it.
    for (int i = 0; i < m_columns.size(); ++i) {
        const ParameterColumn &column = m_columns.at(i);
        if (column.id >= 0) {
            m_keyColumn.insert(column.id, i);
        } else if (!m_groupColumn.contains(column.title)) {
            m_groupColumn.insert(column.title, i);
        }
    }
}

EventsModel::~EventsModel()
{
    // An empty keep list deletes every held event.
    deleteEvents({});
}

int EventsModel::rowCount(const QModelIndex &) const
{
    return static_cast<int>(m_events.size());
}

int EventsModel::columnCount(const QModelIndex &) const
{
    return firstParameterColumn + m_columns.size();
}

QVariant EventsModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= rowCount() || index.column() < 0 || index.column() >= columnCount()) {
        return {};
    }
    // Entries are never null: setEvents drops them before storing.
    const Event &event = *m_events[static_cast<std::size_t>(index.row())];
    if (role == Qt::ForegroundRole) {
        // Applies to every column. An invalid colour yields an empty value, so the view keeps its
        // default text colour.
        const QColor color = PriorityColors::color(event.priority());
        return color.isValid() ? QVariant(color) : QVariant();
    }
    if ((role == Qt::DecorationRole || role == Qt::ToolTipRole) && index.column() == NumberColumn) {
        const qint64 number = event.number();
        // Ranges include both ends: (100, 120) flags events 100 and 120. Each number cell scans
        // every range.
        for (const auto &range : m_suspect) {
            if (number >= range.first && number <= range.second) {
                return role == Qt::DecorationRole ? QVariant(QIcon::fromTheme(QStringLiteral("dialog-warning")))
                                                  : QVariant(tr("This event may be altered: its compressed file failed its check."));
            }
        }
        return {};
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const QVariant value =
        index.column() < firstParameterColumn ? fixedColumnData(event, index.column()) : parameterColumnData(event, index.column());
    // The view lays out every string it is given, for size hints as well as painting.
    if (value.type() == QVariant::String)
        return DisplayText::clipped(value.toString());
    return value;
}

QVariant EventsModel::fixedColumnData(const Event &event, int column) const
{
    switch (column) {
    case NumberColumn:
        return event.number();
    case DateTimeColumn:
        return event.dateTime().toString(Qt::ISODate);
    case MessageIdColumn:
        return event.messageId();
    case EventTypeColumn:
        return event.typeName();
    case PriorityColumn: {
        const Dictionary &dictionary = Dictionary::instance();
        // An unknown priority leaves the cell empty rather than showing a raw number.
        if (dictionary.hasPriority(event.priority())) {
            return dictionary.priorityName(event.priority());
        }
        return {};
    }
    case EventNameColumn:
        // The language is read on every call, not cached.
        return Language::isRussian() ? event.nameRu() : event.nameEn();
    default:
        return {};
    }
}

QVariant EventsModel::parameterColumnData(const Event &event, int column) const
{
    // Column 6 maps to m_columns[0].
    const ParameterColumn &parameterColumn = m_columns.at(column - firstParameterColumn);
    if (parameterColumn.id >= 0) {
        if (const AuxPar *parameter = event.parameter(parameterColumn.id)) {
            return parameter->text();
        }
        return {};
    }
    // Groups are looked up in the event by title, the same key as m_groupColumn.
    if (const ParameterGroup *group = event.group(parameterColumn.title)) {
        return group->value;
    }
    return {};
}

QVariant EventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    switch (section) {
    case NumberColumn:
        return QStringLiteral("№");
    case DateTimeColumn:
        return tr("Date and time");
    case MessageIdColumn:
        return tr("Message ID");
    case EventTypeColumn:
        return tr("Event type");
    case PriorityColumn:
        return tr("Priority");
    case EventNameColumn:
        return tr("Event name");
    default:
        return m_columns.at(section - firstParameterColumn).title;
    }
}

void EventsModel::setEvents(std::vector<Event *> events)
{
    // Nulls go first; then repeats are removed keeping the first occurrence, so row order is
    // preserved.
    events.erase(std::remove(events.begin(), events.end(), nullptr), events.end());
    // A pointer handed over twice would be deleted twice.
    std::unordered_set<Event *> seen;
    events.erase(std::remove_if(events.begin(), events.end(), [&seen](Event *event) { return !seen.insert(event).second; }),
                 events.end());
    // The reset starts before any deletion, so views stop using the old pointers before they are
    // freed.
    beginResetModel();
    // Old events that also appear in the new vector survive and are adopted, not deleted.
    deleteEvents(events);
    m_events = std::move(events);
    endResetModel();
}

void EventsModel::setSuspectNumbers(const QVector<QPair<qint64, qint64>> &ranges)
{
    // Equal ranges emit nothing.
    if (ranges == m_suspect)
        return;
    m_suspect = ranges;
    // Only the number column's icon and tip change. The empty case is skipped because index(-1,
    // NumberColumn) would be invalid.
    if (!m_events.empty())
        Q_EMIT dataChanged(index(0, NumberColumn), index(rowCount() - 1, NumberColumn), {Qt::DecorationRole, Qt::ToolTipRole});
}

void EventsModel::clear()
{
    beginResetModel();
    deleteEvents({});
    m_events.clear();
    endResetModel();
}

void EventsModel::deleteEvents(const std::vector<Event *> &keep)
{
    // Events that come back in the new page stay alive.
    const std::unordered_set<Event *> kept(keep.begin(), keep.end());
    for (Event *event : m_events) {
        if (kept.count(event) == 0) {
            delete event;
        }
    }
    // Leaves the vector empty, so the caller can then assign the new page or nothing.
    m_events.clear();
}

int EventsModel::columnForParameter(int id) const
{
    const auto it = m_keyColumn.constFind(id);
    // Adds the fixed offset: hash index 3 becomes column 9.
    return it == m_keyColumn.constEnd() ? -1 : firstParameterColumn + it.value();
}

int EventsModel::columnForGroup(const ParameterGroup *group) const
{
    return group ? columnForGroup(group->title) : -1;
}

int EventsModel::columnForGroup(const QString &title) const
{
    const auto it = m_groupColumn.constFind(title);
    return it == m_groupColumn.constEnd() ? -1 : firstParameterColumn + it.value();
}
