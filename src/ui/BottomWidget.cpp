/*
 * The lower panel of the window, with two two-column tables: one lists the parameters of the
 * current event, the other the conditions of the active filter. showEvent rebuilds the event table
 * from EventsDataCopier's name and value pairs, sorted by name, and clearEvent empties it without
 * hiding it. showFilter writes one row for each switched-on condition in the filter form's order,
 * then one row for each filterable auxiliary parameter and each group value. It turns ids,
 * booleans, priorities and source keys into display text through the Dictionary and the
 * translations.
 */
#include "BottomWidget.h"
#include "ui_BottomWidget.h"

#include "AuxParRegistry.h"
#include "DateText.h"
#include "Dictionary.h"
#include "DisplayText.h"
#include "Event.h"
#include "EventsDataCopier.h"
#include "FilterPack.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidgetItem>

#include <algorithm>

namespace
{
void setUpTable(QTableWidget *table)
{
    // The columns share the width, and each row grows to the height of its text.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void appendRow(QTableWidget *table, const QString &name, const QString &value, bool valueToolTip)
{
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(DisplayText::clipped(name)));
    // Both cells get the clipped text; where a tooltip is asked for, it shows the clipped value
    // too, not the full one.
    const QString shown = DisplayText::clipped(value);
    auto *valueItem = new QTableWidgetItem(shown);
    if (valueToolTip) {
        valueItem->setToolTip(shown);
    }
    table->setItem(row, 1, valueItem);
}

// The yes/no words of the parameters' own combo boxes (context "QObject", as the
// parameters translate them).
QString boolWord(const QVariant &value, const char *trueWord, const char *falseWord)
{
    return QCoreApplication::translate("QObject", value.toBool() ? trueWord : falseWord);
}

QString parameterConditionText(int id, const QVariant &value)
{
    // Boolean parameters show the words of their own condition, and a signal shows its dictionary
    // name. Any other id shows the value's own string form.
    switch (id) {
    case AuxParId::OnSudoBool:
        return boolWord(value, "yes", "no");
    case AuxParId::ResultBool:
    case AuxParId::SuccessBool:
        return boolWord(value, "success", "failed");
    case AuxParId::StateBool:
        return boolWord(value, "enabled", "disabled");
    case AuxParId::Signal:
        return Dictionary::instance().signalName(value.toInt());
    case AuxParId::Source: {
        // A source the dictionary doesn't list is still a condition worth seeing.
        const QString key = value.toString();
        const Dictionary &dictionary = Dictionary::instance();
        return dictionary.hasSource(key) ? dictionary.sourceName(key) : key;
    }
    default:
        return value.toString();
    }
}
}

BottomWidget::BottomWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::BottomWidget>())
{
    ui->setupUi(this);
    setUpTable(ui->tableWidget);
    setUpTable(ui->filtersTable);
    // Hidden until the first showEvent, which also hides the label.
    ui->tableWidget->hide();
}

BottomWidget::~BottomWidget() = default;

void BottomWidget::showEvent(const Event *event)
{
    ui->label->hide();
    QTableWidget *table = ui->tableWidget;
    table->show();
    // clear() also drops the header items, so the header labels are set again after it.
    table->clear();
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({tr("Event parameter"), tr("Value")});
    table->setRowCount(0);
    // A null event leaves the table shown, with its headers and no rows.
    if (!event) {
        return;
    }
    EventParameterList pairs = EventsDataCopier::instance().eventParameters(event);
    // stable_sort keeps pairs of equal name in the order the copier gave them.
    std::stable_sort(pairs.begin(), pairs.end(), [](const EventParameter &a, const EventParameter &b) {
        return a.first < b.first;
    });
    for (const EventParameter &pair : qAsConst(pairs)) {
        appendRow(table, pair.first, pair.second, false);
    }
}

void BottomWidget::clearEvent()
{
    // A table never shown stays hidden; clearContents keeps the headers, unlike clear().
    if (ui->tableWidget->isHidden())
        return;
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);
}

bool BottomWidget::showsEvent() const
{
    // False both before the first event is shown and after clearEvent.
    return !ui->tableWidget->isHidden() && ui->tableWidget->rowCount() > 0;
}

void BottomWidget::showFilter(const FilterPack &filter)
{
    QTableWidget *table = ui->filtersTable;
    table->show();
    table->clear();
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({tr("Filter name"), tr("Filter value")});
    table->setRowCount(0);
    const auto addRow = [table](const QString &name, const QString &value) {
        appendRow(table, name, value, true);
    };

    // First, as in the filter form: the keyword is often the whole of a quick filter.
    if (filter.checkSearch) {
        addRow(tr("Search"), filter.search);
        QStringList options;
        if (filter.caseSensitive) {
            options.append(tr("Case sensitive"));
        }
        if (filter.wholeWord) {
            options.append(tr("Only whole words"));
        }
        // The options row appears only when at least one option is on.
        if (!options.isEmpty()) {
            addRow(tr("Search options"), options.join(QStringLiteral(", ")));
        }
    }
    if (filter.checkFrom) {
        addRow(tr("From"), DateText::full(filter.from));
    }
    if (filter.checkTo) {
        addRow(tr("To"), DateText::full(filter.to));
    }
    if (filter.checkId) {
        addRow(tr("Message ID"), filter.id);
    }
    if (filter.checkEventTypes) {
        // The custom events type has no display text of its own.
        QStringList types;
        for (const QString &type : filter.eventTypes) {
            types.append(type.isEmpty() ? tr("Custom events") : type);
        }
        addRow(tr("Event type"), types.join(QStringLiteral(", ")));
    }
    if (filter.checkTypeExcludes) {
        addRow(tr("Event type doesn't contain"), filter.typeExcludes);
    }
    if (filter.checkNameContains) {
        addRow(tr("Event name contains text"), filter.nameContains);
    }
    if (filter.checkNameExcludes) {
        addRow(tr("Event name doesn't contain"), filter.nameExcludes);
    }
    if (filter.checkPriorities) {
        const Dictionary &dictionary = Dictionary::instance();
        QStringList names;
        // Each stored number is shown as the dictionary's name for that priority.
        for (qint32 priority : filter.priorities) {
            names.append(dictionary.priorityName(static_cast<Event::Priority>(priority)));
        }
        addRow(tr("Priorities"), names.join(QStringLiteral(", ")));
    }

    // The pack's hashes have no order of their own: parameters follow the registry's ids,
    // groups their titles.
    const AuxParRegistry &registry = AuxParRegistry::instance();
    QList<qint32> ids = filter.parameterValues.keys();
    std::sort(ids.begin(), ids.end());
    for (qint32 id : qAsConst(ids)) {
        const AuxPar *prototype = registry.prototype(id);
        // Ids without a prototype, and ids that are not filterable, get no row.
        if (!prototype || !AuxParRegistry::isFilterable(id)) {
            continue;
        }
        addRow(prototype->title(), parameterConditionText(id, filter.parameterValues.value(id)));
    }
    QVector<QPair<QString, QString>> groupRows;
    for (auto it = filter.groupValues.constBegin(); it != filter.groupValues.constEnd(); ++it) {
        // Keys without a group are skipped; the rows sort by group title, then by value when two
        // titles match.
        if (it.key().group) {
            groupRows.append({it.key().group->title, it.value().toString()});
        }
    }
    std::sort(groupRows.begin(), groupRows.end());
    for (const auto &row : qAsConst(groupRows)) {
        addRow(row.first, row.second);
    }
}

void BottomWidget::hideFilter()
{
    // Only hides the table: its rows stay until the next showFilter rebuilds them.
    ui->filtersTable->hide();
}
