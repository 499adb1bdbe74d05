#include "EventsView.h"
#include "ui_EventsView.h"

#include <QKeyEvent>

EventsView::EventsView(QWidget *parent)
    : QTableView(parent)
    , ui(std::make_unique<Ui::EventsView>())
{
    ui->setupUi(this);
}

EventsView::~EventsView() = default;

void EventsView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT showDetailsRequest();
    }
    QTableView::keyPressEvent(event);
}

void EventsView::moveEvent(QMoveEvent *event)
{
    QTableView::moveEvent(event);
    reportGeometry();
}

void EventsView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    reportGeometry();
}

void EventsView::reportGeometry()
{
    const QRect rect = geometry();
    Q_EMIT geometryChanged(rect.x(), rect.y(), rect.width(), rect.height());
}
