#include "LogWidget.h"

#include "AsyncLoader.h"
#include "AuxParRegistry.h"
#include "BottomWidget.h"
#include "ConfigHandler.h"
#include "Event.h"
#include "EventsModel.h"
#include "FilteringLogParser.h"
#include "JournalHistory.h"
#include "LoadWarning.h"
#include "LogSource.h"
#include "LogTimeline.h"
#include "TimelineWidget.h"
#include "LogParser.h"
#include "ui_LogWidget.h"

#include <QAction>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QItemSelection>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace
{
// Column of the event name, which takes the width the other columns leave.
constexpr int stretchingColumn = EventsModel::EventNameColumn;

QHash<QString, LogWidget::ContextActionRule> &contextRules()
{
    static QHash<QString, LogWidget::ContextActionRule> rules = {
        {QStringLiteral("addToFavs"),
         [](QAction *action, const Event &event) {
             action->setEnabled(!ConfigHandler::isFavorite(event.messageId()));
         }},
        {QStringLiteral("removeFromFavs"),
         [](QAction *action, const Event &event) {
             action->setEnabled(ConfigHandler::isFavorite(event.messageId()));
         }},
        {QStringLiteral("filterById"),
         [](QAction *action, const Event &) {
             action->setEnabled(true);
         }},
    };
    return rules;
}

// Whether two pages begin with the same event, i.e. a reload of the same page.
struct PageStart {
    LogWidget::EventKey first;

    static PageStart of(const std::vector<Event *> &events)
    {
        if (events.empty() || !events.front())
            return {};
        return {LogWidget::EventKey::of(*events.front())};
    }
    bool isValid() const { return first.isValid(); }
    bool operator==(const PageStart &o) const { return first == o.first; }
};

// The rows of a page by the keys of their events.
class PageRows
{
public:
    explicit PageRows(const std::vector<Event *> &events)
        : m_events(events)
    {
        m_rowOfNumber.reserve(int(events.size()));
        for (std::size_t row = 0; row < events.size(); ++row)
            m_rowOfNumber.insert(events[row]->number(), int(row));
    }
    // -1 when the page does not hold that event.
    int rowOf(const LogWidget::EventKey &key) const
    {
        if (!key.isValid())
            return -1;
        const int row = m_rowOfNumber.value(key.number, -1);
        return row >= 0 && LogWidget::EventKey::of(*m_events[std::size_t(row)]) == key ? row : -1;
    }

private:
    const std::vector<Event *> &m_events;
    QHash<int, int> m_rowOfNumber;
};
}

LogWidget::LogWidget(const QString &path, const QList<QAction *> &contextActions, QWidget *parent)
    : LogWidget(path, nullptr, contextActions, parent)
{
}

LogWidget::LogWidget(const QString &path, const FilterPack &filter, const QList<QAction *> &contextActions, QWidget *parent)
    : LogWidget(path, &filter, contextActions, parent)
{
}

