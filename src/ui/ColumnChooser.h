#pragma once

#include "CheckableComboBox.h"

#include <QList>
#include <QStandardItem>

struct ParameterGroup;
class LogWidget;

// A "Show columns" entry for one registry parameter; holds the parameter id.
class AuxParItem : public QStandardItem
{
public:
    static constexpr int Type = QStandardItem::UserType + 1;

    explicit AuxParItem(int id);
    int parameterId() const
    {
        return m_id;
    }
    int type() const override
    {
        return Type;
    }

private:
    int m_id = -1;
};

// A "Show columns" entry for one parameter group; holds the registry's definition (not owned).
class AuxParItemCustom : public QStandardItem
{
public:
    static constexpr int Type = QStandardItem::UserType + 2;

    explicit AuxParItemCustom(const ParameterGroup *group);
    const ParameterGroup *group() const
    {
        return m_group;
    }
    int type() const override
    {
        return Type;
    }

private:
    const ParameterGroup *m_group = nullptr;
};

// The tool bar's "Show columns" list: a title row, then one entry per parameter of the
// registry (but the two event type ones, which have a column of their own) and one per
// parameter group, sorted by text. The choice is shared by every tab.
// GUI thread only.
class ColumnChooser : public CheckableComboBox
{
    Q_OBJECT
public:
    explicit ColumnChooser(QWidget *parent = nullptr);

    // The ticked entries, in row order.
    QList<int> checkedParameters() const;
    QList<const ParameterGroup *> checkedGroups() const;
    QStringList checkedGroupTitles() const;

    // Ticks exactly the stored entries; groups match by title, since the stored ones may
    // come from another reading of the registry. Emits no checkedChanged.
    void restore(const QList<int> &parameters, const QList<const ParameterGroup *> &groups);
    // Shows the ticked columns in tab and hides every other parameter and group column.
    void applyTo(LogWidget *tab) const;

    // How many columns of the table are shown: the fixed ones and the ticked entries,
    // out of all ("6 of 64 columns").
    QString summaryText() const override;
};
