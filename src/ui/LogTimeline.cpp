#include "LogTimeline.h"

#include "AbstractLogParser.h"
#include "AsyncLoader.h"
#include "Event.h"
#include "EventsModel.h"
#include "EventsView.h"
#include "FilterPack.h"
#include "LogWidget.h"
#include "PageWidget.h"
#include "TimelineWidget.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QSplitter>

LogTimeline::LogTimeline(LogWidget *tab, AsyncLoader *loader, QSplitter *splitter)
    : QObject(tab)
    , m_tab(tab)
    , m_loader(loader)
    , m_cursor(std::make_shared<TimelineCursor>())
{
    m_widget = new TimelineWidget(splitter);
    splitter->insertWidget(0, m_widget);
    splitter->setStretchFactor(0, 0);
    splitter->setCollapsible(0, false);
    // After the tab's own connection: the counts are taken right after the count.
    connect(tab, &LogWidget::countRequest, this, &LogTimeline::countRequested);
    connect(m_widget, &TimelineWidget::bucketClicked, this, &LogTimeline::showNewestIn);
    connect(m_widget, &TimelineWidget::spanChosen, this, &LogTimeline::chooseSpan);
    connect(m_loader, &AsyncLoader::newestFound, this, &LogTimeline::showNewest);
    if (auto *view = tab->findChild<EventsView *>(QStringLiteral("eventsView"))) {
        if (QAbstractItemModel *model = view->model()) {
            // The tab restores its own selection after the reset; ours comes after that.
            connect(model, &QAbstractItemModel::modelReset, this, [this] {
                if (m_pendingPosition >= 0) {
                    QMetaObject::invokeMethod(this, &LogTimeline::pageShown, Qt::QueuedConnection);
                }
            });
        }
    }
}

LogTimeline::~LogTimeline() = default;

void LogTimeline::countRequested()
{
    AbstractLogParser *parser = m_loader->parser();
    const std::shared_ptr<TimelineCursor> cursor = m_cursor;
    const QPointer<LogTimeline> self(this);
    QMetaObject::invokeMethod(
        m_loader,
        [parser, cursor, self] {
            auto update = std::make_shared<TimelineUpdate>(parser->timelineSince(*cursor));
            *cursor = update->cursor;
            if (!update->whole && update->counts.isEmpty()) {
                return;
            }
            QMetaObject::invokeMethod(
                self.data(),
                [self, update] {
                    if (self) {
                        self->apply(*update);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void LogTimeline::apply(const TimelineUpdate &update)
{
    if (update.whole) {
        m_widget->setCounts(update.counts);
    } else {
        m_widget->addCounts(update.counts);
    }
}

void LogTimeline::showNewestIn(qint64 start, qint64 end)
{
    // Without a refresh: what the strip shows is what the index held when the counts
    // were taken, or more.
    const quint64 request = AsyncLoader::nextRequest();
    m_clickRequest = request;
    AsyncLoader *loader = m_loader;
    QMetaObject::invokeMethod(
        loader,
        [loader, request, start, end] {
            loader->requestNewestIn(request, start, end);
        },
        Qt::QueuedConnection);
}

void LogTimeline::showNewest(quint64 request, qint64 position)
{
    if (request != m_clickRequest) {
        return; // a later click asked since, or another asker's answer
    }
    m_clickRequest = 0;
    if (position < 0 || position > std::numeric_limits<int>::max()) {
        return;
    }
    m_pendingPosition = int(position);
    auto *pages = m_tab->findChild<PageWidget *>(QStringLiteral("pageWidget"));
    const int page = m_pendingPosition / LogWidget::pageSize() + 1;
    if (pages && pages->currentPage() != page) {
        pages->setCurrentPage(page); // the tab loads that page
        return;
    }
    if (!selectPending()) {
        m_tab->refresh();
    }
}

bool LogTimeline::selectPending()
{
    auto *view = m_tab->findChild<EventsView *>(QStringLiteral("eventsView"));
    auto *model = view ? qobject_cast<EventsModel *>(view->model()) : nullptr;
    if (!model || m_pendingPosition < 0) {
        return false;
    }
    const std::vector<Event *> &events = model->events();
    for (size_t row = 0; row < events.size(); ++row) {
        if (events[row]->number() == m_pendingPosition + 1) {
            m_pendingPosition = -1;
            const QModelIndex index = model->index(int(row), EventsModel::DateTimeColumn);
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->scrollTo(index, QAbstractItemView::PositionAtCenter);
            return true;
        }
    }
    return false;
}

void LogTimeline::pageShown()
{
    if (selectPending()) {
        return;
    }
    // A page that was on its way before the click is not the one asked for: wait on. The
    // page asked for, without the event (the log changed meanwhile): give up.
    auto *view = m_tab->findChild<EventsView *>(QStringLiteral("eventsView"));
    auto *model = view ? qobject_cast<EventsModel *>(view->model()) : nullptr;
    const int size = LogWidget::pageSize();
    if (!model || model->events().empty() || (model->events().front()->number() - 1) / size == m_pendingPosition / size) {
        m_pendingPosition = -1;
    }
}

void LogTimeline::chooseSpan(qint64 start, qint64 end)
{
    // To the minute, as the filter window gives them: the last minute of the span whole,
    // to its last millisecond.
    FilterPack filter;
    filter.checkFrom = true;
    filter.from = QDateTime::fromMSecsSinceEpoch(start / Timeline::MsecsPerMinute * Timeline::MsecsPerMinute, Qt::LocalTime);
    filter.checkTo = true;
    filter.to = QDateTime::fromMSecsSinceEpoch((end - 1) / Timeline::MsecsPerMinute * Timeline::MsecsPerMinute + Timeline::MsecsPerMinute - 1, Qt::LocalTime);
    Q_EMIT filterRequest(filter);
}