LogWidget::LogWidget(const QString &path, const FilterPack *filter, const QList<QAction *> &contextActions, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::LogWidget>())
    , m_filtered(filter != nullptr)
    , m_path(path)
    , m_contextActions(contextActions)
{
    qRegisterMetaType<const EventGenerator *>();
    ui->setupUi(this);
    if (filter)
        ui->bottomWidget->showFilter(*filter);
    else
        ui->bottomWidget->hideFilter();

    if (filter)
        m_parser = std::make_unique<FilteringLogParser>(m_path, *filter);
    else
        m_parser = std::make_unique<LogParser>(m_path);

    m_loader = new AsyncLoader(m_parser.get());
    m_loader->moveToThread(&m_thread);
    // Pages reach the tab through a receiver that deletes whatever is still in flight
    // when the tab goes.
    auto *pages = new PageReceiver(m_loader, this);
    // Emitted right before each countFinished, so they arrive together.
    connect(m_loader, &AsyncLoader::unreadLinesCounted, this, &LogWidget::setUnreadLines);
    connect(m_loader, &AsyncLoader::damageCounted, this, &LogWidget::setDamaged);
    connect(m_loader, &AsyncLoader::failureCounted, this, [this](const QString &failure) {
        m_failure = failure;
    });
    connect(m_loader, &AsyncLoader::countFinished, this, &LogWidget::setCount);
    connect(pages, &PageReceiver::pageReceived, this, &LogWidget::setEvents, Qt::DirectConnection);
    connect(m_loader, &AsyncLoader::loadFailed, this, &LogWidget::showFailedLoad);
    connect(m_loader, &AsyncLoader::percentRead, this, &LogWidget::relayPercent, Qt::DirectConnection);
    connect(&m_thread, &QThread::finished, m_loader, &QObject::deleteLater);
    // The format check goes with the count: opening and reading the file never happens
    // on the GUI thread.
    connect(this, &LogWidget::countRequest, m_loader, &AsyncLoader::asyncCheckedCount);
    connect(this, &LogWidget::loadRequest, m_loader, &AsyncLoader::asyncLoad);
    m_generator.setLoader(m_loader);
    m_generator.setCount(0);
    m_thread.start(QThread::InheritPriority);

    m_loadWarning = new LoadWarning(this);
    m_loadWarning->hide();
    connect(ui->eventsView, &EventsView::geometryChanged, this, &LogWidget::moveLoadWarning);

    m_model = new EventsModel(this);
    ui->eventsView->setModel(m_model);
    QHeaderView *header = ui->eventsView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(stretchingColumn, QHeaderView::Stretch);
    m_headerViewport = header->viewport();
    m_headerViewport->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, &LogWidget::columnResized);
    ui->eventsView->verticalHeader()->hide();
    ui->eventsView->setContextMenuPolicy(Qt::CustomContextMenu);
    hideAllParameterColumns();
    hideAllGroupColumns();
    ui->splitter->setStretchFactor(0, 3);
    ui->splitter->setStretchFactor(1, 1);
    m_timeline = new LogTimeline(this, m_loader, ui->splitter);
    connect(m_timeline, &LogTimeline::filterRequest, this, &LogWidget::filterRequest);
    ui->splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: gray; }"));

    connect(ui->eventsView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LogWidget::eventsViewSelectionChanged);
    connect(ui->eventsView, &QWidget::customContextMenuRequested, this, &LogWidget::showContextMenu);
    connect(ui->eventsView, &EventsView::showDetailsRequest, this, &LogWidget::tableEnterClicked);
    connect(ui->eventsView, &EventsView::endRequest, this, &LogWidget::showNewest);
    m_tableView = ui->eventsView;
    m_tableView->installEventFilter(this);
    m_newEventsButton = new QPushButton;
    m_newEventsButton->setObjectName(QStringLiteral("newEventsButton"));
    m_newEventsButton->setToolTip(tr("Show the newest events and follow the log again"));
    ui->pageWidgetLayout->addWidget(m_newEventsButton);
    updateNewEventsButton();
    connect(m_newEventsButton, &QPushButton::clicked, this, &LogWidget::showNewest);
    connect(ui->pageWidget, &PageWidget::pageChanged, this, [this] {
        // The tab's own page changes are followed by a load already.
        if (!m_changingPages)
            refresh();
    });
    // Emitted on the job's thread, so this runs queued on the GUI thread.
    connect(this, &LogWidget::jobDone, this, &LogWidget::jobFinished);
}

LogWidget::~LogWidget()
{
    m_parser->stop();
    m_thread.quit();
    m_thread.wait();
    // The loader deleted itself when the thread finished; nothing uses the parser now.
    m_parser.reset();
}

void LogWidget::setContextActionRule(const QString &data, ContextActionRule rule)
{
    contextRules().insert(data, std::move(rule));
}

int LogWidget::pageSize()
{
    const int configured = ConfigHandler::config().messagesPerPage;
    return configured < 1 ? defaultPageSize : configured;
}

