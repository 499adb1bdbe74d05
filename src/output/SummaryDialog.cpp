/*
 * Counts a log's events per priority and source on a thread owned by the dialog and shows them as
 * a tree. Requests reach the AsyncLoader on that thread queued, and come back as
 * setCountsForSummary, or as summaryRefused when the file is no log. m_countsInFlight goes up with
 * each request and down with either answer, and canCount refuses while it is above zero.
 */
#include "SummaryDialog.h"
#include "ui_SummaryDialog.h"

#include "AsyncLoader.h"
#include "Dictionary.h"
#include "JournalHistory.h"
#include "LogFile.h"
#include "SummaryParser.h"

#include <QStandardItemModel>

#include <algorithm>

namespace
{
QStandardItem *countItem(qint32 value)
{
    auto *item = new QStandardItem;
    item->setData(value, Qt::DisplayRole);
    return item;
}

QStandardItem *textItem(const QString &text)
{
    return new QStandardItem(text);
}

// The sums of one priority over its sources.
SummaryCounts total(const QHash<QString, SummaryCounts> &sources)
{
    SummaryCounts sum;
    for (const SummaryCounts &counts : sources) {
        sum.lastHour += counts.lastHour;
        sum.lastDay += counts.lastDay;
        sum.lastWeek += counts.lastWeek;
    }
    return sum;
}

void setCounts(QStandardItem *parent, int row, const SummaryCounts &counts, QStandardItemModel *model)
{
    // Columns 2 to 4 take hour, day and week; a null parent writes a top-level row of the model,
    // else a child row under parent.
    const qint32 values[] = {counts.lastHour, counts.lastDay, counts.lastWeek};
    for (int i = 0; i < 3; ++i) {
        if (parent)
            parent->setChild(row, 2 + i, countItem(values[i]));
        else
            model->setItem(row, 2 + i, countItem(values[i]));
    }
}
}

SummaryDialog::SummaryDialog(const QString &logPath, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SummaryDialog>())
    , m_logPath(logPath)
    , m_parser(std::make_unique<SummaryParser>(logPath))
{
    ui->setupUi(this);
    setWindowTitle(tr("Summary of events"));

    m_loader = new AsyncLoader(m_parser.get());
    m_loader->moveToThread(&m_thread);
    connect(m_loader, &AsyncLoader::countsForSummaryFinished, this, &SummaryDialog::setCountsForSummary);
    connect(m_loader, &AsyncLoader::summaryRefused, this, &SummaryDialog::countRefused);
    connect(&m_thread, &QThread::finished, m_loader, &QObject::deleteLater);
    // Whoever emits the request, the dialog knows that a count is on its way.
    connect(this, &SummaryDialog::countRequestForSummary, this, [this] {
        ++m_countsInFlight;
    });
    connect(this, &SummaryDialog::countRequestForSummary, m_loader, &AsyncLoader::asyncCheckedCountForSummary);
    connect(ui->treeView, &QAbstractItemView::doubleClicked, this, &SummaryDialog::emitFilterRequest);
    m_thread.start(QThread::InheritPriority);
}

SummaryDialog::~SummaryDialog()
{
    // Stopping the parser first ends a running count, so the thread's event loop can pick up the
    // quit and wait can return.
    m_parser->stop();
    m_thread.quit();
    m_thread.wait();
    // The loader deleted itself when the thread finished; nothing uses the parser now.
    m_parser.reset();
}

AbstractLogParser *SummaryDialog::parser() const
{
    return m_parser.get();
}

bool SummaryDialog::canCount()
{
    // A count is running; its result is coming.
    if (m_countsInFlight > 0)
        return false;
    // A history or a compressed log is judged by the check before the count, off this
    // thread: its first bytes here would tell nothing.
    if (JournalHistory::isHistoryPath(m_logPath) || m_logPath.endsWith(QLatin1String(".gz")))
        return true;
    // Only the first bytes are peeked: a log or an unrecognised start is let through, and any
    // other detected format is refused.
    switch (LogFile::peekFormat(m_logPath)) {
    case LogFile::Format::Log:
    case LogFile::Format::Unknown:
        return true;
    default:
        return false;
    }
}

bool SummaryDialog::requestCount()
{
    if (!canCount())
        return false;
    Q_EMIT countRequestForSummary();
    return true;
}

void SummaryDialog::setCountsForSummary(MapForCounts counts)
{
    // Guarded so that an answer without a matching request cannot drive the counter below zero.
    if (m_countsInFlight > 0)
        --m_countsInFlight;

    // A fixed order: by priority value, and within it by source key.
    QList<Event::Priority> priorities = counts.keys();
    // For keys 3 and 1 the rows come out as priority 1, then priority 3.
    std::sort(priorities.begin(), priorities.end());

    auto *model = new QStandardItemModel(priorities.size(), 5, this);
    model->setHorizontalHeaderLabels({tr("Priority"), tr("Source"), tr("Hour"), tr("Day"), tr("Week")});
    const Dictionary &dictionary = Dictionary::instance();
    for (int row = 0; row < priorities.size(); ++row) {
        const Event::Priority priority = priorities[row];
        const QHash<QString, SummaryCounts> &sources = counts[priority];
        QStandardItem *top = textItem(dictionary.priorityName(priority));
        top->setData(qint32(priority), PriorityRole);
        model->setItem(row, 0, top);

        QStringList keys = sources.keys();
        std::sort(keys.begin(), keys.end());
        for (int child = 0; child < keys.size(); ++child) {
            const QString &key = keys[child];
            // A child's column 0 stays blank; column 1 shows the dictionary's name, blank for an
            // unknown key, with the raw key under SourceRole.
            top->setChild(child, 0, textItem(QString()));
            QStandardItem *source = textItem(dictionary.hasSource(key) ? dictionary.sourceName(key) : QString());
            source->setData(key, SourceRole);
            top->setChild(child, 1, source);
            setCounts(top, child, sources[key], model);
        }
        // The top row's totals add up each source's counts: two sources with 2 and 5 in the last
        // hour give 7 under Hour.
        model->setItem(row, 1, textItem(QStringLiteral("-")));
        setCounts(nullptr, row, total(sources), model);
    }

    // The view gets the new model before the old one is deleted, so it never points at a freed
    // model.
    QStandardItemModel *previous = m_model;
    m_model = model;
    ui->treeView->setModel(model);
    delete previous;
    ui->treeView->expandAll();
    for (int column = 0; column < model->columnCount(); ++column)
        ui->treeView->resizeColumnToContents(column);
    show();
    raise();
    activateWindow();
}

void SummaryDialog::countRefused()
{
    if (m_countsInFlight > 0)
        --m_countsInFlight;
}

void SummaryDialog::emitFilterRequest(const QModelIndex &index)
{
    if (!index.isValid() || !m_model)
        return;
    const QModelIndex parent = index.parent();
    // A child row: the priority comes from its parent's column 0 and the source key from its own
    // column 1, whichever column was clicked.
    if (parent.isValid()) {
        const auto priority = Event::Priority(m_model->index(parent.row(), 0).data(PriorityRole).toInt());
        const QString source = m_model->index(index.row(), 1, parent).data(SourceRole).toString();
        Q_EMIT filterRequest(priority, source);
        return;
    }
    // A top row: an empty source filters by priority alone.
    const auto priority = Event::Priority(m_model->index(index.row(), 0).data(PriorityRole).toInt());
    Q_EMIT filterRequest(priority, QString());
}
