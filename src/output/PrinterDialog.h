#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class PrinterDialog;
}

// Asks which events to print: the current page, the selected events or all of them.
// Created once by the main window and hidden after each use; GUI thread.
class PrinterDialog : public QDialog
{
    Q_OBJECT
public:
    enum PrintFilter { PrintAll = 0, PrintCurrentPage = 1, PrintSelected = 2 };
    Q_ENUM(PrintFilter)

    explicit PrinterDialog(QWidget *parent = nullptr);
    ~PrinterDialog() override;

    // 0 chooses all events, 2 the selected ones, anything else the current page.
    void setFilter(int filter);
    PrintFilter filter() const;
    void enableSelected();
    void disableSelected();

Q_SIGNALS:
    void printEvents(PrinterDialog::PrintFilter filter);

public Q_SLOTS:
    void on_printButton_clicked();
    void on_cancelButton_clicked();
    // Printing a whole journal is long and makes a big document: said every time.
    void on_printAllButton_clicked();

private:
    std::unique_ptr<Ui::PrinterDialog> ui;
};