void LogWidget::stopParser()
{
    m_parser->stop();
}

// ---- refresh: count, then load -------------------------------------------------

bool LogWidget::canRefreshNow() const
{
    return !m_busy.load() && m_countsInFlight == 0;
}

void LogWidget::refresh()
{
    if (!canRefreshNow()) {
        // One refresh after the current count (or job) covers them all;
        // it also keeps the format check off the parser lock while a scan runs.
        m_refreshPending = true;
        if (m_firstLoad)
            showLoadWarning();
        return;
    }
    m_refreshPending = false;
    if (!mayBeLog()) {
        hideLoadWarning();
        setFeedback(StatusFeedback, 0, tr("Can't open log file."));
        showUnreadable();
        return;
    }
    if (m_firstLoad)
        showLoadWarning();
    ++m_countsInFlight;
    Q_EMIT countRequest();
}

bool LogWidget::mayBeLog()
{
    // Only a plain file can be judged by its first bytes here; a compressed log or a
    // history is judged by the parser's own check, on the loader thread.
    if (isHistory() || LogSource::isCompressedPath(m_path))
        return true;
    LogFile::Identity now;
    if (m_knownLog && LogFile::identify(m_path, now) && now.device == m_knownIdentity.device
        && now.inode == m_knownIdentity.inode && now.size >= m_knownIdentity.size) {
        m_knownIdentity = now;
        return true;
    }
    m_knownLog = false;
    switch (LogFile::peekFormat(m_path, &now)) {
    case LogFile::Format::Log:
        m_knownLog = true;
        m_knownIdentity = now;
        return true;
    case LogFile::Format::Unknown:
        return true;
    default:
        return false;
    }
}

void LogWidget::runPendingRefresh()
{
    if (m_refreshPending && canRefreshNow())
        refresh();
}

void LogWidget::setCount(int messages)
{
    if (m_countsInFlight > 0)
        --m_countsInFlight;
    if (m_busy.load()) {
        // A job reads this page and this generator; take the news once it is done.
        m_refreshPending = true;
        return;
    }
    if (messages < 0) {
        // Missing, not a regular file, or not a log. The events shown belong to a file
        // that cannot be read any more (a followed log replaced by something else):
        // they go, instead of standing for a log that is not there.
        m_knownLog = false;
        hideLoadWarning();
        QString text = tr("Can't open log file.");
        if (m_parser->notGzip())
            text = tr("The file is not a gzip-compressed log.");
        else if (isHistory() && !m_failure.isEmpty())
            text = tr("Can't open log file: %1").arg(m_failure); // which file and why
        setFeedback(StatusFeedback, 0, text);
        showUnreadable();
        runPendingRefresh();
        return;
    }

    const int shown = m_generator.count();
    m_generator.setCount(messages);
    setFeedback(StatusFeedback, 0, countText(messages));
    if (isHistory())
        takeFileCounts();

    const bool atEnd = onLastPage() && scrolledToEnd();
    // While the user's row is in view, the newest events do not push it off the screen
    // onto a page of their own.
    const bool holdPage = !m_firstLoad && pinnedRow() >= 0;
    // Following does not move rows under the user's pointer or away from the selected
    // one: the view holds still, and the button beside the page bar counts what came. A
    // view the user has taken away from the end counts them as well.
    bool held = false;
    if (m_firstLoad || m_toNewest || !followsLog()) {
        releaseHold();
    } else if (m_heldAt >= 0) {
        // Back at the end by the user's own hand, and nothing holds it: follow again.
        held = !atEnd || userHoldsView();
        if (!held)
            releaseHold();
    } else if (messages > shown && (!atEnd || userHoldsView())) {
        m_heldAt = shown;
        held = true;
    }
    if (held) {
        m_heldAt = std::min(m_heldAt, messages);
        m_newEvents = messages - m_heldAt;
        ui->eventsView->setKeepsToEnd(false);
        updateNewEventsButton();
    }
    const int size = pageSize();
    const int pages = messages / size;
    const int rest = messages % size;
    const int pageCount = (rest == 0 && pages != 0) ? pages : pages + 1;

    m_changingPages = true;
    ui->pageWidget->setPageCount(pageCount);
    const int target = (m_firstLoad || m_toNewest || (atEnd && !holdPage && !held)) ? pageCount : ui->pageWidget->currentPage();
    ui->pageWidget->setCurrentPage(target);
    m_changingPages = false;

    int count = size;
    if (target == pageCount)
        count = rest != 0 ? rest : std::min(messages, size);
    Q_EMIT loadRequest((target - 1) * size, count);
    hideLoadWarning();

    runPendingRefresh();
}

