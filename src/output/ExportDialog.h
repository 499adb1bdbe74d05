#pragma once

#include <QDialog>

#include <memory>

namespace Ui
{
class ExportDialog;
}

// Asks which events to export: the current page, the selected events or all of them.
// Created once by the main window and hidden after each use; GUI thread.
class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    enum ExportFilter { ExportAll = 0, ExportCurrentPage = 1, ExportSelected = 2 };
    Q_ENUM(ExportFilter)

    explicit ExportDialog(QWidget *parent = nullptr);
    ~ExportDialog() override;

    // 0 chooses all events, 2 the selected ones, anything else the current page.
    void setFilter(int filter);
    ExportFilter filter() const;
    void enableSelected();
    void disableSelected();

Q_SIGNALS:
    void exportEvents(ExportDialog::ExportFilter filter);

public Q_SLOTS:
    void on_exportButton_clicked();
    void on_cancelButton_clicked();

private:
    std::unique_ptr<Ui::ExportDialog> ui;
};
