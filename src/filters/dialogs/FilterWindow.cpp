/*
 * Lets the user compose an event-log filter from ticked conditions, apply it, and save, reload or
 * remove it by name in the settings record. Ticking a condition enables its editor through
 * updateWidgets, and each edit runs validate, which shows firstProblem's message and enables
 * Apply, Save and Save as to match. currentFilter reads the widgets into a FilterPack and
 * showFilter writes one back; while m_filling is set, updateWidgets and validate return at once,
 * so callers run updateWidgets after filling. Apply emits applyFilters and closes the dialog;
 * storing or removing a filter emits saveConfig.
 */
#include "FilterWindow.h"

#include "AuxParEditors.h"
#include "ui_FilterWindow.h"

#include "AuxParRegistry.h"
#include "CheckableComboBox.h"
#include "ConfigHandler.h"
#include "DateText.h"
#include "Dictionary.h"
#include "FilterHandler.h"
#include "FilterWindowItems.h"
#include "SearchParametersEditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>

#include <kelvintegration.h>

#include <algorithm>

namespace
{
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A partially checked box counts as not ticked.
bool isTicked(const QCheckBox *box)
{
    return box->checkState() == Qt::Checked;
}

bool isTicked(const QStandardItem *item)
{
    return item->checkState() == Qt::Checked;
}

// The editors show minutes: whatever seconds an editor holds unseen (from the current
// time, or a saved bound), "From" starts its minute and "To" ends it.
QDateTime startOfMinute(QDateTime dateTime)
{
    // QTime(hour, minute) has zero seconds and milliseconds: 10:15:42.300 becomes 10:15:00.000
    // here and 10:15:59.999 in endOfMinute.
    const QTime time = dateTime.time();
    dateTime.setTime(QTime(time.hour(), time.minute()));
    return dateTime;
}

QDateTime endOfMinute(QDateTime dateTime)
{
    const QTime time = dateTime.time();
    dateTime.setTime(QTime(time.hour(), time.minute(), 59, 999));
    return dateTime;
}

// Connects the change signal of a filter editor to receiver's slot.
template<typename Slot>
void connectEditor(QWidget *editor, FilterWindow *receiver, Slot slot)
{
    // An editor of any other widget type gets no connection, so its changes do not revalidate the
    // form.
    if (auto *lineEdit = qobject_cast<QLineEdit *>(editor))
        QObject::connect(lineEdit, &QLineEdit::textChanged, receiver, slot);
    else if (auto *spinBox = qobject_cast<QSpinBox *>(editor))
        QObject::connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), receiver, slot);
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        QObject::connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), receiver, slot);
}
}

FilterWindow::FilterWindow(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FilterWindow>())
{
    installAuxParEditors();
    ui->setupUi(this);
    // Return in a field applies a valid filter; left alone, the dialog would make its first
    // button, Reset, the default and wipe the form instead.
    for (QAbstractButton *button : ui->buttonBox->buttons()) {
        if (auto *push = qobject_cast<QPushButton *>(button))
            push->setAutoDefault(false);
    }
    ui->buttonBox->button(QDialogButtonBox::Apply)->setDefault(true);
    ui->dateTimeFrom->setDisplayFormat(DateText::editorFormat());
    ui->dateTimeTo->setDisplayFormat(DateText::editorFormat());
    // From starts at the epoch and To at the current time, the same defaults resetWidgets
    // restores.
    ui->dateTimeFrom->setDateTime(QDateTime::fromSecsSinceEpoch(0));
    ui->dateTimeTo->setDateTime(QDateTime::currentDateTime());

    // The lists and the condition rows must exist before connectUpdates, which connects every box
    // in m_conditions.
    createEventTypeModel();
    createPriorityModel();
    createAuxParameters();

    m_searchEditor = new SearchParametersEditor(this);
    // As a popup window the editor closes when the user clicks elsewhere; the search action
    // positions and shows it.
    m_searchEditor->setWindowFlags(Qt::Popup);
    m_searchEditor->resize(m_searchEditor->sizeHint());
    m_searchEditor->hide();
    // A change of case sensitivity or whole-word matching revalidates, which also updates the Save
    // button.
    connect(m_searchEditor, &SearchParametersEditor::changed, this, &FilterWindow::validate);
    createSearchAction();

    // One hidden instance serves every Save as; its saveFilter signal reaches this window's
    // saveFilter.
    m_filterHandler = new FilterHandler(this);
    m_filterHandler->hide();
    connect(m_filterHandler, &FilterHandler::saveFilter, this, &FilterWindow::saveFilter);

    connectUpdates();
    // fillSavedFilters blocks the combo's signals, so rebuilding the list never runs this slot;
    // reloadSavedFilters calls showSelectedFilter itself when needed.
    connect(ui->savedFilters, &QComboBox::currentTextChanged, this, &FilterWindow::showSelectedFilter);
    // No filter is selected yet, so this only fills the list and runs updateWidgets; the form
    // keeps the state set above.
    reloadSavedFilters();
}

