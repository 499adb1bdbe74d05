#include "ExportDialog.h"
#include "ui_ExportDialog.h"

ExportDialog::ExportDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ExportDialog>())
{
    ui->setupUi(this);
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::setFilter(int filter)
{
    if (filter == ExportAll)
        ui->exportAllButton->setChecked(true);
    else if (filter == ExportSelected)
        ui->exportSelectedButton->setChecked(true);
    else
        ui->exportCurrentPageButton->setChecked(true);
}

ExportDialog::ExportFilter ExportDialog::filter() const
{
    if (ui->exportCurrentPageButton->isChecked())
        return ExportCurrentPage;
    if (ui->exportSelectedButton->isChecked())
        return ExportSelected;
    return ExportAll;
}

void ExportDialog::enableSelected()
{
    ui->exportSelectedButton->setEnabled(true);
}

void ExportDialog::disableSelected()
{
    ui->exportSelectedButton->setEnabled(false);
}

void ExportDialog::on_exportButton_clicked()
{
    hide();
    Q_EMIT exportEvents(filter());
}

void ExportDialog::on_cancelButton_clicked()
{
    hide();
}
