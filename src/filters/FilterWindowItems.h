#pragma once

#include "Event.h"
#include "ParameterGroup.h"

#include <QCheckBox>
#include <QItemDelegate>
#include <QStandardItem>
#include <QString>
#include <QVariant>

// Value of a filter editor: a line edit's text, a spin box's number, a combo box's current
// item data; an invalid QVariant for anything else.
QVariant editorValue(const QWidget *editor);
// Shows value in a filter editor. A combo box selects the item whose data or, failing
// that, whose text equals the value; an invalid value puts every editor back to its start.
void setEditorValue(QWidget *editor, const QVariant &value);

// One registry parameter of the "Additional parameters" tab, with its editor.
class AuxParCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    // editor is placed beside the check box by the caller and parented there.
    AuxParCheckBox(int id, QWidget *editor, QWidget *parent);

    int parameterId() const
    {
        return m_id;
    }
    QWidget *editor() const
    {
        return m_editor;
    }

private:
    int m_id = -1;
    QWidget *m_editor = nullptr; // a sibling widget in the same layout
};

// One parameter group (custom parameter) of the "Additional parameters" tab.
class AuxParCustomCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    AuxParCustomCheckBox(const ParameterGroup *group, QWidget *editor, QWidget *parent);

    // The registry's definition; not owned.
    const ParameterGroup *group() const
    {
        return m_group;
    }
    QWidget *editor() const
    {
        return m_editor;
    }

private:
    const ParameterGroup *m_group = nullptr;
    QWidget *m_editor = nullptr; // a sibling widget in the same layout
};

// One event type of the event-type list; holds the dictionary key.
class EventTypeItem : public QStandardItem
{
public:
    static constexpr int Type = QStandardItem::UserType + 10;

    explicit EventTypeItem(const QString &key);
    QString key() const
    {
        return m_key;
    }
    int type() const override
    {
        return Type;
    }

private:
    QString m_key;
};

// One priority of the priority list.
class PriorityItem : public QStandardItem
{
public:
    static constexpr int Type = QStandardItem::UserType + 11;

    explicit PriorityItem(Event::Priority priority);
    Event::Priority priority() const
    {
        return m_priority;
    }
    int type() const override
    {
        return Type;
    }

private:
    Event::Priority m_priority = Event::NoPriority;
};

// Paints the separator rows of a combo box list as a line; other rows as usual.
class ComboBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ComboBoxDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
