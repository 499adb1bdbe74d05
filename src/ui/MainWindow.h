#pragma once

#include "Event.h"
#include "EventGenerator.h"
#include "ExportDialog.h"
#include "FilterPack.h"
#include "ParameterGroup.h"
#include "PrinterDialog.h"

#include <QList>
#include <QMainWindow>
#include <QStandardItem>
#include <QString>

#include <memory>

class ComboBoxScrollEater;
class ConfigHandler;
class FavoriteIdsEditor;
class FilterWindow;
class JournalSettings;
class DetailsWindow;
class EventsPrinter;
class OutputJobs;
struct ExportResult;
class LogInfoWindow;
class SummaryDialog;
class LogWidget;
class NotificationCommands;
class QAction;
class QComboBox;
class QMenu;
class QProgressBar;
class QStandardItemModel;
class QToolBar;

namespace Ui
{
class MainWindow;
}

// A "Show columns" entry for one registry parameter; holds the parameter id.
class AuxParItem : public QStandardItem
{
public:
    explicit AuxParItem(int id);
    int parameterId() const
    {
        return m_id;
    }
    int type() const override
    {
        return UserType + 1;
    }

private:
    int m_id = -1;
};

// A "Show columns" entry for one parameter group; holds the registry's definition (not owned).
class AuxParItemCustom : public QStandardItem
{
public:
    explicit AuxParItemCustom(const ParameterGroup *group);
    const ParameterGroup *group() const
    {
        return m_group;
    }
    int type() const override
    {
        return UserType + 2;
    }

private:
    const ParameterGroup *m_group = nullptr;
};

