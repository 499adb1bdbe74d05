/*
 * Scope logic shared by the export and print dialogs. setScopeButtons hands over the form's three
 * radio buttons once, and must run before setFilter, scope, offer or the enable calls, which all
 * use those buttons directly.
 */
#include "ScopeDialog.h"

#include <QRadioButton>

ScopeDialog::ScopeDialog(QWidget *parent)
    : QDialog(parent)
{
}

void ScopeDialog::setScopeButtons(QRadioButton *currentPage, QRadioButton *selected, QRadioButton *all)
{
    m_currentPage = currentPage;
    m_selected = selected;
    m_all = all;
}

void ScopeDialog::setFilter(int filter)
{
    if (filter == AllEvents)
        m_all->setChecked(true);
    else if (filter == SelectedEvents)
        m_selected->setChecked(true);
    else
        m_currentPage->setChecked(true);
}

ScopeDialog::Scope ScopeDialog::scope() const
{
    if (m_currentPage->isChecked())
        return CurrentPage;
    if (m_selected->isChecked())
        return SelectedEvents;
    return AllEvents;
}

void ScopeDialog::enableSelected()
{
    m_selected->setEnabled(true);
}

void ScopeDialog::disableSelected()
{
    m_selected->setEnabled(false);
}

void ScopeDialog::offer(bool anySelected)
{
    // The selection's button is enabled before it is checked, so the dialog never opens on a
    // disabled choice.
    if (anySelected) {
        enableSelected();
        setFilter(SelectedEvents);
    } else {
        disableSelected();
        setFilter(CurrentPage);
    }
    show();
    raise();
    activateWindow();
}

void ScopeDialog::on_cancelButton_clicked()
{
    hide();
}
