/*
 * Builds the tool bar's column check list from the parameter registry and turns its ticks into the
 * column visibility of a log tab. The constructor puts a title row first, then the parameter and
 * group entries sorted by text. Every reader walks all rows and tells the two entry kinds apart by
 * item type, so the title row, which keeps the plain item type, is skipped without a special case.
 * restore sets ticks with signals blocked, and applyTo hides every column before showing the
 * ticked ones.
 */
#include "ColumnChooser.h"

#include "AuxParRegistry.h"
#include "ComboBoxScrollEater.h"
#include "EventsModel.h"
#include "LogWidget.h"
#include "ParameterGroup.h"

#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

AuxParItem::AuxParItem(int id)
    : m_id(id)
{
    // An id the registry has no prototype for still gets an entry, titled by its number: id 42
    // reads "42".
    const AuxPar *prototype = AuxParRegistry::instance().prototype(id);
    setText(prototype ? prototype->title() : QString::number(id));
    setEditable(false);
}

AuxParItemCustom::AuxParItemCustom(const ParameterGroup *group)
    : m_group(group)
{
    setText(group ? group->title : QString());
    setEditable(false);
}

ColumnChooser::ColumnChooser(QWidget *parent)
    : CheckableComboBox(parent)
{
    setObjectName(QStringLiteral("columnsBox"));
    setMinimumWidth(350);
    // The closed box shows the summary of the choice, so the list's name goes to the tip.
    setToolTip(tr("Show columns"));
    // The filter is parented to the box, so it is deleted together with it.
    installEventFilter(new ComboBoxScrollEater(this));

    auto *title = new QStandardItem(tr("Show columns"));
    title->setEditable(false);
    title->setSelectable(false);
    checkModel()->appendRow(title);

    const AuxParRegistry &registry = AuxParRegistry::instance();
    QList<QStandardItem *> items;
    for (int id : registry.ids()) {
        if (id != AuxParId::TypeEn && id != AuxParId::TypeRu)
            items.append(new AuxParItem(id));
    }
    for (const ParameterGroup *group : registry.groups())
        items.append(new AuxParItemCustom(group));
    // QString's operator< compares code units, so case counts: "Zone" sorts before "address".
    std::sort(items.begin(), items.end(), [](const QStandardItem *a, const QStandardItem *b) {
        return a->text() < b->text();
    });
    for (QStandardItem *item : std::as_const(items))
        addCheckItem(item);
}

QList<int> ColumnChooser::checkedParameters() const
{
    QList<int> ids;
    for (int row = 0; row < count(); ++row) {
        const QStandardItem *item = checkModel()->item(row);
        // The static_cast below relies on this type check; the title row and the group entries
        // fail it.
        if (item->type() == AuxParItem::Type && isChecked(row))
            ids.append(static_cast<const AuxParItem *>(item)->parameterId());
    }
    return ids;
}

QList<const ParameterGroup *> ColumnChooser::checkedGroups() const
{
    QList<const ParameterGroup *> groups;
    for (int row = 0; row < count(); ++row) {
        const QStandardItem *item = checkModel()->item(row);
        if (item->type() == AuxParItemCustom::Type && isChecked(row))
            groups.append(static_cast<const AuxParItemCustom *>(item)->group());
    }
    return groups;
}

QStringList ColumnChooser::checkedGroupTitles() const
{
    QStringList titles;
    // An entry may hold a null group, which has no title to give.
    for (const ParameterGroup *group : checkedGroups()) {
        if (group)
            titles.append(group->title);
    }
    return titles;
}

void ColumnChooser::restore(const QList<int> &parameters, const QList<const ParameterGroup *> &groups)
{
    // Blocks this box's signals until the function returns, so the setChecked calls below notify
    // no one.
    const QSignalBlocker blocker(this);
    for (int row = 0; row < count(); ++row) {
        const QStandardItem *item = checkModel()->item(row);
        bool visible = false;
        if (item->type() == AuxParItem::Type) {
            visible = parameters.contains(static_cast<const AuxParItem *>(item)->parameterId());
        } else if (item->type() == AuxParItemCustom::Type) {
            const ParameterGroup *group = static_cast<const AuxParItemCustom *>(item)->group();
            // Pointers are not compared: a stored group titled "Network" ticks the entry whose
            // group has that title. A null on either side never matches.
            visible = group && std::any_of(groups.cbegin(), groups.cend(), [group](const ParameterGroup *stored) {
                          return stored && stored->title == group->title;
                      });
        } else {
            continue;
        }
        setChecked(row, visible);
    }
}

void ColumnChooser::applyTo(LogWidget *tab) const
{
    // Hiding everything first drops the columns unticked since the last call; the loops then show
    // only what is ticked now.
    tab->hideAllParameterColumns();
    tab->hideAllGroupColumns();
    for (int id : checkedParameters())
        tab->setParameterColumnHidden(id, false);
    for (const ParameterGroup *group : checkedGroups())
        tab->setGroupColumnHidden(group, false);
}

QString ColumnChooser::summaryText() const
{
    // The fixed columns are always shown; leaving them out, a table of six columns
    // would read "None".
    const int fixed = EventsModel::firstParameterColumn;
    // If checkedCount() is 3 and checkRowCount() is 58, this reads "9 of 64 columns": 6 + 3 out of
    // 6 + 58, with %n choosing the plural form.
    return tr("%1 of %n columns", nullptr, fixed + checkRowCount()).arg(fixed + checkedCount());
}
