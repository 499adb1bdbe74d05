#pragma once

#include "CheckableComboBox.h"
#include "Event.h"
#include "FilterPack.h"
#include "ParameterGroup.h"

#include <QCheckBox>
#include <QStandardItem>
#include <QString>
#include <QVariant>

// Value of a filter editor: a line edit's text, a spin box's number, a combo box's current
// item data; an invalid QVariant for anything else.
QVariant editorValue(const QWidget *editor);
// Shows value in a filter editor. A combo box selects the item whose data or, failing
// that, whose text equals the value; an invalid value puts every editor back to its start.
void setEditorValue(QWidget *editor, const QVariant &value);

// One condition row of the "Additional parameters" tab: the check box, and the editor
// that the caller places beside it (a sibling in the same layout, not owned here).
class ConditionCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    QWidget *editor() const
    {
        return m_editor;
    }
    bool isTicked() const
    {
        return checkState() == Qt::Checked;
    }
    // Adds the row's condition to pack when the row is ticked; a condition already there
    // for the same parameter or group stays.
    virtual void addTo(FilterPack &pack) const = 0;
    // Ticks the row and shows the value when pack holds its condition, else clears both.
    virtual void showFrom(const FilterPack &pack) = 0;
    // Why the ticked row cannot be used, as the filter window shows it; empty when it can.
    virtual QString problem() const;

protected:
    ConditionCheckBox(QWidget *editor, QWidget *parent);

private:
    QWidget *m_editor = nullptr;
};

// One registry parameter of the "Additional parameters" tab, with its editor.
class AuxParCheckBox : public ConditionCheckBox
{
    Q_OBJECT
public:
    AuxParCheckBox(int id, QWidget *editor, QWidget *parent);

    int parameterId() const
    {
        return m_id;
    }
    void addTo(FilterPack &pack) const override;
    void showFrom(const FilterPack &pack) override;
    // Besides an empty text, an access label that is not five numbers joined by colons.
    QString problem() const override;

private:
    int m_id = -1;
};

// One parameter group (custom parameter) of the "Additional parameters" tab.
class AuxParCustomCheckBox : public ConditionCheckBox
{
    Q_OBJECT
public:
    AuxParCustomCheckBox(const ParameterGroup *group, QWidget *editor, QWidget *parent);

    // The registry's definition; not owned.
    const ParameterGroup *group() const
    {
        return m_group;
    }
    void addTo(FilterPack &pack) const override;
    void showFrom(const FilterPack &pack) override;

private:
    const ParameterGroup *m_group = nullptr;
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