// The viewer's only top-level window: one tab per opened log (the first is always the main
// log), the menus, tool bar and status bar, and the choice of parameter columns shared by
// all tabs. Reads the settings once when built and writes them when destroyed.
// GUI thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Opens the main log (path from the settings) in the first tab and starts following it.
    explicit MainWindow(QWidget *parent = nullptr);
    // Stops every tab's parser, stores the window state and columns, writes all settings.
    ~MainWindow() override;

    // The current tab, or null.
    LogWidget *currentLogWidget() const;
    // Creates a tab for path (a MainLogWidget when isMain) without refreshing it.
    LogWidget *openLog(const QString &path, bool isMain);
    void addLogTab(LogWidget *widget, const QString &title);
    // What "Open log" does once a file was chosen: record it, switch to its tab or open one.
    void openLogFile(const QString &path);
    // Creates a filtered tab on the current tab's log, titled title, without refreshing it.
    LogWidget *createFilteredTab(const QString &title, const FilterPack &filter, bool isMain);
    // Makes the first tab titled text current; false when there is none.
    bool selectTabByTitle(const QString &text);
    // Message ID and name of the selected event when exactly one row of the current tab is
    // selected; empty otherwise.
    QString selectedMessageId() const;
    QString selectedEventName() const;
    void closeTab(int index);

    void updateRecentFilesMenu();
    void updateSavedFiltersMenu();
    void updateFavoritesMenu();
    void restoreWindowSettings();
    void saveWindowSettings();

    // A filter pack that selects the events of one message ID.
    static FilterPack messageIdFilter(const QString &id);
    // A filter pack that selects the events of one priority from one message source.
    static FilterPack prioritySourceFilter(Event::Priority priority, const QString &source);

    // Checked "Show columns" entries: parameter ids and parameter groups.
    QList<int> checkedParameters() const;
    QList<const ParameterGroup *> checkedGroups() const;

    QStandardItemModel *columnsModel() const
    {
        return m_columnsModel;
    }
    QComboBox *columnsBox() const
    {
        return m_columnsBox;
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

    DetailsWindow *detailsWindow() const
    {
        return m_detailsWindow;
    }
    SummaryDialog *summaryDialog() const
    {
        return m_summaryDialog;
    }
    LogInfoWindow *logInfoWindow() const
    {
        return m_logInfoWindow;
    }
    EventsPrinter *eventsPrinter() const
    {
        return m_eventsPrinter;
    }
    PrinterDialog *printerDialog() const
    {
        return m_printerDialog;
    }
    ExportDialog *exportDialog() const
    {
        return m_exportDialog;
    }
    OutputJobs *outputJobs() const
    {
        return m_outputJobs;
    }

public Q_SLOTS:
    // Opens or refreshes a filtered tab for fp: the current tab if it is filtered, else a new one.
    void applyFilter(const FilterPack &fp);
    void on_tabWidget_currentChanged(int index);
    // Shows the current tab's feedback: a status text, or the progress bar.
    void setFeedbackMessage();
    void showBottomChecked(bool checked);
    void showedColumnsChanged();
    // Settings that the tabs read (page size) changed: refresh every tab.
    void settingsChanged();
    void filterFromSummary(Event::Priority priority, const QString &source);
    // Enables "Event details" and "Copy" while the current tab has selected rows.
    void selectionChanged(bool selected);
    void eventDetailsClicked();
    void showEventDetails(const EventGenerator *generator, int pos);
    void copyEvents();
    // Asks for the printer and prints the chosen events of the current tab on a job thread.
    void print(PrinterDialog::PrintFilter filter);
    // Asks for the file name and exports the chosen events of the current tab on a job
    // thread; a failure is reported in a message box once the job has ended.
    void exportEvents(ExportDialog::ExportFilter filter);

protected:
    // Keeps the "Show columns" list open while the user ticks entries.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createProgressBar();
    void createActions();
    void createMenus();
    void createToolBar();
    void createColumnsBox();
    // The main window's actions offered in a tab's context menu, in menu order.
    QList<QAction *> contextActions(bool filtered) const;
    void applyColumns(LogWidget *tab);
    void openLogAction();
    void openRecentFile(const QString &path);
    void startReading();
    void stopReading();
    void clearTable();
    void refreshLog();
    void filterBySelectedId();
    void addToFavorites();
    void removeFromFavorites();
    void summaryClicked();
    void showLogInfo();
    void printClicked();
    void exportClicked();
    void filterClicked();
    void applicationSettingsClicked();
    void editFavoritesClicked();
    // The one slot of the three notification actions; they differ by their data string.
    void notificationActionTriggered();
    // Marks tab busy for a print or export job, unless a job already uses it (said in a
    // message box); false then.
    bool takeForJob(LogWidget *tab);
    void exportFinished(const QString &fileName, const ExportResult &result);

    std::unique_ptr<Ui::MainWindow> ui;
    const int mainTabIndex = 0;
    ConfigHandler *m_configHandler = nullptr; // child
    FilterWindow *m_filterWindow = nullptr; // child dialog, hidden until "Filter"
    FavoriteIdsEditor *m_favoritesEditor = nullptr; // child dialog, hidden until "Edit list"
    JournalSettings *m_settingsDialog = nullptr; // child dialog, hidden until "Application settings"
    NotificationCommands *m_notificationCommands = nullptr; // child
    DetailsWindow *m_detailsWindow = nullptr; // child window
    SummaryDialog *m_summaryDialog = nullptr; // child window, counts the main log
    LogInfoWindow *m_logInfoWindow = nullptr; // child window
    EventsPrinter *m_eventsPrinter = nullptr; // child; the printer and the export writers
    PrinterDialog *m_printerDialog = nullptr; // child window
    ExportDialog *m_exportDialog = nullptr; // child window
    OutputJobs *m_outputJobs = nullptr; // child; stopped first when the window goes

    QAction *m_openLog = nullptr;
    QAction *m_exit = nullptr;
    QAction *m_startReading = nullptr;
    QAction *m_stopReading = nullptr;
    QAction *m_clearTable = nullptr;
    QAction *m_refreshLog = nullptr;
    QAction *m_showDetails = nullptr;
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

    QStandardItemModel *m_columnsModel = nullptr; // child
    QComboBox *m_columnsBox = nullptr; // in the tool bar
    QObject *m_columnsViewport = nullptr; // the viewport of the box's list, watched for clicks
    ComboBoxScrollEater *m_scrollEater = nullptr; // child
    QProgressBar *m_progressBar = nullptr; // in the status bar
    QToolBar *m_toolBar = nullptr;
    bool m_restoringColumns = false; // column checks are being set from the settings
};
