#pragma once

#include "ScopeDialog.h"

#include <memory>

namespace Ui
{
class ExportDialog;
}

// Asks which events to export: the current page, the selected events or all of them.
// Created once by the main window and hidden after each use; GUI thread.
class ExportDialog : public ScopeDialog
{
    Q_OBJECT
public:
    enum ExportFilter { ExportAll = AllEvents, ExportCurrentPage = CurrentPage, ExportSelected = SelectedEvents };
    Q_ENUM(ExportFilter)

    explicit ExportDialog(QWidget *parent = nullptr);
    ~ExportDialog() override;

    ExportFilter filter() const
    {
        return ExportFilter(scope());
    }

Q_SIGNALS:
    void exportEvents(ExportDialog::ExportFilter filter);

public Q_SLOTS:
    void on_exportButton_clicked();

private:
    std::unique_ptr<Ui::ExportDialog> ui;
};
