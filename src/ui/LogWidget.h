#pragma once

#include "AbstractLogParser.h"
#include "EventGenerator.h"
#include "FilterPack.h"
#include "LogFile.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AsyncLoader;
class Event;
class EventsModel;
class LoadWarning;
class LogTimeline;
class QAction;
class QModelIndex;
class QPoint;
class QPushButton;
struct ParameterGroup;

namespace Ui
{
class LogWidget;
}

// One tab of the main window: one log file shown page by page. It owns the file's
// parser, the loader with the worker thread it runs on, the model, and the forms of the
// table, page bar and bottom panel. A page is asked for as a count followed by a load;
// results come back queued from the worker thread. Everything here runs on the GUI
// thread except setBusy(), pageEvents(), selectedEvents() and generator() reads, which
// export and print jobs call from their own threads.
class LogWidget : public QWidget
{
    Q_OBJECT

public:
    enum FeedbackKind { StatusFeedback = 0, ProgressFeedback = 1 };

    // Used when the configured number of messages per page is below 1.
    static constexpr int defaultPageSize = 1000;

    // Adjusts a context action (enabled, visible) for the one selected event when the
    // menu opens. With several rows selected, actions that have a rule are disabled.
    using ContextActionRule = std::function<void(QAction *action, const Event &event)>;

    // Identifies an event across reloads of a page. The number alone would also match
    // another event after a rotation or "Clear table".
    struct EventKey {
        int number = 0;
        QDateTime dateTime;
        QString messageId;

        static EventKey of(const Event &event);
        bool isValid() const { return number > 0; }
        bool operator==(const EventKey &o) const;
    };

    // contextActions: the main window's actions for the context menu, in menu order
    // (not owned). path is what the parsers read: a log file, a compressed log (".gz",
    // read in place) or a journal history path (JournalHistory).
    LogWidget(const QString &path, const QList<QAction *> &contextActions, QWidget *parent = nullptr);
    // A filtered tab: shows only the events matching filter.
    LogWidget(const QString &path, const FilterPack &filter, const QList<QAction *> &contextActions, QWidget *parent = nullptr);
    // Stops the parser, quits and waits for the worker thread.
    ~LogWidget() override;

    // Sets the rule for context actions whose data string is data, for every tab
    // (replacing an earlier one). The favourite and filter rules are built in; other
    // parts register theirs, e.g. for the notification actions. GUI thread.
    static void setContextActionRule(const QString &data, ContextActionRule rule);

    // "Clear table": from now on only events appended later are shown.
    void clearTable();
    // "Refresh log": the whole log again.
    void restoreTable();
    // Replaces the filter of a filtered tab and reloads; nothing for a plain tab.
    void setFilter(const FilterPack &filter);

    bool isFiltered() const { return m_filtered; }
    bool isCleared() const { return m_cleared; }
    bool isBusy() const { return m_busy.load(); }
    // True while an export or print job reads through this tab; the page, the generator
    // and the parser's visible list stay as they are meanwhile. May be called from the
    // job's thread; false emits jobDone() and carries out what waited for the job.
    void setBusy(bool value);
    // Asks the parser to stop a running scan; for a tab that is about to be deleted.
    void stopParser();

    // The path this tab was opened with; a journal history path for a history tab.
    QString path() const { return m_path; }
    bool isHistory() const;

    // The events of the current page in row order, and of the selected rows in
    // ascending row order. Any thread; still owned by the tab: valid until the page is
    // replaced, which does not happen while the tab is busy.
    std::vector<Event *> pageEvents() const;
    std::vector<Event *> selectedEvents() const;
    // Selects (alone) and shows the row of the event at the 0-based position of the log
    // when the current page holds it; false, and the selection as it was, otherwise.
    bool selectPosition(int position);

    const EventGenerator *generator() const { return &m_generator; }

