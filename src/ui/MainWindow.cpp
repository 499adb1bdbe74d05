/*
 * Builds the viewer's window and routes work between its tabs, dialogs and menus. The constructor
 * reads the settings, creates the dialogs and connects their signals to its slots, then opens the
 * main log in tab 0 and starts following it. Every tab goes through addLogTab, which connects its
 * feedback, selection, details and filter signals here and keeps the details window from using a
 * generator that is gone or replaced. Most actions work on currentLogWidget(), and
 * on_tabWidget_currentChanged resets the shared actions and status bar whenever another tab
 * becomes current. The destructor stops output jobs and parsers before it saves the window state
 * and writes the settings.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "ColumnChooser.h"
#include "ConfigHandler.h"
#include "DetailsWindow.h"
#include "EventsDataCopier.h"
#include "FallbackIcons.h"
#include "FavoriteIdsEditor.h"
#include "FilterWindow.h"
#include "JournalHistory.h"
#include "JournalSettings.h"
#include "Language.h"
#include "LogInfoWindow.h"
#include "LogWidget.h"
#include "MainLogWidget.h"
#include "NotificationCommands.h"
#include "NotificationConfig.h"
#include "OutputController.h"
#include "SummaryDialog.h"
#include "SystemPaths.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

#include <limits>

namespace
{
// How long a notice (such as where an export went) stays over the tab's status text.
constexpr int noticeMilliseconds = 4000;

// The local files among dropped URLs; other URLs name nothing this viewer can read.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    // Null data or data without URLs gives an empty list, so the drag handlers below leave the
    // drag unaccepted.
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        // Directories are left out, because each accepted path is opened as one log file in a tab.
        if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir())
            files << url.toLocalFile();
    }
    return files;
}

// Brings a window the main window keeps to the front, hidden or behind.
void bringUp(QWidget *window)
{
    // show() alone can leave an already shown window behind others; raise() and activateWindow()
    // bring it forward with focus.
    window->show();
    window->raise();
    window->activateWindow();
}
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    FallbackIcons::install();
    ui->setupUi(this);
    setWindowTitle(tr("System events journal"));
    setContextMenuPolicy(Qt::NoContextMenu);
    // Without this, dragEnterEvent, dragMoveEvent and dropEvent below never receive drags.
    setAcceptDrops(true);

    m_configHandler = new ConfigHandler(this);
    // The settings are read before anything below uses ConfigHandler::config(), such as the main
    // log path given to the summary dialog and to the first tab.
    ConfigHandler::readConfig();

    createProgressBar();
    m_detailsWindow = new DetailsWindow(this);
    m_summaryDialog = new SummaryDialog(ConfigHandler::config().mainLogPath, this);
    // Window-modal: while the summary is open it blocks input to this window and its parents.
    m_summaryDialog->setWindowModality(Qt::WindowModal);
    connect(m_summaryDialog, &SummaryDialog::filterRequest, this, &MainWindow::filterFromSummary);
    m_logInfoWindow = new LogInfoWindow(this);
    m_output = new OutputController(this);
    connect(m_output->printerDialog(), &PrinterDialog::printEvents, this, &MainWindow::print);
    connect(m_output->exportDialog(), &ExportDialog::exportEvents, this, &MainWindow::exportEvents);
    m_noticeTimer = new QTimer(this);
    // Single-shot, the timer times one notice; its timeout calls setFeedbackMessage, which finds
    // the timer inactive and shows the tab's own feedback again.
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(noticeMilliseconds);
    connect(m_noticeTimer, &QTimer::timeout, this, &MainWindow::setFeedbackMessage);
    connect(m_output, &OutputController::exported, this, [this](const QString &path) {
        showNotice(tr("Events exported to %1.").arg(path));
    });
    m_favoritesEditor = new FavoriteIdsEditor(this);
    // Accepting the editor rebuilds the Favorites menu from the edited set.
    connect(m_favoritesEditor, &QDialog::accepted, this, &MainWindow::updateFavoritesMenu);
    m_settingsDialog = new JournalSettings(this);
    connect(m_settingsDialog, &JournalSettings::settingsChanged, this, &MainWindow::settingsChanged);
    m_filterWindow = new FilterWindow(this);
    connect(m_filterWindow, &FilterWindow::applyFilters, this, &MainWindow::applyFilter);
    // Saving in the filter window writes the settings; configWritten then reloads the window's
    // saved filters here and, connected below, the Saved filters menu.
    connect(m_filterWindow, &FilterWindow::saveConfig, m_configHandler, &ConfigHandler::writeConfig);
    connect(m_configHandler, &ConfigHandler::configWritten, m_filterWindow, &FilterWindow::reloadSavedFilters);
    // These run before openLog() below, because addLogTab reads m_showTimeline and openLog hands
    // each tab contextActions(). m_columnsBox must also exist by the connection after them.
    createActions();
    createMenus();
    createToolBar();
    connect(m_configHandler, &ConfigHandler::configWritten, this, &MainWindow::updateSavedFiltersMenu);
    connect(m_columnsBox, &ColumnChooser::checkedChanged, this, &MainWindow::showedColumnsChanged);

    // The notification part: its context menu rules and the set of IDs with notifications.
    m_notificationCommands = new NotificationCommands(this);
    // Each of the three notification action names is registered with
    // NotificationConfig::applyAvailability as its rule for tab context menus.
    for (const char *data : {NotificationConfig::notifyById, NotificationConfig::enableNotifications, NotificationConfig::disableNotifications})
        LogWidget::setContextActionRule(QString::fromLatin1(data), &NotificationConfig::applyAvailability);
    // Done before the first tab opens below.
    NotificationConfig::refresh();

    // The main log's MainLogWidget is the first tab, at mainTabIndex; closeTab refuses that index.
    openLog(ConfigHandler::config().mainLogPath, true);
    QTabBar *tabBar = ui->tabWidget->tabBar();
    // Both sides are cleared, so the main tab has no close button whichever side the style puts it
    // on.
    tabBar->setTabButton(mainTabIndex, QTabBar::RightSide, nullptr);
    tabBar->setTabButton(mainTabIndex, QTabBar::LeftSide, nullptr);
    connect(ui->tabWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::closeTab);
    // A tab exists by now, so the restored columns are applied to it at once.
    restoreWindowSettings();
    // The main tab just opened is current, so this starts following it and, through
    // MainLogWidget::startReading, does its first read.
    startReading();
}

MainWindow::~MainWindow()
{
    // Jobs read through the tabs' loaders: they end before any tab goes.
    m_output->stopAll();
    // Scans of closing tabs end early, so the tabs' threads can be joined quickly.
    for (LogWidget *tab : findChildren<LogWidget *>())
        tab->stopParser();
    // The window state goes into the settings before they are written just below.
    saveWindowSettings();
    // Nothing is left to show the saved filters again (with thousands, that took long).
    const QSignalBlocker quiet(m_configHandler);
    m_configHandler->writeConfig();
}

void MainWindow::createProgressBar()
{
    m_progressBar = new QProgressBar(this);
    // A percent range, set from the tab's feedbackPercent() in setFeedbackMessage.
    m_progressBar->setRange(0, 100);
    m_progressBar->setMaximumWidth(300);
    statusBar()->addWidget(m_progressBar);
    // Hidden until a tab reports progress.
    m_progressBar->hide();
    m_unreadLinesLabel = new QLabel(this);
    m_unreadLinesLabel->setObjectName(QStringLiteral("unreadLinesLabel"));
    // Permanent: the tab's "Events: N" message would cover an ordinary one.
    statusBar()->addPermanentWidget(m_unreadLinesLabel);
    m_unreadLinesLabel->hide();
}

// ---- tabs ---------------------------------------------------------------------------

LogWidget *MainWindow::currentLogWidget() const
{
    return qobject_cast<LogWidget *>(ui->tabWidget->currentWidget());
}

LogWidget *MainWindow::openLog(const QString &path, bool isMain)
{
    // Tabs opened here get contextActions(false); filtered tabs get contextActions(true) in
    // createFilteredTab.
    LogWidget *tab = isMain ? new MainLogWidget(path, contextActions(false), ui->tabWidget) : new LogWidget(path, contextActions(false), ui->tabWidget);
    // An ordinary tab is titled with its path, which selectTabByTitle compares later to avoid
    // opening the same file twice.
    addLogTab(tab, isMain ? tr("MAIN LOG") : path);
    return tab;
}

void MainWindow::addLogTab(LogWidget *widget, const QString &title)
{
    connect(widget, &LogWidget::feedbackRequest, this, &MainWindow::setFeedbackMessage);
    connect(widget, &LogWidget::selectionChanged, this, &MainWindow::selectionChanged);
    connect(widget, &LogWidget::showDetails, this, &MainWindow::showEventDetails);
    connect(widget, &LogWidget::filterRequest, this, &MainWindow::applyFilter);
    // A new tab takes the timeline setting that showTimelineChecked already applied to the others.
    widget->setTimelineVisible(m_showTimeline->isChecked());
    // The details window must not step through the generator of a tab that is gone.
    connect(widget, &QObject::destroyed, m_detailsWindow, [details = m_detailsWindow, generator = widget->generator()] {
        details->forgetGenerator(generator);
    });
    // Stepping through the details takes the table's selection along on the shown page.
    connect(m_detailsWindow, &DetailsWindow::stepped, widget, [widget](const EventGenerator *generator, int position) {
        if (generator == widget->generator())
            widget->selectPosition(position);
    });
    // Nor show an event that has left the tab's table.
    connect(widget, &LogWidget::shownEventsReplaced, m_detailsWindow, [details = m_detailsWindow, generator = widget->generator()] {
        details->forgetGenerator(generator);
    });
    const int index = ui->tabWidget->addTab(widget, title);
    ui->tabWidget->setCurrentIndex(index);
    // repaint() paints at once instead of at the next pass of the event loop.
    ui->tabWidget->repaint();
}

void MainWindow::openLogFile(const QString &path)
{
    // A canceled file dialog returns an empty path, so nothing is opened.
    if (path.isEmpty())
        return;
    // The path is recorded even when its tab already exists; the menu is rebuilt only when a new
    // tab is opened. For example, opening /var/log/a a second time just switches to the tab titled
    // /var/log/a.
    ConfigHandler::addRecentFile(path);
    if (selectTabByTitle(path))
        return;
    updateRecentFilesMenu();
    // openLog only creates the tab; refresh() starts its first read.
    openLog(path, false)->refresh();
}

void MainWindow::openLogFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        openLogFile(path);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepting in both enter and move keeps the drop cursor over the window. A drag without local
    // files stays refused.
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    // The list is captured by value in the queued call, because the event's data does not outlive
    // this handler.
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has returned to the source: opening many files takes a moment.
    QMetaObject::invokeMethod(
        this,
        [this, files] {
            openLogFiles(files);
        },
        Qt::QueuedConnection);
}

void MainWindow::openHistory()
{
    // The history of the main log the main tab shows, and only one tab for it.
    const QString path = JournalHistory::pathFor(ConfigHandler::config().mainLogPath);
    // A filtered history tab has the same path, and isFiltered() keeps it from counting as the
    // history tab.
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        const auto *tab = qobject_cast<const LogWidget *>(ui->tabWidget->widget(i));
        if (tab && !tab->isFiltered() && tab->path() == path) {
            ui->tabWidget->setCurrentIndex(i);
            return;
        }
    }
    // The title is not the path, so selectTabByTitle does not find this tab; the loop above is
    // what prevents a second one.
    addLogTab(new MainLogWidget(path, contextActions(false), ui->tabWidget), tr("Journal history"));
    // As the main tab: it follows the main log from the start.
    startReading();
}

void MainWindow::openRecentFile(const QString &path)
{
    // Unlike openLogFile, this leaves the recent list and its menu as they are.
    if (selectTabByTitle(path))
        return;
    openLog(path, false)->refresh();
}

LogWidget *MainWindow::createFilteredTab(const QString &title, const FilterPack &filter, bool isMain)
{
    LogWidget *current = currentLogWidget();
    // With no current tab there is no path to filter, so the result is null.
    if (!current)
        return nullptr;
    // The filtered tab reads the log the current tab was opened with: a filtered history
    // for a history tab.
    const QString path = current->path();
    LogWidget *tab =
        isMain ? new MainLogWidget(path, filter, contextActions(true), ui->tabWidget) : new LogWidget(path, filter, contextActions(true), ui->tabWidget);
    addLogTab(tab, title);
    return tab;
}

void MainWindow::applyFilter(const FilterPack &fp)
{
    LogWidget *current = currentLogWidget();
    if (!current)
        return;
    // A filtered tab takes the new filter in place, so filtering again never stacks tabs.
    if (current->isFiltered()) {
        current->setFilter(fp);
        return;
    }
    // For example, "MAIN LOG" becomes "MAIN LOG (filtered)" (both translated).
    const QString title = ui->tabWidget->tabText(ui->tabWidget->currentIndex()) + tr(" (filtered)");
    const auto *mainTab = qobject_cast<const MainLogWidget *>(current);
    // A null result, with no current tab, opens nothing.
    if (LogWidget *tab = createFilteredTab(title, fp, mainTab != nullptr)) {
        // A tab of a followed log follows it too (the new tab is the current one).
        if (mainTab && mainTab->isFollowing())
            startReading();
        else
            tab->refresh();
    }
}

bool MainWindow::selectTabByTitle(const QString &text)
{
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        // The first match wins.
        if (ui->tabWidget->tabText(i) == text) {
            ui->tabWidget->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QString MainWindow::selectedMessageId() const
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return QString();
    const std::vector<Event *> selected = tab->selectedEvents();
    // No selection or more than one selected event gives an empty ID, which callers take as
    // nothing to act on.
    return selected.size() == 1 ? selected.front()->messageId() : QString();
}

QString MainWindow::selectedEventName() const
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return QString();
    const std::vector<Event *> selected = tab->selectedEvents();
    if (selected.size() != 1)
        return QString();
    // The event name follows the interface language.
    return Language::isRussian() ? selected.front()->nameRu() : selected.front()->nameEn();
}

void MainWindow::closeTab(int index)
{
    // Index 0 (the main tab) and out-of-range indexes are ignored. The -1 that currentIndex()
    // gives when there are no tabs falls under the first test.
    if (index <= mainTabIndex || index >= ui->tabWidget->count())
        return;
    auto *tab = qobject_cast<LogWidget *>(ui->tabWidget->widget(index));
    // The tab leaves the bar at once, even while its deletion waits for a job.
    ui->tabWidget->removeTab(index);
    if (!tab)
        return;
    if (tab->isBusy()) {
        // jobDone comes from the job's thread; the deletion is queued to ours.
        connect(tab, &LogWidget::jobDone, tab, &QObject::deleteLater);
        // The job may have ended between the test and the connection.
        if (!tab->isBusy())
            tab->deleteLater();
        return;
    }
    // As in the destructor, the scan is told to stop so the deferred deletion need not wait for it
    // to finish.
    tab->stopParser();
    tab->deleteLater();
}

void MainWindow::closeCurrentTab()
{
    closeTab(ui->tabWidget->currentIndex());
}

void MainWindow::nextTab()
{
    // Wraps around: with 3 tabs, next from index 2 is (2+1)%3 = 0. A single tab does not move.
    if (const int count = ui->tabWidget->count(); count > 1)
        ui->tabWidget->setCurrentIndex((ui->tabWidget->currentIndex() + 1) % count);
}

void MainWindow::previousTab()
{
    // Adding count keeps the left side non-negative: from index 0 with 3 tabs, (0+3-1)%3 = 2.
    if (const int count = ui->tabWidget->count(); count > 1)
        ui->tabWidget->setCurrentIndex((ui->tabWidget->currentIndex() + count - 1) % count);
}

void MainWindow::on_tabWidget_currentChanged(int index)
{
    Q_UNUSED(index)
    LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    // The actions and status bar are shared by all tabs, so the new tab's own state is applied to
    // them here.
    m_columnsBox->applyTo(tab);
    tab->setBottomVisible(m_showDetails->isChecked());
    // Restoring is offered only for a table that was cleared.
    m_refreshLog->setEnabled(tab->isCleared());
    setFeedbackMessage();
    selectionChanged(!tab->selectedEvents().empty());
    auto *mainTab = qobject_cast<MainLogWidget *>(tab);
    // The follow actions stay disabled on tabs that are not MainLogWidgets.
    m_startReading->setEnabled(mainTab && !mainTab->isFollowing());
    m_stopReading->setEnabled(mainTab && mainTab->isFollowing());
}

// ---- status bar ---------------------------------------------------------------------

void MainWindow::setFeedbackMessage()
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    const qint64 unread = tab->unreadLines();
    // %n takes an int, so the count is clamped: 5000000000 unread lines show as 2147483647.
    m_unreadLinesLabel->setText(tr("%n lines could not be read as events", nullptr, int(qMin<qint64>(unread, std::numeric_limits<int>::max()))));
    m_unreadLinesLabel->setVisible(unread > 0);
    // While a tab reports progress, the bar replaces both any notice and the status text.
    if (tab->feedbackKind() == LogWidget::ProgressFeedback) {
        m_noticeTimer->stop();
        statusBar()->clearMessage();
        m_progressBar->show();
        m_progressBar->setValue(tab->feedbackPercent());
        return;
    }
    m_progressBar->hide();
    // A notice stays for its time even when the tab tells its count again meanwhile.
    if (!m_noticeTimer->isActive())
        statusBar()->showMessage(tab->feedbackMessage());
}

void MainWindow::showNotice(const QString &text)
{
    m_progressBar->hide();
    statusBar()->showMessage(text);
    // Restarting the timer gives a later notice its full 4000 ms.
    m_noticeTimer->start();
}

// ---- actions ------------------------------------------------------------------------

void MainWindow::openLogAction()
{
    // The dialog starts in the directory that holds SystemPaths::mainLog().
    const QString dir = QFileInfo(SystemPaths::mainLog()).path();
    openLogFile(QFileDialog::getOpenFileName(this, QString(), dir));
}

void MainWindow::exitClicked()
{
    // Queued: the action's own signal must have returned before the window goes.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::startReading()
{
    // Only a MainLogWidget can follow; on any other tab the action does nothing.
    auto *tab = qobject_cast<MainLogWidget *>(currentLogWidget());
    if (!tab)
        return;
    // The actions are flipped before the tab starts, since its startReading() also reads at once.
    m_startReading->setEnabled(false);
    m_stopReading->setEnabled(true);
    tab->startReading();
}

void MainWindow::stopReading()
{
    auto *tab = qobject_cast<MainLogWidget *>(currentLogWidget());
    if (!tab)
        return;
    m_stopReading->setEnabled(false);
    m_startReading->setEnabled(true);
    tab->stopReading();
}

void MainWindow::clearTable()
{
    LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    tab->clearTable();
    // A cleared table can be restored, so Refresh becomes available.
    m_refreshLog->setEnabled(true);
}

void MainWindow::refreshLog()
{
    // Disabled again until the next clearTable().
    m_refreshLog->setEnabled(false);
    if (LogWidget *tab = currentLogWidget())
        tab->restoreTable();
}

void MainWindow::reloadLog()
{
    if (LogWidget *tab = currentLogWidget())
        tab->refresh();
}

void MainWindow::showBottomChecked(bool checked)
{
    if (LogWidget *tab = currentLogWidget())
        tab->setBottomVisible(checked);
}

void MainWindow::showTimelineChecked(bool checked)
{
    // The setting is stored and applied to every tab, not only the current one; new tabs read
    // m_showTimeline in addLogTab.
    ConfigHandler::config().showTimeline = checked;
    for (LogWidget *tab : ui->tabWidget->findChildren<LogWidget *>())
        tab->setTimelineVisible(checked);
}

void MainWindow::filterBySelectedId()
{
    const QString id = selectedMessageId();
    // Nothing happens unless exactly one event with an ID is selected.
    if (!id.isEmpty())
        applyFilter(FilterPack::forMessageId(id));
}

void MainWindow::addToFavorites()
{
    // An event without a message ID has nothing to remember.
    const QString id = selectedMessageId();
    if (id.isEmpty())
        return;
    ConfigHandler::config().favorites.insert(id);
    updateFavoritesMenu();
}

void MainWindow::removeFromFavorites()
{
    const QString id = selectedMessageId();
    if (id.isEmpty())
        return;
    ConfigHandler::config().favorites.erase(id);
    updateFavoritesMenu();
}

void MainWindow::filterFromSummary(Event::Priority priority, const QString &source)
{
    // The summary is closed first, so the filtered tab is not behind a window-modal dialog.
    m_summaryDialog->close();
    // The counts are those of the main log: another log's tab (the history's too) is not
    // filtered by them.
    const LogWidget *current = currentLogWidget();
    // A history tab, or a tab of another file, gives way to tab 0. A filtered main tab stays
    // current, and applyFilter then refilters it in place.
    if (!qobject_cast<const MainLogWidget *>(current) || current->isHistory())
        ui->tabWidget->setCurrentIndex(mainTabIndex);
    applyFilter(FilterPack::forPrioritySource(priority, source));
}

void MainWindow::filterHistoryFromSummary(Event::Priority priority, const QString &source)
{
    m_historySummaryDialog->close();
    // The counts are those of the history: its own tab is filtered by them.
    const QString path = m_historySummaryDialog->logPath();
    // When no unfiltered tab of the history's path is open, the request does nothing.
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        const auto *tab = qobject_cast<const LogWidget *>(ui->tabWidget->widget(i));
        if (tab && !tab->isFiltered() && tab->path() == path) {
            ui->tabWidget->setCurrentIndex(i);
            applyFilter(FilterPack::forPrioritySource(priority, source));
            return;
        }
    }
}

void MainWindow::settingsChanged()
{
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        // Pages that are not LogWidgets are skipped.
        if (auto *tab = qobject_cast<LogWidget *>(ui->tabWidget->widget(i)))
            tab->refresh();
    }
}

void MainWindow::showedColumnsChanged()
{
    LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    m_columnsBox->applyTo(tab);
    // fitColumns() is called after the visibility change, so widths are fitted to the columns now
    // shown.
    tab->fitColumns();
}

void MainWindow::selectionChanged(bool selected)
{
    // Only the current tab's selection counts; another tab may change its own meanwhile.
    if (auto *tab = qobject_cast<LogWidget *>(sender()); tab && tab != currentLogWidget())
        return;
    m_eventDetails->setEnabled(selected);
    m_copy->setEnabled(selected);
}

void MainWindow::eventDetailsClicked()
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    const std::vector<Event *> selected = tab->selectedEvents();
    // Event numbers start at 1 and positions at 0: with the last selected event numbered 12, the
    // details open at position 11.
    if (!selected.empty())
        showEventDetails(tab->generator(), selected.back()->number() - 1);
}

void MainWindow::showEventDetails(const EventGenerator *generator, int pos)
{
    // A history's events each come from one of its files.
    DetailsWindow::FileOfPosition fileOf;
    for (LogWidget *tab : findChildren<LogWidget *>()) {
        if (tab->generator() == generator && tab->isHistory()) {
            // fileOf stays empty for a generator that is not a history's. The QPointer lets the
            // details window keep this function after the tab is gone; it then yields an empty
            // name.
            fileOf = [tab = QPointer<LogWidget>(tab)](int position) {
                return tab ? DetailsWindow::fileOfPosition(tab->fileCounts(), position) : QString();
            };
        }
    }
    m_detailsWindow->setEvent(generator, pos, fileOf);
    bringUp(m_detailsWindow);
}

void MainWindow::copyEvents()
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    const std::vector<Event *> selected = tab->selectedEvents();
    if (selected.empty())
        return;
    // Copying uses the columns checked in the column chooser, as printing does.
    const QString text = EventsDataCopier::instance().clipboardText(selected, m_columnsBox->checkedParameters(), m_columnsBox->checkedGroupTitles());
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void MainWindow::summaryClicked()
{
    // On the history's tab the summary counts the whole history.
    const LogWidget *current = currentLogWidget();
    if (current && current->isHistory()) {
        if (!m_historySummaryDialog) {
            // The history's path is fixed when this dialog is made.
            m_historySummaryDialog = new SummaryDialog(JournalHistory::pathFor(ConfigHandler::config().mainLogPath), this);
            m_historySummaryDialog->setWindowModality(Qt::WindowModal);
            connect(m_historySummaryDialog, &SummaryDialog::filterRequest, this, &MainWindow::filterHistoryFromSummary);
        }
        m_historySummaryDialog->requestCount();
        return;
    }
    m_summaryDialog->requestCount();
}

void MainWindow::showLogInfo()
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    const bool mainLog = qobject_cast<const MainLogWidget *>(tab) != nullptr;
    // The tab's file counts are passed along with its path and whether it is a main log tab.
    m_logInfoWindow->setLogInfo(LogInfo::gather(tab->path(), mainLog, tab->fileCounts()));
    bringUp(m_logInfoWindow);
}

void MainWindow::printClicked()
{
    m_output->offerPrint(currentLogWidget());
}

void MainWindow::exportClicked()
{
    m_output->offerExport(currentLogWidget());
}

void MainWindow::print(PrinterDialog::PrintFilter filter)
{
    // Printing takes the checked columns; exporting below passes none.
    m_output->print(currentLogWidget(), OutputController::scopeOf(filter), m_columnsBox->checkedParameters(), m_columnsBox->checkedGroupTitles());
}

void MainWindow::exportEvents(ExportDialog::ExportFilter filter)
{
    m_output->exportEvents(currentLogWidget(), OutputController::scopeOf(filter));
}

void MainWindow::filterClicked()
{
    // With no current tab, the filter window stays closed.
    if (currentLogWidget())
        bringUp(m_filterWindow);
}

void MainWindow::searchClicked()
{
    if (currentLogWidget())
        m_filterWindow->showSearch();
}

void MainWindow::applicationSettingsClicked()
{
    // Loading before showing makes the dialog show the stored settings each time it opens.
    m_settingsDialog->loadSettings();
    bringUp(m_settingsDialog);
}

void MainWindow::editFavoritesClicked()
{
    // As with the settings dialog, the list is reloaded on each opening.
    m_favoritesEditor->loadFavorites();
    bringUp(m_favoritesEditor);
}

void MainWindow::notificationActionTriggered()
{
    // When called directly, sender() is null and nothing runs.
    const auto *action = qobject_cast<const QAction *>(sender());
    if (!action)
        return;
    // The action's data holds the command, one of the NotificationConfig names registered in the
    // constructor.
    const QString command = action->data().toString();
    // Without exactly one selected event the empty ID would name a file nobody chose.
    const LogWidget *tab = currentLogWidget();
    if (command == QLatin1String(NotificationConfig::disableNotifications) && (!tab || tab->selectedEvents().size() != 1))
        return;
    m_notificationCommands->run(command, selectedMessageId(), selectedEventName());
}

// ---- menus --------------------------------------------------------------------------

void MainWindow::updateRecentFilesMenu()
{
    // clear() deletes the entries the menu created, together with their connections.
    m_recentMenu->clear();
    for (const QString &path : std::as_const(ConfigHandler::config().recentFiles)) {
        QAction *entry = m_recentMenu->addAction(path);
        // The path is captured by value, so each entry keeps the file it was built for.
        connect(entry, &QAction::triggered, this, [this, path] {
            openRecentFile(path);
        });
    }
    // An empty list leaves the menu disabled.
    m_recentMenu->setEnabled(!m_recentMenu->isEmpty());
}

void MainWindow::updateSavedFiltersMenu()
{
    m_savedFiltersMenu->clear();
    for (const FilterPack &filter : std::as_const(ConfigHandler::config().filters)) {
        QAction *entry = m_savedFiltersMenu->addAction(filter.name);
        // A copy: the saved list may change before the entry is triggered.
        connect(entry, &QAction::triggered, this, [this, filter] {
            applyFilter(filter);
        });
    }
    m_savedFiltersMenu->setEnabled(!m_savedFiltersMenu->isEmpty());
}

void MainWindow::updateFavoritesMenu()
{
    // clear() deletes only actions the menu owns, so m_editFavorites survives it and is added back
    // at the end.
    m_favoritesMenu->clear();
    for (const QString &id : ConfigHandler::config().favorites) {
        QAction *entry = m_favoritesMenu->addAction(id);
        connect(entry, &QAction::triggered, this, [this, id] {
            applyFilter(FilterPack::forMessageId(id));
        });
    }
    // "Edit list" is the only way to the editor, so the menu always offers it.
    if (!m_favoritesMenu->isEmpty())
        m_favoritesMenu->addSeparator();
    m_favoritesMenu->addAction(m_editFavorites);
}

// ---- window state -------------------------------------------------------------------

void MainWindow::restoreWindowSettings()
{
    const ConfigHandler::Config &config = ConfigHandler::config();
    // The stored position and, when valid, the stored size are applied after the geometry; a size
    // that was never saved leaves the restored one.
    restoreGeometry(config.geometry);
    restoreState(config.state);
    move(config.pos);
    if (config.size.isValid())
        resize(config.size);
    // The columns are restored, then applied to the current tab, which on_tabWidget_currentChanged
    // would otherwise do only on a tab switch.
    m_columnsBox->restore(config.visibleParameters, config.visibleGroups);
    if (LogWidget *tab = currentLogWidget())
        m_columnsBox->applyTo(tab);
}

void MainWindow::saveWindowSettings()
{
    ConfigHandler::Config &config = ConfigHandler::config();
    config.geometry = saveGeometry();
    config.state = saveState();
    config.maximized = isMaximized();
    config.pos = pos();
    config.size = size();
    // The columns are stored only while the main tab exists.
    if (ui->tabWidget->widget(mainTabIndex)) {
        config.visibleParameters = m_columnsBox->checkedParameters();
        config.visibleGroups = m_columnsBox->checkedGroups();
    }
}
