#pragma once

#include <QWidget>

#include <memory>

namespace Ui
{
class PageWidget;
}

// The page bar under the events table. Pages count from 1; the current page is the spin
// box's value and the page count its maximum. All loading decisions live in the log tab.
class PageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PageWidget(QWidget *parent = nullptr);
    ~PageWidget() override;

    int currentPage() const;
    int pageCount() const;
    // Does nothing when page is already current; a page outside 1..pageCount is clamped.
    void setCurrentPage(int page);
    // Does nothing when unchanged; a count below 1 counts as 1. Lowering it below the
    // current page moves to the new last page (and so emits pageChanged).
    void setPageCount(int count);

Q_SIGNALS:
    // Every change of the current page, by the user or by the program.
    void pageChanged(int page);

private Q_SLOTS:
    void on_buttonFirst_clicked();
    void on_buttonPrev_clicked();
    void on_buttonNext_clicked();
    void on_buttonLast_clicked();

private:
    void updateButtons();

    std::unique_ptr<Ui::PageWidget> ui;
};
