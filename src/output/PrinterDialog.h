#pragma once

#include "ScopeDialog.h"

#include <memory>

namespace Ui
{
class PrinterDialog;
}

// Asks which events to print: the current page, the selected events or all of them.
// Created once by the main window and hidden after each use; GUI thread.
class PrinterDialog : public ScopeDialog
{
    Q_OBJECT
public:
    enum PrintFilter { PrintAll = AllEvents, PrintCurrentPage = CurrentPage, PrintSelected = SelectedEvents };
    Q_ENUM(PrintFilter)

    explicit PrinterDialog(QWidget *parent = nullptr);
    ~PrinterDialog() override;

    PrintFilter filter() const
    {
        return PrintFilter(scope());
    }

Q_SIGNALS:
    void printEvents(PrinterDialog::PrintFilter filter);

public Q_SLOTS:
    void on_printButton_clicked();
    // Printing a whole journal is long and makes a big document: said every time.
    void on_printAllButton_clicked();

private:
    std::unique_ptr<Ui::PrinterDialog> ui;
};
