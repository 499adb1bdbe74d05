#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <vector>

class Event;
struct ParameterGroup;

// The events of one page of a log tab, one row each: six fixed columns, then one column
// per registry parameter (except type_en/type_ru) and per parameter group, sorted together
// by title. GUI thread only.
class EventsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum FixedColumn { NumberColumn = 0, DateTimeColumn, MessageIdColumn, EventTypeColumn, PriorityColumn, EventNameColumn };
    static constexpr int firstParameterColumn = 6;

    explicit EventsModel(QObject *parent = nullptr);
    ~EventsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces the page; the model takes ownership of the given events and deletes the
    // ones it held (null entries are dropped).
    void setEvents(std::vector<Event *> events);
    // Deletes every held event.
    void clear();
    // The held events in row order; still owned by the model.
    const std::vector<Event *> &events() const { return m_events; }
    // Events numbered first..last in one of ranges came from a compressed file that
    // failed its check: their number cell carries a warning.
    void setSuspectNumbers(const QVector<QPair<qint64, qint64>> &ranges);

    // Column of a registry parameter, or -1 (type_en, type_ru and unknown ids have none).
    int columnForParameter(int id) const;
    // Column of a parameter group (matched by title), or -1.
    int columnForGroup(const ParameterGroup *group) const;
    int columnForGroup(const QString &title) const;

private:
    // What one parameter column shows: a registry parameter (id >= 0) or a group (by title).
    struct ParameterColumn {
        QString title;
        int id = -1;
    };
    void deleteEvents(const std::vector<Event *> &keep);
    QVariant fixedColumnData(const Event &event, int column) const;
    QVariant parameterColumnData(const Event &event, int column) const;

    std::vector<Event *> m_events; // owned
    QVector<ParameterColumn> m_columns; // parameter columns in column order (column = 6 + index)
    QHash<int, int> m_keyColumn; // parameter id -> index in m_columns
    QHash<QString, int> m_groupColumn; // group title -> index in m_columns
    QVector<QPair<qint64, qint64>> m_suspect; // event numbers first..last
};