FilterWindow::~FilterWindow() = default;

// ---- construction -----------------------------------------------------------------

void FilterWindow::createEventTypeModel()
{
    CheckableComboBox *combo = ui->eventTypesFilter;
    combo->setSelectAllText(tr("Select all"));
    // Sorted: the dictionary keeps its types in a hash, and the list should not reorder
    // itself from one start to the next.
    QStringList keys = Dictionary::instance().eventTypes().keys();
    std::sort(keys.begin(), keys.end());
    for (const QString &key : std::as_const(keys))
        combo->addCheckItem(new EventTypeItem(key));
    // Every change of the ticked types revalidates the form.
    connect(combo, &CheckableComboBox::checkedChanged, this, &FilterWindow::validate);
}

void FilterWindow::createPriorityModel()
{
    CheckableComboBox *combo = ui->priorityFilter;
    QList<Event::Priority> priorities = Dictionary::instance().priorityNames().keys();
    std::sort(priorities.begin(), priorities.end());
    for (Event::Priority priority : std::as_const(priorities))
        combo->addCheckItem(new PriorityItem(priority));
    connect(combo, &CheckableComboBox::checkedChanged, this, &FilterWindow::validate);
}

void FilterWindow::createAuxParameters()
{
    struct Row {
        ConditionCheckBox *box;
        QWidget *editor;
    };
    std::vector<Row> rows;
    QWidget *contents = ui->scrollAreaAuxContents;
    const AuxParRegistry &registry = AuxParRegistry::instance();
    for (int id : registry.ids()) {
        const AuxPar *prototype = registry.prototype(id);
        // Parameters that are not filterable, or have no prototype, get no row.
        if (!AuxParRegistry::isFilterable(id) || !prototype)
            continue;
        QWidget *editor = prototype->createEditor();
        if (!editor)
            continue;
        editor->setParent(contents);
        // The box keeps its editor, which it enables, checks and reads or fills as a condition.
        auto *box = new AuxParCheckBox(id, editor, contents);
        box->setText(prototype->title());
        rows.push_back({box, editor});
    }
    for (const ParameterGroup *group : registry.groups()) {
        // Each parameter group gets a free-text field named after the group's title.
        auto *editor = new QLineEdit(contents);
        editor->setObjectName(group->title);
        rows.push_back({new AuxParCustomCheckBox(group, editor, contents), editor});
    }
    // Stable, so rows with equal titles keep the order in which they were added, single parameters
    // before groups.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return a.box->text() < b.box->text();
    });

    QWidget *previous = nullptr;
    QList<ConditionCheckBox *> groupRows;
    for (int row = 0; row < int(rows.size()); ++row) {
        ui->auxLayout->addWidget(rows[row].box, row, 0);
        ui->auxLayout->addWidget(rows[row].editor, row, 1);
        // Single-parameter boxes enter m_conditions in display order and the group boxes follow
        // after the loop, so problems, addTo and showFrom run in that order.
        if (qobject_cast<AuxParCheckBox *>(rows[row].box))
            m_conditions.append(rows[row].box);
        else
            groupRows.append(rows[row].box);
        // Tab moves from each box to its editor and then to the next row's box.
        if (previous)
            setTabOrder(previous, rows[row].box);
        setTabOrder(rows[row].box, rows[row].editor);
        previous = rows[row].editor;
    }
    m_conditions.append(groupRows);
    ui->auxLayout->setColumnStretch(1, 1);
    // The empty stretching row after the last keeps the rows at the top; the editor column takes
    // the spare width.
    ui->auxLayout->setRowStretch(int(rows.size()), 1);
}