    int feedbackKind() const { return m_feedbackKind; }
    int feedbackPercent() const { return m_feedbackPercent; }
    QString feedbackMessage() const { return m_feedbackMessage; }
    // Lines of the shown part of the log that are not events (defective, over-long, no
    // valid date), as of the last count; part of the feedback.
    qint64 unreadLines() const { return m_unreadLines; }
    // The damaged parts of a compressed log (or of the files of a history), as of the
    // last count; empty when the log is whole.
    const std::vector<AbstractLogParser::DamagedEvents> &damagedEvents() const { return m_damaged; }
    // The files of a history tab with their sizes and events, as of a recent count (taken
    // on the loader thread after each count, so asking never waits for a scan); empty
    // before the first count and for other tabs.
    const std::vector<AbstractLogParser::FileCount> &fileCounts() const { return m_fileCounts; }

    void setBottomVisible(bool visible);
    // The timeline strip above the table.
    void setTimelineVisible(bool visible);

    void hideAllParameterColumns();
    void hideAllGroupColumns();
    void setParameterColumnHidden(int id, bool hidden);
    void setGroupColumnHidden(const ParameterGroup *group, bool hidden);
    // Fits the columns to the rows in view, except those the user has sized by hand.
    // Loading a page does the same.
    void fitColumns();

    // "Messages per page" from the settings, or defaultPageSize when it is below 1.
    static int pageSize();

    // Events that came while following held the view still; 0 when it does not hold.
    int newEventsWaiting() const;

public Q_SLOTS:
    // Checks the file and starts a count; the page follows when the count arrives.
    void refresh();

    void eventsViewSelectionChanged();
    // The events view's position and size within its parent.
    void moveLoadWarning(int x, int y, int w, int h);
    void on_eventsView_doubleClicked(const QModelIndex &index);
    void setCount(int messages);
    // Takes ownership of the events.
    void setEvents(std::vector<Event *> events);
    void setPercentRead(int percent);
    void setUnreadLines(qint64 lines);
    void setDamaged(std::vector<AbstractLogParser::DamagedEvents> damaged);
    void showFailedLoad();
    void tableEnterClicked();
    // The last page scrolled to the newest event; a following tab follows again (the
    // "new events" button, or End in the table).
    void showNewest();

Q_SIGNALS:
    void countRequest();
    // setBusy(false) was called; may be emitted on a job's thread.
    void jobDone();
    void loadRequest(int position, int count);
    void selectionChanged(bool selected);
    void feedbackRequest();
    // position: the event's 0-based position in the visible list of the log.
    void showDetails(const EventGenerator *generator, int position);
    // The events on the screen gave way to others (another page, a cleared table, a new
    // filter, a file that cannot be read); not emitted when a page is only reloaded.
    // Positions read through generator() before may now name other events.
    void shownEventsReplaced();
    // A time span chosen on the timeline strip, as a filter of "From" and "To" only.
    void filterRequest(const FilterPack &filter);

protected:
    // Tells the user's drags on the column header from the tab's own resizing, and sees
    // the pointer come onto the table.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Whether the tab follows its file as it grows; following holds the view still while
    // the user points at the table or has a row selected.
    virtual bool followsLog() const { return false; }

private:
    LogWidget(const QString &path, const FilterPack *filter, const QList<QAction *> &contextActions, QWidget *parent);

