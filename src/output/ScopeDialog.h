#pragma once

#include <QDialog>

class QRadioButton;

// What the export and print dialogs share: three scope buttons (the current page, the
// selected events, all events of the tab), of which the selected one can be disabled, and
// a dialog that only hides when it is done. Each dialog keeps its own form and signal.
// GUI thread.
class ScopeDialog : public QDialog
{
    Q_OBJECT
public:
    // The values of ExportDialog::ExportFilter and PrinterDialog::PrintFilter.
    enum Scope { AllEvents = 0, CurrentPage = 1, SelectedEvents = 2 };

    // 0 chooses all events, 2 the selected ones, anything else the current page.
    void setFilter(int filter);
    // The checked button's scope: the current page, else the selection, else all.
    Scope scope() const;
    void enableSelected();
    void disableSelected();
    // Shows the dialog on the selected events when there are any (their button enabled),
    // else on the current page (the selection's button disabled), and brings it up.
    void offer(bool anySelected);

public Q_SLOTS:
    void on_cancelButton_clicked();

protected:
    explicit ScopeDialog(QWidget *parent = nullptr);
    // The form's buttons, children of this dialog; set once after the form is built.
    void setScopeButtons(QRadioButton *currentPage, QRadioButton *selected, QRadioButton *all);

private:
    QRadioButton *m_currentPage = nullptr;
    QRadioButton *m_selected = nullptr;
    QRadioButton *m_all = nullptr;
};