void FilterWindow::createSearchAction()
{
    const QIcon icon =
        KelvIcon::withEmblems(QIcon::fromTheme(QStringLiteral("edit-find-symbolic")), KelvIcon::Emblem(Qt::BottomLeftCorner, QStringLiteral("go-top")));
    QAction *action = ui->searchLine->addAction(icon, QLineEdit::TrailingPosition);
    action->setObjectName(QStringLiteral("searchParametersAction"));
    connect(action, &QAction::triggered, this, [this] {
        QLineEdit *line = ui->searchLine;
        // Right-aligns the popup under the field: a 300-pixel field and a 200-pixel popup give x =
        // 100; a popup wider than the field starts at the field's left edge.
        const int x = std::max(0, line->width() - m_searchEditor->width());
        m_searchEditor->move(line->mapToGlobal(QPoint(x, line->height())));
        m_searchEditor->setAutoFillBackground(true);
        m_searchEditor->show();
    });
}

QList<QCheckBox *> FilterWindow::mainCheckBoxes() const
{
    return {ui->checkBoxSearch,
            ui->checkBoxFrom,
            ui->checkBoxTo,
            ui->checkBoxId,
            ui->checkBoxTypeContains,
            ui->checkBoxNameContains,
            ui->checkBoxNameExcludes,
            ui->checkBoxSources,
            ui->checkBoxPriority};
}

void FilterWindow::connectUpdates()
{
    const QList<QCheckBox *> mainBoxes = mainCheckBoxes();
    // Toggling a main box runs updateWidgets, which also validates.
    for (QCheckBox *box : mainBoxes)
        connect(box, &QCheckBox::stateChanged, this, &FilterWindow::updateWidgets);
    for (ConditionCheckBox *box : std::as_const(m_conditions)) {
        connect(box, &QCheckBox::stateChanged, this, &FilterWindow::updateWidgets);
        // A condition editor's own changes only revalidate; its enabled state follows its box.
        connectEditor(box->editor(), this, &FilterWindow::validate);
    }
    connect(ui->dateTimeFrom, &QDateTimeEdit::dateTimeChanged, this, &FilterWindow::validate);
    connect(ui->dateTimeTo, &QDateTimeEdit::dateTimeChanged, this, &FilterWindow::validate);
    for (QLineEdit *line : {ui->searchLine, ui->id, ui->nameContains, ui->nameExcludes})
        connect(line, &QLineEdit::textChanged, this, &FilterWindow::validate);
}

// ---- update and validation ----------------------------------------------------------

void FilterWindow::updateWidgets()
{
    if (m_filling)
        return;
    const std::pair<QCheckBox *, QWidget *> pairs[] = {
        {ui->checkBoxSearch, ui->searchLine},
        {ui->checkBoxFrom, ui->dateTimeFrom},
        {ui->checkBoxTo, ui->dateTimeTo},
        {ui->checkBoxId, ui->id},
        {ui->checkBoxTypeContains, ui->eventTypesFilter},
        {ui->checkBoxNameContains, ui->nameContains},
        {ui->checkBoxNameExcludes, ui->nameExcludes},
        {ui->checkBoxSources, ui->sourcesFilter},
        {ui->checkBoxPriority, ui->priorityFilter},
    };
    // An editor whose box is unticked is disabled but keeps its value.
    for (const auto &pair : pairs)
        pair.second->setEnabled(isTicked(pair.first));
    for (ConditionCheckBox *box : std::as_const(m_conditions))
        box->editor()->setEnabled(box->isTicked());
    validate();
}

