#pragma once

#include "FilterPack.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class ConditionCheckBox;
class FilterHandler;
class QAbstractButton;
class QCheckBox;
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
    // Shows the window (modal, as from the filter action) with the keyword field focused
    // and its text selected, so that typing replaces it.
    void showSearch();

    // Longest keyword the search accepts; the matcher's cost grows with it on every line.
    static constexpr int MaxSearchLength = 4096;

public Q_SLOTS:
    // Rebuilds the saved-filter list from the settings record and keeps the current name
    // selected when it is still there (connected to ConfigHandler::configWritten). The form
    // keeps what it shows unless its saved filter has gone.
    void reloadSavedFilters();

Q_SIGNALS:
    void applyFilters(const FilterPack &fp);
    // The saved-filter list of the settings record changed and should be written.
    void saveConfig();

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

    // Enables each value widget with its check box, then validates.
    void updateWidgets();
    void validate();
    // The message of the first failing check; empty when the filter is valid.
    QString firstProblem() const;
    void setSaveButtonsEnabled(bool valid);

    // Rebuilds the saved-filter list with the entry named current selected (row 0 when
    // none has that name), without showing it; returns the name now selected, or empty.
    QString fillSavedFilters(const QString &current);
    void showSelectedFilter();
    void showFilter(const FilterPack &pack);
    void resetWidgets();
    void reset();
    QString nextDefaultName() const;
    // The saved pack named as the current entry of the saved-filter list, or null.
    const FilterPack *selectedSavedFilter() const;

    std::unique_ptr<Ui::FilterWindow> ui;
    SearchParametersEditor *m_searchEditor = nullptr; // child popup
    FilterHandler *m_filterHandler = nullptr; // child dialog
    // The rows of the "Additional parameters" tab: the parameters in tab order, then the
    // parameter groups in tab order (the order in which their problems are reported).
    QList<ConditionCheckBox *> m_conditions;
    bool m_filling = false; // widgets are being set as a whole; one update follows
};