void LogWidget::showUnreadable()
{
    releaseHold();
    m_generator.setCount(0);
    ui->eventsView->setEmptyText(QString());
    if (m_model->rowCount() > 0)
        clearModel();
    m_changingPages = true;
    ui->pageWidget->setPageCount(1);
    m_changingPages = false;
}

void LogWidget::setEvents(std::vector<Event *> events)
{
    if (m_busy.load()) {
        for (Event *e : events)
            delete e;
        m_refreshPending = true;
        return;
    }

    EventsView *view = ui->eventsView;
    const bool wasAtEnd = onLastPage() && scrolledToEnd();
    // The reset below drops the selection and the current row; they are taken back by
    // event, so that a growing log neither moves them nor loses them (the keyboard
    // would start again from the first row).
    std::vector<EventKey> selectedKeys;
    for (int row : selectedRows())
        selectedKeys.push_back(keyOfRow(row));
    const QModelIndex current = view->currentIndex();
    const EventKey currentKey = current.isValid() ? keyOfRow(current.row()) : EventKey();
    const bool pinned = pinnedRow() >= 0;
    const PageStart oldStart = PageStart::of(m_model->events());
    const bool hadEvents = m_model->rowCount() > 0;

    m_model->setEvents(std::move(events));
    const bool samePage = oldStart.isValid() && oldStart == PageStart::of(m_model->events());
    view->setEmptyText(m_filtered ? tr("No events match this filter.") : tr("The log holds no events."));

    const PageRows pageRows(m_model->events());
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    for (const EventKey &key : selectedKeys) {
        const int row = pageRows.rowOf(key);
        if (row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, lastColumn));
    }
    const int currentRow = pageRows.rowOf(currentKey);
    if (currentRow >= 0) {
        // A new current row scrolls itself into view; the user's scroll position stays.
        const bool autoScroll = view->hasAutoScroll();
        view->setAutoScroll(false);
        view->selectionModel()->setCurrentIndex(m_model->index(currentRow, current.column()), QItemSelectionModel::NoUpdate);
        view->setAutoScroll(autoScroll);
    }
    if (!selection.isEmpty())
        view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);

    if (m_firstLoad) {
        fitColumnsToContents(false);
        view->scrollToBottom();
        m_firstLoad = false;
        m_toNewest = false;
    } else {
        // A reload of the same page (the last page growing) only widens columns, so that
        // they do not twitch with every appended event.
        fitColumnsToContents(samePage);
        if (m_toNewest && onLastPage()) {
            view->scrollToBottom();
            m_toNewest = false;
        } else if (m_heldAt < 0 && wasAtEnd && onLastPage()) {
            view->scrollToBottom();
            // Following the end must not carry the user's row out of sight: it stops
            // with that row at the top.
            if (pinned && currentRow >= 0 && !rowInView(currentRow, true))
                view->scrollTo(m_model->index(currentRow, current.column()), QAbstractItemView::PositionAtTop);
        }
    }

    if (hadEvents && !samePage)
        Q_EMIT shownEventsReplaced();
    // A reset emits no selection signal; the snapshots, the bottom panel and the main
    // window's selection-dependent actions must follow anyway.
    eventsViewSelectionChanged();
}