// Returns the message of the first failed check in a fixed order, or an empty string when the
// filter can be applied.
QString FilterWindow::firstProblem() const
{
    const QList<QCheckBox *> mainBoxes = mainCheckBoxes();
    const bool anyMain = std::any_of(mainBoxes.cbegin(), mainBoxes.cend(), [](const QCheckBox *box) {
        return isTicked(box);
    });
    const bool anyAux = std::any_of(m_conditions.cbegin(), m_conditions.cend(), [](const ConditionCheckBox *box) {
        return box->isTicked();
    });
    // At least one condition, main or auxiliary, must be ticked.
    if (!anyMain && !anyAux)
        return tr("No filters selected.");

    const QDateTime from = startOfMinute(ui->dateTimeFrom->dateTime());
    // Compared by the start of From's minute: From 10:15 fails at 10:14:30 but passes at 10:15:10.
    if (isTicked(ui->checkBoxFrom) && QDateTime::currentDateTime() < from)
        return tr("Start time is greater than current.");
    // To counts to the end of its minute, so From and To in the same minute pass (10:15:59.999 is
    // not before 10:15:00).
    if (isTicked(ui->checkBoxFrom) && isTicked(ui->checkBoxTo) && endOfMinute(ui->dateTimeTo->dateTime()) < from)
        return tr("Start time is greater than end time.");
    if (isTicked(ui->checkBoxId) && ui->id->text().isEmpty())
        return tr("Message ID is empty");
    if (isTicked(ui->checkBoxTypeContains) && ui->eventTypesFilter->checkedCount() == 0)
        return tr("No event types selected.");
    const QString contains = ui->nameContains->text();
    const QString excludes = ui->nameExcludes->text();
    if (isTicked(ui->checkBoxNameContains) && contains.isEmpty())
        return quoted(tr("Event name contains text")) + QLatin1Char(' ') + tr("is empty.");
    if (isTicked(ui->checkBoxNameExcludes) && excludes.isEmpty())
        return quoted(tr("Event name doesn't contain")) + QLatin1Char(' ') + tr("is empty.");
    // Reached only with both texts non-empty; for example contains "disk error" and excludes
    // "error" is rejected, since every name containing the first also contains the second.
    if (isTicked(ui->checkBoxNameContains) && isTicked(ui->checkBoxNameExcludes) && contains.contains(excludes, Qt::CaseSensitive))
        return quoted(tr("Event name doesn't contain")) + QLatin1Char(' ') + tr("is a part of") + QLatin1Char(' ') + quoted(tr("Event name contains text"))
            + QLatin1Char('.');
    if (isTicked(ui->checkBoxPriority) && ui->priorityFilter->checkedCount() == 0)
        return tr("No message priorities selected.");
    if (isTicked(ui->checkBoxSearch) && ui->searchLine->text().isEmpty())
        return tr("The search field is empty");
    // The length limit is checked only after the field is known to be non-empty.
    if (isTicked(ui->checkBoxSearch) && ui->searchLine->text().size() > MaxSearchLength)
        return tr("The keyword is longer than %1 characters.").arg(MaxSearchLength);

    // The auxiliary conditions come last, each reporting its own problem.
    for (const ConditionCheckBox *box : m_conditions) {
        if (QString problem = box->problem(); !problem.isEmpty())
            return problem;
    }
    return {};
}

void FilterWindow::validate()
{
    if (m_filling)
        return;
    // Cleared first so a valid filter shows no warning.
    ui->labelWarning->clear();
    const QString problem = firstProblem();
    QPushButton *apply = ui->buttonBox->button(QDialogButtonBox::Apply);
    // Any problem disables Apply, Save and Save as together.
    if (!problem.isEmpty()) {
        ui->labelWarning->setText(problem);
        apply->setEnabled(false);
        ui->saveButton->setEnabled(false);
        ui->saveAsButton->setEnabled(false);
        return;
    }
    apply->setEnabled(true);
    ui->saveAsButton->setEnabled(true);
    // Pack equality asks only that the left pack's types and priorities occur in the
    // right one's; both ways round, any difference from the saved filter counts.
    const FilterPack *saved = selectedSavedFilter();
    const FilterPack current = currentFilter();
    // With no saved filter selected Save stays enabled, and on_saveButton_clicked then acts as
    // Save as.
    ui->saveButton->setEnabled(!(saved && *saved == current && current == *saved));
}

