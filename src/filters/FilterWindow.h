#pragma once

#include "FilterPack.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class AuxParCheckBox;
class AuxParCustomCheckBox;
class FilterHandler;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QStandardItem;
class QStandardItemModel;
class SearchParametersEditor;

namespace Ui
{
class FilterWindow;
}

// The modal dialog in which the user composes a filter, applies it, and keeps named filters
// in the settings record. Validates on every change; Apply is enabled only for a valid
// filter. GUI thread only.
class FilterWindow : public QDialog
{
    Q_OBJECT
public:
    explicit FilterWindow(QWidget *parent = nullptr);
    ~FilterWindow() override;

    // The pack that the widgets describe now (its name is empty).
    FilterPack currentFilter() const;

public Q_SLOTS:
    // Rebuilds the saved-filter list from the settings record and keeps the current name
    // selected when it is still there (connected to ConfigHandler::configWritten).
    void reloadSavedFilters();

Q_SIGNALS:
    void applyFilters(const FilterPack &fp);
    // The saved-filter list of the settings record changed and should be written.
    void saveConfig();

protected:
    // Lets the user tick several entries of the two check lists without the list closing.
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void on_saveButton_clicked();
    void on_saveAsButton_clicked();
    void on_removeButton_clicked();
    void saveFilter(const QString &name);
    void on_buttonBox_clicked(QAbstractButton *button);

private:
    void createEventTypeModel();
    void createPriorityModel();
    void createAuxParameters();
    void createSearchAction();
    // The check boxes of the conditions every event has, in tab order.
    QList<QCheckBox *> mainCheckBoxes() const;
    void connectUpdates();
    void eventTypeChanged(QStandardItem *item);

    // Enables each value widget with its check box, then validates.
    void updateWidgets();
    void validate();
    // The message of the first failing check; empty when the filter is valid.
    QString firstProblem() const;
    void setSaveButtonsEnabled(bool valid);

    void showSelectedFilter();
    void showFilter(const FilterPack &pack);
    void resetWidgets();
    void reset();
    QString nextDefaultName() const;
    // The saved pack named as the current entry of the saved-filter list, or null.
    const FilterPack *selectedSavedFilter() const;

    std::unique_ptr<Ui::FilterWindow> ui;
    QStandardItemModel *m_eventTypesModel = nullptr; // child
    QStandardItemModel *m_prioritiesModel = nullptr; // child
    SearchParametersEditor *m_searchEditor = nullptr; // child popup
    FilterHandler *m_filterHandler = nullptr; // child dialog
    QList<AuxParCheckBox *> m_auxCheckBoxes; // in tab order
    QList<AuxParCustomCheckBox *> m_customCheckBoxes; // in tab order
    const QString m_isEmpty;
    bool m_filling = false; // widgets are being set as a whole; one update follows
    bool m_followingSelectAll = false; // "Select all" and the type rows are being aligned
};