void LogWidget::clearModel()
{
    const bool hadEvents = m_model->rowCount() > 0;
    m_model->clear();
    if (hadEvents)
        Q_EMIT shownEventsReplaced();
    eventsViewSelectionChanged();
}

void LogWidget::setUnreadLines(qint64 lines)
{
    if (lines == m_unreadLines)
        return;
    m_unreadLines = lines;
    Q_EMIT feedbackRequest();
}

void LogWidget::setDamaged(std::vector<AbstractLogParser::DamagedEvents> damaged)
{
    // Shown with the count that follows.
    m_damaged = std::move(damaged);
    QVector<QPair<qint64, qint64>> suspect;
    for (const AbstractLogParser::DamagedEvents &part : m_damaged)
        suspect.append(qMakePair(part.first, part.last));
    m_model->setSuspectNumbers(suspect);
}

QString LogWidget::countText(int messages) const
{
    QString text = tr("Events: ") + QString::number(messages);
    // A member's checksum is only known at its end: every event it gave is suspect, not
    // only those after some point.
    for (const AbstractLogParser::DamagedEvents &part : m_damaged) {
        const QString file = QFileInfo(part.path).fileName();
        QString damaged;
        if (part.last >= part.first && part.cut)
            damaged = tr("%1 is damaged: events %2–%3 may be altered, and its later events are lost.").arg(file).arg(part.first).arg(part.last);
        else if (part.last >= part.first)
            damaged = tr("%1 is damaged: events %2–%3 may be altered.").arg(file).arg(part.first).arg(part.last);
        else if (part.cut && part.last > 0)
            damaged = tr("%1 is damaged: the events after %2 are lost.").arg(file).arg(part.last);
        else if (part.cut)
            damaged = tr("%1 is damaged: none of its events can be read.").arg(file);
        else
            damaged = tr("%1 is damaged: its events may be altered.").arg(file);
        text += QStringLiteral("    ") + damaged;
    }
    return text;
}

bool LogWidget::isHistory() const
{
    return JournalHistory::isHistoryPath(m_path);
}

void LogWidget::takeFileCounts()
{
    AbstractLogParser *parser = m_parser.get();
    // After the count, in order with it: the parser is free then. Posted back to the tab,
    // which drops what is still queued if it goes first.
    onLoaderThread([this, parser] {
        std::vector<AbstractLogParser::FileCount> counts = parser->fileCounts();
        QMetaObject::invokeMethod(
            this,
            [this, counts = std::move(counts)]() mutable {
                m_fileCounts = std::move(counts);
            },
            Qt::QueuedConnection);
    });
}

void LogWidget::setPercentRead(int percent)
{
    setFeedback(ProgressFeedback, percent, QString());
}

void LogWidget::relayPercent(int percent)
{
    // Scanning thread. The tab outlives the thread, so posting to it is safe.
    m_relayedPercent.store(percent);
    if (!m_percentPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_percentPosted.store(false);
                // Progress of the scan before a page load (the file grew meanwhile) would
                // cover the count that has just been shown, for good.
                if (m_countsInFlight > 0)
                    setPercentRead(m_relayedPercent.load());
            },
            Qt::QueuedConnection);
    }
}

void LogWidget::showFailedLoad()
{
    hideLoadWarning();
    setFeedback(StatusFeedback, 0, tr("Events loading failed."));
}

void LogWidget::setFeedback(int kind, int percent, const QString &message)
{
    if (kind == m_feedbackKind && percent == m_feedbackPercent && message == m_feedbackMessage)
        return;
    m_feedbackKind = kind;
    m_feedbackPercent = percent;
    m_feedbackMessage = message;
    Q_EMIT feedbackRequest();
}

LogWidget::EventKey LogWidget::EventKey::of(const Event &event)
{
    return {event.number(), event.dateTime(), event.messageId()};
}

bool LogWidget::EventKey::operator==(const EventKey &o) const
{
    return number == o.number && dateTime == o.dateTime && messageId == o.messageId;
}