    void setFeedback(int kind, int percent, const QString &message);
    // "Events: N", with a warning for each damaged compressed file.
    QString countText(int messages) const;
    // Has m_fileCounts brought up to date from the parser.
    void takeFileCounts();
    void showLoadWarning();
    void hideLoadWarning();
    // Whether refresh() may start a count now; otherwise it is remembered for later.
    bool canRefreshNow() const;
    void runPendingRefresh();
    // Empties the table and the page bar when the file cannot be read.
    void showUnreadable();
    // The quick format check before a count: false for a file that is certainly not a
    // readable log. Reads at most a few kilobytes, and nothing for a file already known
    // as a log; the loader's check before the count settles the rest off this thread.
    bool mayBeLog();
    // Runs task on the loader thread, after the requests already queued there.
    void onLoaderThread(std::function<void()> task);
    void applyFilter(const FilterPack &filter);
    void jobFinished();
    void relayPercent(int percent);
    void showContextMenu(const QPoint &pos);
    void showDetailsOfLastSelected();
    // Selected rows of the view, ascending, each once.
    std::vector<int> selectedRows() const;
    EventKey keyOfRow(int row) const;
    // The current row while it is selected and in view: the row the user is looking
    // at, which following the log must not carry away. -1 when there is none.
    int pinnedRow() const;
    // Whether the row shows in the viewport, wholly or in part.
    bool rowInView(int row, bool whole) const;
    // Empties the table; the bottom panel and shownEventsReplaced() follow.
    void clearModel();
    // growOnly: a reload of the same page only widens columns.
    void fitColumnsToContents(bool growOnly);
    void columnResized(int column);
    void updateSnapshots();
    bool onLastPage() const;
    bool scrolledToEnd() const;
    // The user is at a row: the pointer rests on the table, or a row is selected.
    bool userHoldsView() const;
    // Stops holding the view still and hides the "new events" button.
    void releaseHold();
    void updateNewEventsButton();

    std::unique_ptr<Ui::LogWidget> ui;

    std::atomic<bool> m_busy{false};
    bool m_cleared = false;
    bool m_filtered = false;
    bool m_firstLoad = true;

    const QString m_path;

    std::unique_ptr<AbstractLogParser> m_parser; // deleted after the thread has finished
    AsyncLoader *m_loader = nullptr; // lives on m_thread, deletes itself when it finishes
    EventGenerator m_generator;
    QThread m_thread;

    LoadWarning *m_loadWarning = nullptr; // child
    EventsModel *m_model = nullptr; // child
    LogTimeline *m_timeline = nullptr; // child
    QPushButton *m_newEventsButton = nullptr; // child, beside the page bar

    int m_feedbackKind = StatusFeedback;
    int m_feedbackPercent = 0;
    QString m_feedbackMessage;
    qint64 m_unreadLines = 0;
    QString m_failure; // why the last count found the log unreadable, as the loader read it
    std::vector<AbstractLogParser::DamagedEvents> m_damaged;
    std::vector<AbstractLogParser::FileCount> m_fileCounts; // history tabs only

    EventKey m_bottomKey; // the event the bottom panel shows; invalid when none
    QSet<int> m_userSizedColumns; // columns the user has resized by hand: never fitted again
    QObject *m_headerViewport = nullptr; // the column header's viewport (a child), watched for presses
    QObject *m_tableView = nullptr; // the events view (a child), watched for the pointer coming in
    bool m_headerPressed = false; // a mouse button is down on the column header
    bool m_fittingColumns = false;

    QList<QAction *> m_contextActions; // not owned

    // The file at m_path passed the quick check while it had this identity.
    bool m_knownLog = false;
    LogFile::Identity m_knownIdentity;

    int m_countsInFlight = 0; // count requests not answered yet
    bool m_refreshPending = false; // a refresh was asked while it could not run
    bool m_changingPages = false; // the page bar is being set by the tab itself
    // Following holds the view still: the number of events shown when it began; -1 when
    // the view follows.
    int m_heldAt = -1;
    int m_newEvents = 0; // events counted since the hold began
    // The pointer's hold is let go (End pressed over the table) until it comes back.
    bool m_pointerLetGo = false;
    bool m_toNewest = false; // the next count and page go to the newest event
    std::vector<std::function<void()>> m_afterJob; // changes held back while busy

    // Latest progress from the scanning thread, delivered to the GUI at most once per
    // event-loop turn: the filtering scan reports on every line.
    std::atomic<int> m_relayedPercent{0};
    std::atomic<bool> m_percentPosted{false};

    mutable std::mutex m_snapshotMutex; // guards m_pageSnapshot and m_selectedSnapshot
    std::vector<Event *> m_pageSnapshot; // the model's events, for other threads
    std::vector<Event *> m_selectedSnapshot;
};