// ---- the pack -------------------------------------------------------------------------

FilterPack FilterWindow::currentFilter() const
{
    // The pack's name is left empty; saveFilter sets it.
    FilterPack pack;
    pack.checkFrom = isTicked(ui->checkBoxFrom);
    pack.checkTo = isTicked(ui->checkBoxTo);
    pack.checkId = isTicked(ui->checkBoxId);
    pack.checkEventTypes = isTicked(ui->checkBoxTypeContains);
    pack.checkNameContains = isTicked(ui->checkBoxNameContains);
    pack.checkNameExcludes = isTicked(ui->checkBoxNameExcludes);
    pack.checkPriorities = isTicked(ui->checkBoxPriority);
    pack.checkSearch = isTicked(ui->checkBoxSearch);
    pack.caseSensitive = m_searchEditor->isCaseSensitive();
    pack.wholeWord = m_searchEditor->isWholeWord();

    // Both bounds are rounded to their minutes even when their conditions are unticked.
    pack.from = startOfMinute(ui->dateTimeFrom->dateTime());
    pack.to = endOfMinute(ui->dateTimeTo->dateTime());

    pack.id = ui->id->text();
    pack.nameContains = ui->nameContains->text();
    pack.nameExcludes = ui->nameExcludes->text();
    pack.search = ui->searchLine->text();

    const Dictionary &dictionary = Dictionary::instance();
    const QStandardItemModel *types = ui->eventTypesFilter->checkModel();
    for (int row = 0; row < types->rowCount(); ++row) {
        const QStandardItem *item = types->item(row);
        // Checking the item type skips the "select all" and separator rows.
        if (item->type() == EventTypeItem::Type && isTicked(item))
            pack.eventTypes.append(dictionary.eventTypeTitle(static_cast<const EventTypeItem *>(item)->key()));
    }
    const QStandardItemModel *priorities = ui->priorityFilter->checkModel();
    for (int row = 0; row < priorities->rowCount(); ++row) {
        const QStandardItem *item = priorities->item(row);
        if (item->type() == PriorityItem::Type && isTicked(item))
            pack.priorities.append(static_cast<const PriorityItem *>(item)->priority());
    }
    // Each auxiliary condition adds its own part of the pack.
    for (const ConditionCheckBox *box : m_conditions)
        box->addTo(pack);
    return pack;
}

void FilterWindow::showSearch()
{
    // The field is enabled only with its condition; asking to search means wanting it.
    ui->tabWidget->setCurrentWidget(ui->tabMain);
    ui->checkBoxSearch->setChecked(true);
    show();
    raise();
    activateWindow();
    ui->searchLine->setFocus(Qt::ShortcutFocusReason);
    ui->searchLine->selectAll();
}

// ---- saved filters -------------------------------------------------------------------

const FilterPack *FilterWindow::selectedSavedFilter() const
{
    // Row 0 is "Not selected" and -1 means an empty list; neither names a saved filter.
    if (ui->savedFilters->currentIndex() <= 0)
        return nullptr;
    // The first pack with the shown name wins; the returned pointer points into the settings
    // record, so a change of its list can invalidate it.
    const QString name = ui->savedFilters->currentText();
    for (const FilterPack &pack : ConfigHandler::config().filters) {
        if (pack.name == name)
            return &pack;
    }
    return nullptr;
}

