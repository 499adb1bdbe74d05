/*
 * Asks for the name under which the filter window saves its current filter. Save is enabled only
 * while the name is non-empty. On accept, a new name is emitted through saveFilter at once; a name
 * already in the settings record is emitted only after the user agrees to overwrite it, and No
 * emits nothing.
 */
#include "FilterHandler.h"
#include "ui_FilterHandler.h"

#include "ConfigHandler.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

FilterHandler::FilterHandler(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FilterHandler>())
{
    ui->setupUi(this);
    // Sets the Save button's enabled state for whatever name the field starts with.
    on_filterName_textChanged();
}

FilterHandler::~FilterHandler() = default;

void FilterHandler::setFilterName(const QString &name)
{
    ui->filterName->setText(name);
}

void FilterHandler::on_filterName_textChanged()
{
    ui->buttonBox->button(QDialogButtonBox::Save)->setEnabled(!ui->filterName->text().isEmpty());
}

void FilterHandler::on_buttonBox_accepted()
{
    const QString name = ui->filterName->text();
    // An empty name is never saved, however the dialog was accepted.
    if (name.isEmpty())
        return;
    const QList<FilterPack> &filters = ConfigHandler::config().filters;
    const bool exists = std::any_of(filters.cbegin(), filters.cend(), [&name](const FilterPack &pack) {
        return pack.name == name;
    });
    if (exists) {
        const auto answer = QMessageBox::question(this,
                                                  tr("Filter saving"),
                                                  tr("Filter with this name already exists. Do you want to rewrite selected filter?"),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            Q_EMIT saveFilter(name);
        return;
    }
    Q_EMIT saveFilter(name);
}
