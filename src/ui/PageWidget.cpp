#include "PageWidget.h"
#include "ui_PageWidget.h"

#include <QSpinBox>

namespace
{
QString pagesTotalText(int count)
{
    return PageWidget::tr(" of ") + QString::number(count);
}
}

PageWidget::PageWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PageWidget>())
{
    ui->setupUi(this);
    // A page typed into the spin box must leave the buttons right too, not only the
    // programmatic changes; otherwise "First page" stays disabled after typing page 5.
    // Connected first so that receivers of pageChanged already see the new state.
    connect(ui->pageNumber, qOverload<int>(&QSpinBox::valueChanged), this, &PageWidget::updateButtons);
    connect(ui->pageNumber, qOverload<int>(&QSpinBox::valueChanged), this, &PageWidget::pageChanged);
    ui->pagesTotal->setText(pagesTotalText(1));
    updateButtons();
}

PageWidget::~PageWidget() = default;

int PageWidget::currentPage() const
{
    return ui->pageNumber->value();
}

int PageWidget::pageCount() const
{
    return ui->pageNumber->maximum();
}

void PageWidget::setCurrentPage(int page)
{
    if (page == ui->pageNumber->value()) {
        return;
    }
    ui->pageNumber->setValue(page);
    updateButtons();
}

void PageWidget::setPageCount(int count)
{
    // An empty log still has its one (empty) page; a maximum below the minimum would
    // drag the minimum down to page 0.
    count = qMax(count, 1);
    if (count == ui->pageNumber->maximum()) {
        return;
    }
    ui->pageNumber->setMaximum(count);
    ui->pagesTotal->setText(pagesTotalText(count));
    updateButtons();
}

void PageWidget::on_buttonFirst_clicked()
{
    if (ui->pageNumber->value() != ui->pageNumber->minimum()) {
        ui->pageNumber->setValue(ui->pageNumber->minimum());
        updateButtons();
    }
}

void PageWidget::on_buttonPrev_clicked()
{
    if (ui->pageNumber->value() != ui->pageNumber->minimum()) {
        ui->pageNumber->setValue(ui->pageNumber->value() - 1);
        updateButtons();
    }
}

void PageWidget::on_buttonNext_clicked()
{
    if (ui->pageNumber->value() != ui->pageNumber->maximum()) {
        ui->pageNumber->setValue(ui->pageNumber->value() + 1);
        updateButtons();
    }
}

void PageWidget::on_buttonLast_clicked()
{
    if (ui->pageNumber->value() != ui->pageNumber->maximum()) {
        ui->pageNumber->setValue(ui->pageNumber->maximum());
        updateButtons();
    }
}

void PageWidget::updateButtons()
{
    const QSpinBox *spin = ui->pageNumber;
    ui->pageNumber->setEnabled(true);
    const bool atFirst = spin->value() == spin->minimum();
    const bool atLast = spin->value() == spin->maximum();
    ui->buttonFirst->setEnabled(!atFirst);
    ui->buttonPrev->setEnabled(!atFirst);
    ui->buttonNext->setEnabled(!atLast);
    ui->buttonLast->setEnabled(!atLast);
}