void FilterWindow::reloadSavedFilters()
{
    const QComboBox *combo = ui->savedFilters;
    // The name of the selected saved filter, or an empty string when none is selected.
    const QString previous = combo->currentIndex() > 0 ? combo->currentText() : QString();
    // A write of the settings from anywhere must not throw away what the user is
    // composing: the form changes only when its saved filter has gone.
    if (fillSavedFilters(previous) == previous) {
        ui->removeButton->setEnabled(selectedSavedFilter() != nullptr);
        updateWidgets();
        return;
    }
    // The selected filter has gone (for example it was removed), so the list now stands on "Not
    // selected" and showSelectedFilter resets the form.
    showSelectedFilter();
}

QString FilterWindow::fillSavedFilters(const QString &current)
{
    QComboBox *combo = ui->savedFilters;
    // Blocked so that clearing and refilling the list does not run showSelectedFilter for each
    // intermediate selection.
    QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(tr("Not selected"));
    for (const FilterPack &pack : ConfigHandler::config().filters)
        combo->addItem(pack.name);
    int row = 0;
    // A saved filter may be named like the first entry; look for it among the names.
    for (int i = 1; i < combo->count() && !current.isEmpty(); ++i) {
        if (combo->itemText(i) == current) {
            row = i;
            break;
        }
    }
    combo->setCurrentIndex(row);
    // The caller compares the result with the name it passed to learn whether that filter is still
    // listed.
    return row > 0 ? current : QString();
}

void FilterWindow::showSelectedFilter()
{
    const FilterPack *saved = selectedSavedFilter();
    ui->removeButton->setEnabled(saved != nullptr);
    // Choosing "Not selected" resets the form rather than keeping its values.
    if (saved)
        showFilter(*saved);
    else
        resetWidgets();
    updateWidgets();
}

void FilterWindow::showFilter(const FilterPack &source)
{
    const FilterPack pack = source; // the record may change while the widgets emit
    m_filling = true;
    // The editors get their values while m_filling keeps updateWidgets and validate quiet; the
    // caller runs updateWidgets afterwards.
    ui->dateTimeFrom->setDateTime(pack.from);
    ui->dateTimeTo->setDateTime(pack.to);
    ui->id->setText(pack.id);
    const Dictionary &dictionary = Dictionary::instance();
    QVariantList types;
    const QStandardItemModel *typesModel = ui->eventTypesFilter->checkModel();
    for (int row = 0; row < typesModel->rowCount(); ++row) {
        const QStandardItem *item = typesModel->item(row);
        // A type is ticked when its title is in the pack; the "select all" and separator rows are
        // skipped.
        if (item->type() == EventTypeItem::Type && pack.eventTypes.contains(dictionary.eventTypeTitle(static_cast<const EventTypeItem *>(item)->key())))
            types.append(item->data(CheckableComboBox::DataRole));
    }
    ui->eventTypesFilter->setCheckedData(types);
    ui->nameContains->setText(pack.nameContains);
    ui->nameExcludes->setText(pack.nameExcludes);
    QVariantList priorities;
    // setCheckedData ticks exactly the entries whose DataRole data equals one of these values.
    for (qint32 priority : pack.priorities)
        priorities.append(priority);
    ui->priorityFilter->setCheckedData(priorities);
    ui->searchLine->setText(pack.search);
    ui->checkBoxFrom->setChecked(pack.checkFrom);
    ui->checkBoxTo->setChecked(pack.checkTo);
    ui->checkBoxId->setChecked(pack.checkId);
    ui->checkBoxTypeContains->setChecked(pack.checkEventTypes);
    ui->checkBoxNameContains->setChecked(pack.checkNameContains);
    ui->checkBoxNameExcludes->setChecked(pack.checkNameExcludes);
    ui->checkBoxPriority->setChecked(pack.checkPriorities);
    ui->checkBoxSearch->setChecked(pack.checkSearch);
    m_searchEditor->setCaseSensitive(pack.caseSensitive);
    m_searchEditor->setWholeWord(pack.wholeWord);
    // Each auxiliary condition restores its tick and editor value from the pack.
    for (ConditionCheckBox *box : std::as_const(m_conditions))
        box->showFrom(pack);
    m_filling = false;
}

