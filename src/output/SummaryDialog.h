#pragma once

#include "Event.h"
#include "MapForCounts.h"

#include <QDialog>
#include <QString>
#include <QThread>

#include <memory>

class AbstractLogParser;
class AsyncLoader;
class QModelIndex;
class QStandardItemModel;
class SummaryParser;

namespace Ui
{
class SummaryDialog;
}

// How many events of each priority, and within it of each message source, a log holds
// for the last hour, day and week. Counting runs on the dialog's own thread through a
// SummaryParser; the dialog lays the counts out as a two-level tree and turns a
// double-click into a filter request.
class SummaryDialog : public QDialog
{
    Q_OBJECT
public:
    // Starts the dialog's thread with a parser and loader for logPath.
    explicit SummaryDialog(const QString &logPath, QWidget *parent = nullptr);
    // Stops a running count, then quits and waits for the thread.
    ~SummaryDialog() override;

    QString logPath() const
    {
        return m_logPath;
    }
    // The parser that counts for the dialog (owned). Counts run on the dialog's thread;
    // other threads may read through it, serialised by its lock: never the GUI thread.
    AbstractLogParser *parser() const;
    // Whether a count may be asked for: the file's first bytes do not rule out a log (an
    // empty file is a log without events). False while a count is running: the result is
    // on its way. GUI thread; reads a few kilobytes at most and never the parser, whose
    // lock a running count or job may hold. The dialog's thread checks the whole format
    // before it counts.
    bool canCount();
    // canCount(), then a count request; the dialog shows itself when the counts arrive,
    // and stays hidden when the check on its thread finds no log. False when nothing was
    // asked for.
    bool requestCount();
    QStandardItemModel *model() const
    {
        return m_model;
    }

    // Item data of the tree: the priority of a top-level row (column 0) and the source key
    // of a child row (column 1).
    static constexpr int PriorityRole = Qt::UserRole + 1;
    static constexpr int SourceRole = Qt::UserRole + 2;

public Q_SLOTS:
    // Replaces the tree with counts and shows the dialog.
    void setCountsForSummary(MapForCounts counts);

Q_SIGNALS:
    // Asks the loader for the counts; answered by setCountsForSummary, or by nothing but
    // the end of the request when the file is not a readable log.
    void countRequestForSummary();
    // A double-click: filter the log by priority and, unless it is empty, by source.
    void filterRequest(Event::Priority priority, QString source);

private:
    void emitFilterRequest(const QModelIndex &index);
    void countRefused();

    std::unique_ptr<Ui::SummaryDialog> ui;
    QString m_logPath;
    std::unique_ptr<SummaryParser> m_parser; // deleted after the thread has finished
    AsyncLoader *m_loader = nullptr; // lives on m_thread, deletes itself when it finishes
    QThread m_thread;
    QStandardItemModel *m_model = nullptr; // child; replaced by every count
    int m_countsInFlight = 0; // requests not answered yet
};
