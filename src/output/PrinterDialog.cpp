#include "PrinterDialog.h"
#include "ui_PrinterDialog.h"

#include <QMessageBox>

PrinterDialog::PrinterDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PrinterDialog>())
{
    ui->setupUi(this);
}

PrinterDialog::~PrinterDialog() = default;

void PrinterDialog::setFilter(int filter)
{
    if (filter == PrintAll)
        ui->printAllButton->setChecked(true);
    else if (filter == PrintSelected)
        ui->printSelectedButton->setChecked(true);
    else
        ui->printCurrentPageButton->setChecked(true);
}

PrinterDialog::PrintFilter PrinterDialog::filter() const
{
    if (ui->printCurrentPageButton->isChecked())
        return PrintCurrentPage;
    if (ui->printSelectedButton->isChecked())
        return PrintSelected;
    return PrintAll;
}

void PrinterDialog::enableSelected()
{
    ui->printSelectedButton->setEnabled(true);
}

void PrinterDialog::disableSelected()
{
    ui->printSelectedButton->setEnabled(false);
}

void PrinterDialog::on_printButton_clicked()
{
    hide();
    Q_EMIT printEvents(filter());
}

void PrinterDialog::on_cancelButton_clicked()
{
    hide();
}

void PrinterDialog::on_printAllButton_clicked()
{
    QMessageBox::warning(this,
                         tr("Printing all messages"),
                         tr("Attention!\nTrying to print whole journal can cause lack of memory and undefined behavior of "
                            "printing subsystem, this application or other components."),
                         QMessageBox::Ok);
}