void FilterWindow::resetWidgets()
{
    m_filling = true;
    ui->dateTimeFrom->setDateTime(QDateTime::fromSecsSinceEpoch(0));
    ui->dateTimeTo->setDateTime(QDateTime::currentDateTime());
    for (QLineEdit *line : {ui->id, ui->nameContains, ui->nameExcludes, ui->searchLine})
        line->clear();
    // All types and priorities start ticked, although their conditions start unticked.
    ui->eventTypesFilter->setAllChecked(true);
    ui->priorityFilter->setAllChecked(true);
    const QList<QCheckBox *> mainBoxes = mainCheckBoxes();
    for (QCheckBox *box : mainBoxes)
        box->setChecked(false);
    m_searchEditor->setCaseSensitive(false);
    m_searchEditor->setWholeWord(false);
    for (ConditionCheckBox *box : std::as_const(m_conditions))
        box->showFrom(FilterPack());
    m_filling = false;
}

void FilterWindow::reset()
{
    {
        // Blocked so that the switch to "Not selected" does not run showSelectedFilter; the form
        // is reset directly below.
        QSignalBlocker blocker(ui->savedFilters);
        ui->savedFilters->setCurrentIndex(0);
    }
    ui->removeButton->setEnabled(false);
    resetWidgets();
    updateWidgets();
}

QString FilterWindow::nextDefaultName() const
{
    const QString base = tr("Event_Log_Filter_");
    const QList<FilterPack> &filters = ConfigHandler::config().filters;
    // The first unused number wins: with names ending in _0 and _2 stored, the result ends in _1.
    for (int n = 0;; ++n) {
        const QString name = base + QString::number(n);
        const bool taken = std::any_of(filters.cbegin(), filters.cend(), [&name](const FilterPack &pack) {
            return pack.name == name;
        });
        if (!taken)
            return name;
    }
}

void FilterWindow::on_saveButton_clicked()
{
    // Without a selected saved filter there is nothing to overwrite, so Save behaves as Save as.
    if (!selectedSavedFilter()) {
        on_saveAsButton_clicked();
        return;
    }
    const QString name = ui->savedFilters->currentText();
    const auto answer = QMessageBox::question(this, tr("Filter saving"), tr("Do you want to rewrite selected filter?"), QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        saveFilter(name);
}

void FilterWindow::on_saveAsButton_clicked()
{
    m_filterHandler->setFilterName(nextDefaultName());
    // Not modal: the name comes back later through FilterHandler's saveFilter signal.
    m_filterHandler->show();
    m_filterHandler->raise();
    m_filterHandler->activateWindow();
}

void FilterWindow::on_removeButton_clicked()
{
    if (!selectedSavedFilter())
        return;
    const QString name = ui->savedFilters->currentText();
    const auto answer = QMessageBox::question(this, tr("Filter deleting"), tr("Do you want to delete selected filter?"), QMessageBox::Yes | QMessageBox::No);
    // saveConfig is emitted only when the filter was actually removed.
    if (answer == QMessageBox::Yes && ConfigHandler::removeFilter(name))
        Q_EMIT saveConfig();
}

void FilterWindow::saveFilter(const QString &name)
{
    FilterPack pack = currentFilter();
    pack.name = name;
    ConfigHandler::storeFilter(pack);
    // The form shows the filter just saved: it becomes the current one, values and all.
    fillSavedFilters(name);
    ui->removeButton->setEnabled(selectedSavedFilter() != nullptr);
    updateWidgets();
    // Asks for the changed settings to be written.
    Q_EMIT saveConfig();
}

void FilterWindow::on_buttonBox_clicked(QAbstractButton *button)
{
    switch (ui->buttonBox->buttonRole(button)) {
    case QDialogButtonBox::ApplyRole:
        // The button is disabled while the filter is invalid; check again all the same.
        if (!firstProblem().isEmpty())
            return;
        Q_EMIT applyFilters(currentFilter());
        // Emits the filter first and then closes the dialog with an accepted result.
        accept();
        break;
    case QDialogButtonBox::ResetRole:
        // Selects "Not selected" and restores the default form.
        reset();
        break;
    default:
        break;
    }
}
