/*
 * Print-scope dialog: it builds its form and hands the three scope buttons to ScopeDialog. When
 * Print is clicked it hides itself and emits the chosen scope, and it warns when the whole-journal
 * button is clicked.
 */
#include "PrinterDialog.h"
#include "ui_PrinterDialog.h"

#include <QMessageBox>

PrinterDialog::PrinterDialog(QWidget *parent)
    : ScopeDialog(parent)
    , ui(std::make_unique<Ui::PrinterDialog>())
{
    ui->setupUi(this);
    setScopeButtons(ui->printCurrentPageButton, ui->printSelectedButton, ui->printAllButton);
}

PrinterDialog::~PrinterDialog() = default;

void PrinterDialog::on_printButton_clicked()
{
    hide();
    Q_EMIT printEvents(filter());
}

void PrinterDialog::on_printAllButton_clicked()
{
    // Only a warning: the whole-journal button stays checked, and nothing is printed until Print
    // is clicked.
    QMessageBox::warning(this,
                         tr("Printing all messages"),
                         tr("Attention!\nTrying to print whole journal can cause lack of memory and undefined behavior of "
                            "printing subsystem, this application or other components."),
                         QMessageBox::Ok);
}
