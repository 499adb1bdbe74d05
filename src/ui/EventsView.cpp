#include "EventsView.h"
#include "ui_EventsView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

EventsView::EventsView(QWidget *parent)
    : QTableView(parent)
    , ui(std::make_unique<Ui::EventsView>())
{
    ui->setupUi(this);
    m_emptyLabel = new QLabel(viewport());
    m_emptyLabel->setObjectName(QStringLiteral("emptyTableLabel"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setEnabled(false); // the style's greyed text: a remark, not a row
    // Clicks and the context menu still reach the table.
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyLabel->hide();

    // The newest events are at the bottom: a view showing the end keeps showing it when
    // less of it fits (a smaller window, a horizontal scroll bar that comes with a wider
    // column). Otherwise a followed log would stop following because a column grew.
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar](int, int maximum) {
        // Called before the value is bounded to the new range.
        if (m_keepsToEnd && m_lastMaximum >= 0 && maximum > m_lastMaximum && bar->value() == m_lastMaximum)
            bar->setValue(maximum);
        m_lastMaximum = maximum;
    });
}

void EventsView::setModel(QAbstractItemModel *model)
{
    if (m_watchedModel)
        disconnect(m_watchedModel, nullptr, this, nullptr);
    QTableView::setModel(model);
    m_watchedModel = model;
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &EventsView::updateEmptyLabel);
        connect(model, &QAbstractItemModel::rowsInserted, this, &EventsView::updateEmptyLabel);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &EventsView::updateEmptyLabel);
        connect(model, &QAbstractItemModel::layoutChanged, this, &EventsView::updateEmptyLabel);
    }
    updateEmptyLabel();
}

void EventsView::setEmptyText(const QString &text)
{
    m_emptyLabel->setText(text);
    updateEmptyLabel();
}

QString EventsView::emptyText() const
{
    return m_emptyLabel->text();
}

void EventsView::setKeepsToEnd(bool keep)
{
    m_keepsToEnd = keep;
}

void EventsView::updateEmptyLabel()
{
    const bool empty = !model() || model()->rowCount(rootIndex()) == 0;
    if (empty && !m_emptyLabel->text().isEmpty()) {
        m_emptyLabel->setGeometry(viewport()->rect());
        m_emptyLabel->show();
    } else {
        m_emptyLabel->hide();
    }
}

EventsView::~EventsView() = default;

void EventsView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT showDetailsRequest();
    }
    if (event->key() == Qt::Key_End && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // In a table of whole rows End would only move to the last column.
        Q_EMIT endRequest();
        event->accept();
        return;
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

bool EventsView::viewportEvent(QEvent *event)
{
    // Scroll bars coming and going resize the viewport without resizing the view.
    if (event->type() == QEvent::Resize)
        m_emptyLabel->setGeometry(viewport()->rect());
    return QTableView::viewportEvent(event);
}

void EventsView::reportGeometry()
{
    const QRect rect = geometry();
    Q_EMIT geometryChanged(rect.x(), rect.y(), rect.width(), rect.height());
}
