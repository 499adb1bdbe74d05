#pragma once

#include "Event.h"
#include "EventGenerator.h"
#include "ExportDialog.h"
#include "FilterPack.h"
#include "PrinterDialog.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <vector>

class ColumnChooser;
class ConfigHandler;
class DetailsWindow;
class FavoriteIdsEditor;
class FilterWindow;
class JournalSettings;
class LogInfoWindow;
class LogWidget;
class NotificationCommands;
class OutputController;
class SummaryDialog;
class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;

namespace Ui
{
class MainWindow;
}

// The viewer's only top-level window: one tab per opened log (the first is always the main
// log), the menus, tool bar and status bar, and the choice of parameter columns shared by
// all tabs. Builds its parts and connects them; what they do lives in them. Reads the
// settings once when built and writes them when destroyed.
// GUI thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Opens the main log (path from the settings) in the first tab and starts following it.
    explicit MainWindow(QWidget *parent = nullptr);
    // Stops the jobs and every tab's parser, stores the window state and columns, writes
    // the settings.
    ~MainWindow() override;

    // The current tab, or null.
    LogWidget *currentLogWidget() const;
    // Creates a tab for path (a MainLogWidget when isMain) without refreshing it.
    LogWidget *openLog(const QString &path, bool isMain);
    void addLogTab(LogWidget *widget, const QString &title);
    // What "Open log" does once a file was chosen: record it, switch to its tab or open one.
    void openLogFile(const QString &path);
    // The same for each path in turn (command line, a second start, a drop): the last
    // one's tab is current.
    void openLogFiles(const QStringList &paths);
    // "Open journal history": switches to the history tab of the main log, or opens one
    // that follows the main log as its tab does.
    void openHistory();
    // Creates a filtered tab on the current tab's log, titled title, without refreshing it.
    LogWidget *createFilteredTab(const QString &title, const FilterPack &filter, bool isMain);
    // Makes the first tab titled text current; false when there is none.
    bool selectTabByTitle(const QString &text);
    // Message ID and name of the selected event when exactly one row of the current tab is
    // selected; empty otherwise.
    QString selectedMessageId() const;
    QString selectedEventName() const;
    // Closes a tab other than the main log's; a busy tab goes when its job has ended.
    void closeTab(int index);

    void updateRecentFilesMenu();
    void updateSavedFiltersMenu();
    void updateFavoritesMenu();
    void restoreWindowSettings();
    void saveWindowSettings();

    ColumnChooser *columnsBox() const
    {
        return m_columnsBox;
    }
    OutputController *outputController() const
    {
        return m_output;
    }
    QProgressBar *progressBar() const
    {
        return m_progressBar;
    }
    QToolBar *toolBar() const
    {
        return m_toolBar;
    }
    QMenu *favoritesMenu() const
    {
        return m_favoritesMenu;
    }
    QMenu *recentMenu() const
    {
        return m_recentMenu;
    }
    QMenu *savedFiltersMenu() const
    {
        return m_savedFiltersMenu;
    }
    // The action with that object name ("actionOpenLog", "actionStartReading", ...), or null.
    QAction *action(const QString &objectName) const;

public Q_SLOTS:
    // Opens or refreshes a filtered tab for fp: the current tab if it is filtered, else a new one.
    void applyFilter(const FilterPack &fp);
    void on_tabWidget_currentChanged(int index);
    // Shows the current tab's feedback: a status text, or the progress bar.
    void setFeedbackMessage();
    void showBottomChecked(bool checked);
    void showTimelineChecked(bool checked);
    void showedColumnsChanged();
    // Settings that the tabs read (page size) changed: refresh every tab.
    void settingsChanged();
    void filterFromSummary(Event::Priority priority, const QString &source);
    void filterHistoryFromSummary(Event::Priority priority, const QString &source);
    // Enables "Event details" and "Copy" while the current tab has selected rows.
    void selectionChanged(bool selected);
    void eventDetailsClicked();
    void showEventDetails(const EventGenerator *generator, int pos);
    void copyEvents();
    // The scope dialogs' answers: print or export those events of the current tab.
    void print(PrinterDialog::PrintFilter filter);
    void exportEvents(ExportDialog::ExportFilter filter);