LogWidget::EventKey LogWidget::keyOfRow(int row) const
{
    const std::vector<Event *> &events = m_model->events();
    return row >= 0 && row < static_cast<int>(events.size()) ? EventKey::of(*events[std::size_t(row)]) : EventKey();
}

int LogWidget::pinnedRow() const
{
    const QModelIndex current = ui->eventsView->currentIndex();
    if (!current.isValid() || !ui->eventsView->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return -1;
    return rowInView(current.row(), false) ? current.row() : -1;
}

bool LogWidget::rowInView(int row, bool whole) const
{
    const EventsView *view = ui->eventsView;
    if (row < 0 || row >= m_model->rowCount() || view->isRowHidden(row))
        return false;
    const int top = view->rowViewportPosition(row);
    const int bottom = top + view->rowHeight(row);
    const int height = view->viewport()->height();
    return whole ? top >= 0 && bottom <= height : bottom > 0 && top < height;
}

bool LogWidget::onLastPage() const
{
    return ui->pageWidget->currentPage() == ui->pageWidget->pageCount();
}

bool LogWidget::scrolledToEnd() const
{
    const QScrollBar *bar = ui->eventsView->verticalScrollBar();
    return bar->value() == bar->maximum();
}

// ---- holding the view still while following ----------------------------------------

bool LogWidget::userHoldsView() const
{
    const EventsView *view = ui->eventsView;
    return view->selectionModel()->hasSelection() || (view->underMouse() && !m_pointerLetGo);
}

int LogWidget::newEventsWaiting() const
{
    return m_heldAt >= 0 ? m_newEvents : 0;
}

void LogWidget::releaseHold()
{
    m_heldAt = -1;
    m_newEvents = 0;
    ui->eventsView->setKeepsToEnd(true);
    updateNewEventsButton();
}

void LogWidget::updateNewEventsButton()
{
    const int waiting = newEventsWaiting();
    m_newEventsButton->setText(tr("%n new events", nullptr, waiting));
    m_newEventsButton->setVisible(waiting > 0);
}

void LogWidget::showNewest()
{
    EventsView *view = ui->eventsView;
    // The selection is what holds a following view: the user asked to let go.
    if (followsLog())
        view->clearSelection();
    // Still over the table after End: the pointer holds again once it comes back.
    m_pointerLetGo = view->underMouse();
    releaseHold();
    m_toNewest = true;
    if (onLastPage())
        view->scrollToBottom();
    refresh();
}

// ---- clear, restore, filter, busy --------------------------------------------------

void LogWidget::onLoaderThread(std::function<void()> task)
{
    QMetaObject::invokeMethod(m_loader, std::move(task), Qt::QueuedConnection);
}

void LogWidget::clearTable()
{
    m_cleared = true;
    if (m_busy.load()) {
        m_afterJob.push_back([this] { clearTable(); });
        return;
    }
    AbstractLogParser *parser = m_parser.get();
    releaseHold();
    // On the loader thread, in order with the counts: no waiting for a running scan here.
    onLoaderThread([parser] { parser->hideCurrent(); });
    refresh();
}

void LogWidget::restoreTable()
{
    if (m_busy.load()) {
        m_afterJob.push_back([this] { restoreTable(); });
        return;
    }
    AbstractLogParser *parser = m_parser.get();
    releaseHold();
    onLoaderThread([parser] { parser->showAll(); });
    refresh();
    m_cleared = false;
}

void LogWidget::setFilter(const FilterPack &filter)
{
    if (!dynamic_cast<FilteringLogParser *>(m_parser.get()))
        return;
    if (m_busy.load()) {
        m_afterJob.push_back([this, filter] { applyFilter(filter); });
        return;
    }
    applyFilter(filter);
}

void LogWidget::applyFilter(const FilterPack &filter)
{
    auto *parser = static_cast<FilteringLogParser *>(m_parser.get());
    ui->bottomWidget->showFilter(filter);
    releaseHold();
    // Nothing is said about an empty result until the new one is known.
    ui->eventsView->setEmptyText(QString());
    clearModel();
    m_changingPages = true;
    ui->pageWidget->setPageCount(1);
    m_changingPages = false;
    showLoadWarning();
    onLoaderThread([parser, filter] { parser->setFilter(filter); });
    refresh();
}

void LogWidget::setBusy(bool value)
{
    m_busy.store(value);
    if (!value)
        Q_EMIT jobDone();
}

void LogWidget::jobFinished()
{
    if (m_busy.load())
        return; // a new job has started meanwhile
    const auto held = std::move(m_afterJob);
    m_afterJob.clear();
    for (const auto &change : held)
        change();
    runPendingRefresh();
}

// ---- load warning ------------------------------------------------------------------

void LogWidget::showLoadWarning()
{
    const QRect r = ui->eventsView->geometry();
    moveLoadWarning(r.x(), r.y(), r.width(), r.height());
    m_loadWarning->show();
    m_loadWarning->raise();
}

void LogWidget::hideLoadWarning()
{
    m_loadWarning->hide();
}

void LogWidget::moveLoadWarning(int x, int y, int w, int h)
{
    // The view reports its place in its own parent; the warning is the tab's child.
    const QPoint topLeft = ui->eventsView->parentWidget()->mapTo(this, QPoint(x, y));
    m_loadWarning->move(topLeft.x() + w / 2 - m_loadWarning->width() / 2, topLeft.y() + h / 2 - m_loadWarning->height() / 2);
}

// ---- selection, details, context menu ----------------------------------------------

std::vector<int> LogWidget::selectedRows() const
{
    std::vector<int> rows;
    const QModelIndexList indexes = ui->eventsView->selectionModel()->selectedIndexes();
    rows.reserve(indexes.size());
    for (const QModelIndex &index : indexes)
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void LogWidget::updateSnapshots()
{
    const std::vector<Event *> &events = m_model->events();
    std::vector<Event *> selected;
    for (int row : selectedRows()) {
        if (row >= 0 && row < static_cast<int>(events.size()))
            selected.push_back(events[row]);
    }
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    m_pageSnapshot = events;
    m_selectedSnapshot = std::move(selected);
}

std::vector<Event *> LogWidget::pageEvents() const
{
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    return m_pageSnapshot;
}

std::vector<Event *> LogWidget::selectedEvents() const
{
    std::lock_guard<std::mutex> lock(m_snapshotMutex);
    return m_selectedSnapshot;
}

void LogWidget::eventsViewSelectionChanged()
{
    updateSnapshots();
    const QItemSelectionModel *selection = ui->eventsView->selectionModel();
    Q_EMIT selectionChanged(selection->hasSelection());
    const std::vector<Event *> &events = m_model->events();
    const QModelIndexList indexes = selection->selectedIndexes();
    const int row = indexes.isEmpty() ? -1 : indexes.last().row();
    if (row >= 0 && row < static_cast<int>(events.size())) {
        // Reloads of a growing page select the same event again; the panel keeps its
        // rows (and the user's scroll position in them).
        const EventKey key = EventKey::of(*events[std::size_t(row)]);
        if (!(key == m_bottomKey) || !ui->bottomWidget->showsEvent()) {
            ui->bottomWidget->showEvent(events[std::size_t(row)]);
            m_bottomKey = key;
        }
    } else if (m_bottomKey.isValid() && PageRows(events).rowOf(m_bottomKey) < 0) {
        // Unselecting a row leaves it on the panel; an event that left the table goes.
        ui->bottomWidget->clearEvent();
        m_bottomKey = EventKey();
    }
}

bool LogWidget::selectPosition(int position)
{
    const std::vector<Event *> &events = m_model->events();
    for (size_t row = 0; row < events.size(); ++row) {
        if (events[row]->number() - 1 == position) {
            const QModelIndex index = m_model->index(int(row), 0);
            ui->eventsView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            ui->eventsView->scrollTo(index);
            return true;
        }
    }
    return false;
}

void LogWidget::showDetailsOfLastSelected()
{
    const QModelIndexList indexes = ui->eventsView->selectionModel()->selectedIndexes();
    if (indexes.isEmpty())
        return;
    const int row = indexes.last().row();
    if (row < 0 || row >= static_cast<int>(m_model->events().size()))
        return;
    Q_EMIT showDetails(&m_generator, m_model->events()[row]->number() - 1);
}

void LogWidget::tableEnterClicked()
{
    showDetailsOfLastSelected();
}

void LogWidget::on_eventsView_doubleClicked(const QModelIndex &)
{
    showDetailsOfLastSelected();
}

void LogWidget::showContextMenu(const QPoint &pos)
{
    const std::vector<Event *> selected = selectedEvents();
    if (selected.empty())
        return;
    const Event *single = selected.size() == 1 ? selected.front() : nullptr;
    const auto &rules = contextRules();

    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : std::as_const(m_contextActions)) {
        if (!action)
            continue;
        const auto rule = rules.constFind(action->data().toString());
        if (rule != rules.constEnd()) {
            if (single)
                (*rule)(action, *single);
            else
                action->setEnabled(false);
        }
        menu->addAction(action);
    }
    menu->popup(ui->eventsView->viewport()->mapToGlobal(pos));
}

// ---- columns and panels ------------------------------------------------------------

void LogWidget::setBottomVisible(bool visible)
{
    ui->bottomWidget->setVisible(visible);
}

void LogWidget::setTimelineVisible(bool visible)
{
    m_timeline->widget()->setVisible(visible);
}

void LogWidget::hideAllParameterColumns()
{
    for (int id : AuxParRegistry::instance().ids())
        setParameterColumnHidden(id, true);
}

void LogWidget::hideAllGroupColumns()
{
    for (const ParameterGroup *group : AuxParRegistry::instance().groups())
        setGroupColumnHidden(group, true);
}

void LogWidget::setParameterColumnHidden(int id, bool hidden)
{
    const int column = m_model->columnForParameter(id);
    if (column >= 0)
        ui->eventsView->setColumnHidden(column, hidden);
}

void LogWidget::setGroupColumnHidden(const ParameterGroup *group, bool hidden)
{
    const int column = group ? m_model->columnForGroup(group) : -1;
    if (column >= 0)
        ui->eventsView->setColumnHidden(column, hidden);
}

void LogWidget::fitColumns()
{
    fitColumnsToContents(false);
}

void LogWidget::fitColumnsToContents(bool growOnly)
{
    EventsView *view = ui->eventsView;
    QHeaderView *header = view->horizontalHeader();
    m_fittingColumns = true;
    // A growing page is reloaded several times a second: only the rows in view are
    // measured then, not the whole page.
    const int precision = header->resizeContentsPrecision();
    if (growOnly)
        header->setResizeContentsPrecision(0);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (column == stretchingColumn || view->isColumnHidden(column) || m_userSizedColumns.contains(column))
            continue;
        // As resizeColumnToContents(), which has no way to only widen.
        int width = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        if (growOnly)
            width = std::max(width, header->sectionSize(column));
        if (width != header->sectionSize(column))
            header->resizeSection(column, width);
    }
    header->setResizeContentsPrecision(precision);
    header->setSectionResizeMode(stretchingColumn, QHeaderView::Stretch);
    m_fittingColumns = false;
}

void LogWidget::columnResized(int column)
{
    // Only a drag (or double click) on the header is the user's choice; the stretching
    // column follows the others and the window.
    if (m_headerPressed && !m_fittingColumns && column != stretchingColumn)
        m_userSizedColumns.insert(column);
}

bool LogWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by address only: this also runs while the children are destroyed.
    if (watched == m_tableView && event->type() == QEvent::Enter)
        m_pointerLetGo = false;
    if (watched == m_headerViewport) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_headerPressed = true;
            break;
        case QEvent::MouseButtonRelease:
            m_headerPressed = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
