/*
 * Hands the generated form's three scope buttons to ScopeDialog, and on export hides itself and
 * emits the chosen scope.
 */
#include "ExportDialog.h"
#include "ui_ExportDialog.h"

ExportDialog::ExportDialog(QWidget *parent)
    : ScopeDialog(parent)
    , ui(std::make_unique<Ui::ExportDialog>())
{
    ui->setupUi(this);
    setScopeButtons(ui->exportCurrentPageButton, ui->exportSelectedButton, ui->exportAllButton);
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::on_exportButton_clicked()
{
    hide();
    Q_EMIT exportEvents(filter());
}