protected:
    // Log files dropped on the window open as "Open log" opens them, one tab each.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // One row of the action table (MainWindowActions.cpp).
    struct ActionSpec;
    static const std::vector<ActionSpec> &actionSpecs();

    void createProgressBar();
    void createActions();
    void createMenus();
    void createToolBar();
    // The main window's actions offered in a tab's context menu, in menu order.
    QList<QAction *> contextActions(bool filtered) const;
    // Shows text in the status bar over the current tab's feedback for a few seconds.
    void showNotice(const QString &text);

    // What the actions do.
    void openLogAction();
    void openRecentFile(const QString &path);
    void exitClicked();
    void startReading();
    void stopReading();
    void clearTable();
    void refreshLog();
    // F5: the current tab reads its file again (a cleared table stays cleared).
    void reloadLog();
    void filterBySelectedId();
    void addToFavorites();
    void removeFromFavorites();
    void summaryClicked();
    void showLogInfo();
    void printClicked();
    void exportClicked();
    void filterClicked();
    // The filter window with its keyword field focused.
    void searchClicked();
    void applicationSettingsClicked();
    void editFavoritesClicked();
    // The one slot of the three notification actions; they differ by their data string.
    void notificationActionTriggered();
    void closeCurrentTab();
    void nextTab();
    void previousTab();

    std::unique_ptr<Ui::MainWindow> ui;
    const int mainTabIndex = 0;
    ConfigHandler *m_configHandler = nullptr; // child
    FilterWindow *m_filterWindow = nullptr; // child dialog, hidden until "Filter"
    FavoriteIdsEditor *m_favoritesEditor = nullptr; // child dialog, hidden until "Edit list"
    JournalSettings *m_settingsDialog = nullptr; // child dialog, hidden until "Application settings"
    NotificationCommands *m_notificationCommands = nullptr; // child
    DetailsWindow *m_detailsWindow = nullptr; // child window
    SummaryDialog *m_summaryDialog = nullptr; // child window, counts the main log
    SummaryDialog *m_historySummaryDialog = nullptr; // child window, counts the journal history; made at first use
    LogInfoWindow *m_logInfoWindow = nullptr; // child window
    OutputController *m_output = nullptr; // child; its jobs are stopped first when the window goes

    // The actions, all children, made from the action table.
    QAction *m_openLog = nullptr;
    QAction *m_openHistory = nullptr;
    QAction *m_exit = nullptr;
    QAction *m_startReading = nullptr;
    QAction *m_stopReading = nullptr;
    QAction *m_clearTable = nullptr;
    QAction *m_refreshLog = nullptr;
    QAction *m_reloadLog = nullptr;
    QAction *m_showDetails = nullptr;
    QAction *m_showTimeline = nullptr;
    QAction *m_filterById = nullptr;
    QAction *m_addToFavorites = nullptr;
    QAction *m_removeFromFavorites = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_eventDetails = nullptr;
    QAction *m_print = nullptr;
    QAction *m_export = nullptr;
    QAction *m_filter = nullptr;
    QAction *m_summary = nullptr;
    QAction *m_showLogInfo = nullptr;
    QAction *m_applicationSettings = nullptr;
    QAction *m_notifyById = nullptr;
    QAction *m_disableNotifications = nullptr;
    QAction *m_enableNotifications = nullptr;
    QAction *m_editFavorites = nullptr;

    QMenu *m_recentMenu = nullptr; // all menus: children of the menu bar
    QMenu *m_savedFiltersMenu = nullptr;
    QMenu *m_favoritesMenu = nullptr;

    ColumnChooser *m_columnsBox = nullptr; // in the tool bar
    QProgressBar *m_progressBar = nullptr; // in the status bar
    QLabel *m_unreadLinesLabel = nullptr; // in the status bar, hidden while the current tab has none
    QToolBar *m_toolBar = nullptr;
    QTimer *m_noticeTimer = nullptr; // child; runs while a notice covers the tab's feedback
};
