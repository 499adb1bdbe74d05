#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "AuxParRegistry.h"
#include "ComboBoxScrollEater.h"
#include "ConfigHandler.h"
#include "DetailsWindow.h"
#include "EventsDataCopier.h"
#include "EventsPrinter.h"
#include "FavoriteIdsEditor.h"
#include "FilterWindow.h"
#include "JournalSettings.h"
#include "Language.h"
#include "LogInfoWindow.h"
#include "LogWidget.h"
#include "MainLogWidget.h"
#include "NotificationCommands.h"
#include "NotificationConfig.h"
#include "OutputJobs.h"
#include "SummaryDialog.h"
#include "SystemPaths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPrintDialog>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>

#include <kelvintegration.h>

namespace
{
// The window's actions. Texts are translated when the action is made.
struct ActionSpec {
    const char *objectName;
    const char *text;
    const char *toolTip; // null: none
    const char *icon;
    QKeySequence shortcut;
    bool enabled;
    bool checkable;
    const char *data; // context actions are told apart by this string; null: none
};

const ActionSpec actionSpecs[] = {
    // clang-format off
    {"actionOpenLog", QT_TRANSLATE_NOOP("MainWindow", "Open log"), QT_TRANSLATE_NOOP("MainWindow", "Open log"), "document-open", QKeySequence(Qt::CTRL | Qt::Key_O), true, false, nullptr},
    {"actionCopy", QT_TRANSLATE_NOOP("MainWindow", "Copy"), QT_TRANSLATE_NOOP("MainWindow", "Copy"), "edit-copy", QKeySequence(Qt::CTRL | Qt::Key_C), false, false, nullptr},
    {"actionEventDetails", "", QT_TRANSLATE_NOOP("MainWindow", "Event details"), "view-calendar-agenda", {}, false, false, nullptr},
    {"actionPrint", QT_TRANSLATE_NOOP("MainWindow", "Print"), QT_TRANSLATE_NOOP("MainWindow", "Print"), "document-print", QKeySequence(Qt::CTRL | Qt::Key_P), true, false, nullptr},
    {"actionExport", QT_TRANSLATE_NOOP("MainWindow", "Export"), QT_TRANSLATE_NOOP("MainWindow", "Log export"), "document-export", QKeySequence(Qt::CTRL | Qt::Key_E), true, false, nullptr},
    {"actionExit", QT_TRANSLATE_NOOP("MainWindow", "Exit"), nullptr, "application-exit", QKeySequence(Qt::CTRL | Qt::Key_Q), true, false, nullptr},
    {"actionStartReading", QT_TRANSLATE_NOOP("MainWindow", "Start reading"), QT_TRANSLATE_NOOP("MainWindow", "Start reading"), "media-playback-start", {}, true, false, nullptr},
    {"actionStopReading", QT_TRANSLATE_NOOP("MainWindow", "Stop reading"), QT_TRANSLATE_NOOP("MainWindow", "Stop reading"), "media-playback-stop", {}, true, false, nullptr},
    {"actionClearTable", QT_TRANSLATE_NOOP("MainWindow", "Clear table"), QT_TRANSLATE_NOOP("MainWindow", "Clear table"), "edit-clear", {}, true, false, nullptr},
    {"actionRefreshLog", QT_TRANSLATE_NOOP("MainWindow", "Refresh log"), QT_TRANSLATE_NOOP("MainWindow", "Refresh log"), "task-recurring", {}, false, false, nullptr},
    {"actionFilter", QT_TRANSLATE_NOOP("MainWindow", "Filter"), QT_TRANSLATE_NOOP("MainWindow", "Message filter"), "view-filter", {}, true, false, nullptr},
    {"actionSummary", QT_TRANSLATE_NOOP("MainWindow", "Summary of events"), QT_TRANSLATE_NOOP("MainWindow", "Summary of events"), "view-list-text", {}, true, false, nullptr},
    {"actionShowLogInfo", QT_TRANSLATE_NOOP("MainWindow", "Show log info"), QT_TRANSLATE_NOOP("MainWindow", "Show log info"), "help-about", {}, true, false, nullptr},
    {"actionApplicationSettings", QT_TRANSLATE_NOOP("MainWindow", "Application settings"), QT_TRANSLATE_NOOP("MainWindow", "Application settings"), "gear", {}, true, false, nullptr},
    {"actionShowDetails", QT_TRANSLATE_NOOP("MainWindow", "Show details"), QT_TRANSLATE_NOOP("MainWindow", "Show details"), "view-split-top-bottom", {}, true, true, nullptr},
    {"actionFilterById", QT_TRANSLATE_NOOP("MainWindow", "Filter by message ID"), nullptr, "view-filter", {}, true, false, "filterById"},
    {"actionNotifyById", QT_TRANSLATE_NOOP("MainWindow", "Notification settings"), nullptr, "dialog-warning", {}, true, false, "notifyById"},
    {"actionDisableNotifications", QT_TRANSLATE_NOOP("MainWindow", "Disable notifications sending"), nullptr, "dialog-cancel", {}, true, false, "disableNotifications"},
    {"actionEnableNotifications", QT_TRANSLATE_NOOP("MainWindow", "Enable notifications sending"), nullptr, "legalmoves", {}, true, false, "enableNotifications"},
    {"actionAddToFavorites", QT_TRANSLATE_NOOP("MainWindow", "Add to favorites"), nullptr, "list-add", {}, true, false, "addToFavs"},
    {"actionRemoveFromFavorites", QT_TRANSLATE_NOOP("MainWindow", "Remove from favorites"), nullptr, "list-remove", {}, true, false, "removeFromFavs"},
    {"actionEditFavorites", QT_TRANSLATE_NOOP("MainWindow", "Edit list"), nullptr, "pencil", {}, true, false, nullptr},
    // clang-format on
};

// Brings a window the main window keeps to the front, hidden or behind.
void bringUp(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// Opens the print or export scope dialog on the selected events when there are any, else
// on the current page.
template<typename ScopeDialog>
void offerScope(ScopeDialog *dialog, bool anySelected, int selectedScope, int pageScope)
{
    if (anySelected) {
        dialog->enableSelected();
        dialog->setFilter(selectedScope);
    } else {
        dialog->disableSelected();
        dialog->setFilter(pageScope);
    }
    bringUp(dialog);
}

}

AuxParItem::AuxParItem(int id)
    : m_id(id)
{
    const AuxPar *prototype = AuxParRegistry::instance().prototype(id);
    setText(prototype ? prototype->title() : QString::number(id));
    setCheckable(true);
    setCheckState(Qt::Unchecked);
    setEditable(false);
}

AuxParItemCustom::AuxParItemCustom(const ParameterGroup *group)
    : m_group(group)
{
    setText(group ? group->title : QString());
    setCheckable(true);
    setCheckState(Qt::Unchecked);
    setEditable(false);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    setWindowTitle(tr("System events journal"));
    setContextMenuPolicy(Qt::NoContextMenu);

    m_configHandler = new ConfigHandler(this);
    ConfigHandler::readConfig();

    createProgressBar();
    m_detailsWindow = new DetailsWindow(this);
    m_summaryDialog = new SummaryDialog(ConfigHandler::config().mainLogPath, this);
    m_summaryDialog->setWindowModality(Qt::WindowModal);
    connect(m_summaryDialog, &SummaryDialog::filterRequest, this, &MainWindow::filterFromSummary);
    m_logInfoWindow = new LogInfoWindow(this);
    m_eventsPrinter = new EventsPrinter(this);
    m_outputJobs = new OutputJobs(m_eventsPrinter, this);
    connect(m_outputJobs, &OutputJobs::exportFinished, this, &MainWindow::exportFinished);
    m_printerDialog = new PrinterDialog(this);
    m_printerDialog->setWindowTitle(tr("Print events"));
    connect(m_printerDialog, &PrinterDialog::printEvents, this, &MainWindow::print);
    m_exportDialog = new ExportDialog(this);
    m_exportDialog->setWindowTitle(tr("Export events"));
    connect(m_exportDialog, &ExportDialog::exportEvents, this, &MainWindow::exportEvents);
    m_favoritesEditor = new FavoriteIdsEditor(this);
    connect(m_favoritesEditor, &QDialog::accepted, this, &MainWindow::updateFavoritesMenu);
    m_settingsDialog = new JournalSettings(this);
    connect(m_settingsDialog, &JournalSettings::settingsChanged, this, &MainWindow::settingsChanged);
    m_filterWindow = new FilterWindow(this);
    connect(m_filterWindow, &FilterWindow::applyFilters, this, &MainWindow::applyFilter);
    connect(m_filterWindow, &FilterWindow::saveConfig, m_configHandler, &ConfigHandler::writeConfig);
    connect(m_configHandler, &ConfigHandler::configWritten, m_filterWindow, &FilterWindow::reloadSavedFilters);
    createActions();
    createMenus();
    createToolBar();
    connect(m_configHandler, &ConfigHandler::configWritten, this, &MainWindow::updateSavedFiltersMenu);

    // The notification part: its context menu rules and the set of IDs with notifications.
    m_notificationCommands = new NotificationCommands(this);
    for (const char *data : {NotificationConfig::notifyById, NotificationConfig::enableNotifications, NotificationConfig::disableNotifications})
        LogWidget::setContextActionRule(QString::fromLatin1(data), &NotificationConfig::applyAvailability);
    NotificationConfig::refresh();

    openLog(ConfigHandler::config().mainLogPath, true);
    QTabBar *tabBar = ui->tabWidget->tabBar();
    tabBar->setTabButton(mainTabIndex, QTabBar::RightSide, nullptr);
    tabBar->setTabButton(mainTabIndex, QTabBar::LeftSide, nullptr);
    connect(ui->tabWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::closeTab);
    restoreWindowSettings();
    startReading();
}

MainWindow::~MainWindow()
{
    // Jobs read through the tabs' loaders: they end before any tab goes.
    m_outputJobs->stopAll();
    // Scans of closing tabs end early, so the tabs' threads can be joined quickly.
    for (LogWidget *tab : findChildren<LogWidget *>())
        tab->stopParser();
    saveWindowSettings();
    m_configHandler->writeConfig();
}

// ---- construction -----------------------------------------------------------------

void MainWindow::createProgressBar()
{
    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 100);
    m_progressBar->setMaximumWidth(300);
    statusBar()->addWidget(m_progressBar);
    m_progressBar->hide();
}

void MainWindow::createActions()
{
    for (const ActionSpec &spec : actionSpecs) {
        auto *action = new QAction(QIcon::fromTheme(QString::fromLatin1(spec.icon)), spec.text[0] ? tr(spec.text) : QString(), this);
        action->setObjectName(QString::fromLatin1(spec.objectName));
        if (spec.toolTip)
            action->setToolTip(tr(spec.toolTip));
        if (!spec.shortcut.isEmpty())
            action->setShortcut(spec.shortcut);
        action->setEnabled(spec.enabled);
        action->setCheckable(spec.checkable);
        if (spec.data)
            action->setData(QString::fromLatin1(spec.data));
    }
    m_openLog = action(QStringLiteral("actionOpenLog"));
    m_exit = action(QStringLiteral("actionExit"));
    m_startReading = action(QStringLiteral("actionStartReading"));
    m_stopReading = action(QStringLiteral("actionStopReading"));
    m_clearTable = action(QStringLiteral("actionClearTable"));
    m_refreshLog = action(QStringLiteral("actionRefreshLog"));
    m_showDetails = action(QStringLiteral("actionShowDetails"));
    m_filterById = action(QStringLiteral("actionFilterById"));
    m_addToFavorites = action(QStringLiteral("actionAddToFavorites"));
    m_removeFromFavorites = action(QStringLiteral("actionRemoveFromFavorites"));
    m_copy = action(QStringLiteral("actionCopy"));
    m_eventDetails = action(QStringLiteral("actionEventDetails"));
    m_print = action(QStringLiteral("actionPrint"));
    m_export = action(QStringLiteral("actionExport"));
    m_filter = action(QStringLiteral("actionFilter"));
    m_summary = action(QStringLiteral("actionSummary"));
    m_showLogInfo = action(QStringLiteral("actionShowLogInfo"));
    m_applicationSettings = action(QStringLiteral("actionApplicationSettings"));
    m_notifyById = action(QStringLiteral("actionNotifyById"));
    m_disableNotifications = action(QStringLiteral("actionDisableNotifications"));
    m_enableNotifications = action(QStringLiteral("actionEnableNotifications"));
    m_editFavorites = action(QStringLiteral("actionEditFavorites"));
    m_showDetails->setChecked(true);

    connect(m_openLog, &QAction::triggered, this, &MainWindow::openLogAction);
    connect(m_exit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(m_startReading, &QAction::triggered, this, &MainWindow::startReading);
    connect(m_stopReading, &QAction::triggered, this, &MainWindow::stopReading);
    connect(m_clearTable, &QAction::triggered, this, &MainWindow::clearTable);
    connect(m_refreshLog, &QAction::triggered, this, &MainWindow::refreshLog);
    connect(m_showDetails, &QAction::toggled, this, &MainWindow::showBottomChecked);
    connect(m_filterById, &QAction::triggered, this, &MainWindow::filterBySelectedId);
    connect(m_addToFavorites, &QAction::triggered, this, &MainWindow::addToFavorites);
    connect(m_removeFromFavorites, &QAction::triggered, this, &MainWindow::removeFromFavorites);
    connect(m_copy, &QAction::triggered, this, &MainWindow::copyEvents);
    connect(m_eventDetails, &QAction::triggered, this, &MainWindow::eventDetailsClicked);
    connect(m_print, &QAction::triggered, this, &MainWindow::printClicked);
    connect(m_export, &QAction::triggered, this, &MainWindow::exportClicked);
    connect(m_filter, &QAction::triggered, this, &MainWindow::filterClicked);
    connect(m_summary, &QAction::triggered, this, &MainWindow::summaryClicked);
    connect(m_showLogInfo, &QAction::triggered, this, &MainWindow::showLogInfo);
    connect(m_applicationSettings, &QAction::triggered, this, &MainWindow::applicationSettingsClicked);
    connect(m_editFavorites, &QAction::triggered, this, &MainWindow::editFavoritesClicked);
    for (QAction *notification : {m_notifyById, m_disableNotifications, m_enableNotifications})
        connect(notification, &QAction::triggered, this, &MainWindow::notificationActionTriggered);
}

QAction *MainWindow::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName, Qt::FindDirectChildrenOnly);
}

void MainWindow::createMenus()
{
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("menuFile"));
    file->addAction(m_openLog);
    file->addAction(m_copy);
    m_recentMenu = file->addMenu(tr("Recently opened files"));
    m_recentMenu->setObjectName(QStringLiteral("recentMenu"));
    file->addSeparator();
    file->addAction(m_print);
    file->addAction(m_export);
    file->addSeparator();
    file->addAction(m_exit);

    QMenu *log = bar->addMenu(tr("&Log"));
    log->setObjectName(QStringLiteral("menuLog"));
    log->addAction(m_startReading);
    log->addAction(m_stopReading);
    log->addSeparator();
    log->addAction(m_clearTable);
    log->addAction(m_refreshLog);
    log->addAction(m_filter);
    m_savedFiltersMenu = log->addMenu(tr("Saved filters"));
    m_savedFiltersMenu->setObjectName(QStringLiteral("savedFiltersMenu"));
    log->addAction(m_summary);
    log->addAction(m_showLogInfo);

    // The favourites are reached from the menu bar, right after the log menu.
    m_favoritesMenu = bar->addMenu(tr("Favorite events"));
    m_favoritesMenu->setObjectName(QStringLiteral("favoritesMenu"));

    QMenu *settings = bar->addMenu(tr("&Settings"));
    settings->setObjectName(QStringLiteral("menuSettings"));
    settings->addAction(m_applicationSettings);
    settings->addAction(m_showDetails);

    bar->addMenu(new KelvHelpMenu(this));

    updateRecentFilesMenu();
    updateSavedFiltersMenu();
    updateFavoritesMenu();
}

void MainWindow::createToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea);
    m_toolBar->setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_toolBar->addAction(m_openLog);
    m_toolBar->addAction(m_copy);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_eventDetails);
    m_toolBar->addAction(m_print);
    m_toolBar->addAction(m_export);
    m_toolBar->addAction(m_summary);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_startReading);
    m_toolBar->addAction(m_stopReading);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_clearTable);
    m_toolBar->addAction(m_refreshLog);
    m_toolBar->addAction(m_filter);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_showLogInfo);
    m_toolBar->addSeparator();
    createColumnsBox();
    m_toolBar->addWidget(m_columnsBox);
}

void MainWindow::createColumnsBox()
{
    m_columnsModel = new QStandardItemModel(this);
    const AuxParRegistry &registry = AuxParRegistry::instance();
    QList<QStandardItem *> items;
    for (int id : registry.ids()) {
        // The event type has a fixed column of its own.
        if (id == AuxParId::TypeEn || id == AuxParId::TypeRu)
            continue;
        items.append(new AuxParItem(id));
    }
    for (const ParameterGroup *group : registry.groups())
        items.append(new AuxParItemCustom(group));
    std::sort(items.begin(), items.end(), [](const QStandardItem *a, const QStandardItem *b) {
        return a->text() < b->text();
    });

    auto *header = new QStandardItem(tr("Show columns"));
    header->setEditable(false);
    header->setSelectable(false);
    m_columnsModel->appendRow(header);
    for (QStandardItem *item : std::as_const(items))
        m_columnsModel->appendRow(item);

    m_columnsBox = new QComboBox(this);
    m_columnsBox->setObjectName(QStringLiteral("columnsBox"));
    m_columnsBox->setMinimumWidth(350);
    m_columnsBox->setModel(m_columnsModel);
    m_columnsBox->setCurrentIndex(0);
    m_scrollEater = new ComboBoxScrollEater(this);
    m_columnsBox->installEventFilter(m_scrollEater);
    m_columnsViewport = m_columnsBox->view()->viewport();
    m_columnsViewport->installEventFilter(this);
    m_columnsBox->installEventFilter(this);
    // Mouse clicks are handled in eventFilter; this is Enter on an entry of the open list.
    connect(m_columnsBox, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        if (row > 0) {
            QStandardItem *item = m_columnsModel->item(row);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        m_columnsBox->setCurrentIndex(0);
    });
    connect(m_columnsModel, &QStandardItemModel::dataChanged, this, &MainWindow::showedColumnsChanged);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A click on an entry of the open "Show columns" list toggles it and leaves the list
    // open; the box itself keeps showing its title row.
    // The viewport is compared by a stored pointer: asking the box for its view here would
    // create the view from inside its own construction events.
    if (event->type() == QEvent::MouseButtonRelease && watched && watched == m_columnsViewport) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_columnsBox->view()->indexAt(mouse->pos());
        if (index.isValid() && index.row() > 0) {
            QStandardItem *item = m_columnsModel->itemFromIndex(index);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        return true;
    }
    // The closed box would step through its entries with the arrow keys; it is a list of
    // check boxes under a fixed title, so those keys do nothing there.
    if (watched == m_columnsBox && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QList<QAction *> MainWindow::contextActions(bool filtered) const
{
    QList<QAction *> actions{m_print, m_copy, m_filterById, m_notifyById, m_enableNotifications, m_disableNotifications};
    if (filtered)
        actions << m_addToFavorites << m_removeFromFavorites;
    return actions;
}

// ---- tabs ---------------------------------------------------------------------------

LogWidget *MainWindow::currentLogWidget() const
{
    return qobject_cast<LogWidget *>(ui->tabWidget->currentWidget());
}

LogWidget *MainWindow::openLog(const QString &path, bool isMain)
{
    LogWidget *tab = isMain ? new MainLogWidget(path, contextActions(false), ui->tabWidget) : new LogWidget(path, contextActions(false), ui->tabWidget);
    addLogTab(tab, isMain ? tr("MAIN LOG") : path);
    return tab;
}

void MainWindow::addLogTab(LogWidget *widget, const QString &title)
{
    connect(widget, &LogWidget::feedbackRequest, this, &MainWindow::setFeedbackMessage);
    connect(widget, &LogWidget::selectionChanged, this, &MainWindow::selectionChanged);
    connect(widget, &LogWidget::showDetails, this, &MainWindow::showEventDetails);
    // The details window must not step through the generator of a tab that is gone.
    connect(widget, &QObject::destroyed, m_detailsWindow, [details = m_detailsWindow, generator = widget->generator()] {
        details->forgetGenerator(generator);
    });
    const int index = ui->tabWidget->addTab(widget, title);
    ui->tabWidget->setCurrentIndex(index);
    ui->tabWidget->repaint();
}

void MainWindow::openLogFile(const QString &path)
{
    if (path.isEmpty())
        return;
    ConfigHandler::addRecentFile(path);
    if (selectTabByTitle(path))
        return;
    updateRecentFilesMenu();
    openLog(path, false)->refresh();
}

void MainWindow::openLogAction()
{
    const QString dir = QFileInfo(SystemPaths::mainLog()).path();
    openLogFile(QFileDialog::getOpenFileName(this, QString(), dir));
}

void MainWindow::openRecentFile(const QString &path)
{
    if (selectTabByTitle(path))
        return;
    openLog(path, false)->refresh();
}

LogWidget *MainWindow::createFilteredTab(const QString &title, const FilterPack &filter, bool isMain)
{
    LogWidget *current = currentLogWidget();
    if (!current)
        return nullptr;
    // The filtered tab reads the log the current tab was opened with; for a compressed log
    // it makes its own copy, so closing the original tab cannot pull the file from under it.
    const QString path = current->sourcePath();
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
    if (current->isFiltered()) {
        current->setFilter(fp);
        return;
    }
    const QString title = ui->tabWidget->tabText(ui->tabWidget->currentIndex()) + tr(" (filtered)");
    const bool isMain = qobject_cast<MainLogWidget *>(current) != nullptr;
    if (LogWidget *tab = createFilteredTab(title, fp, isMain))
        tab->refresh();
}

bool MainWindow::selectTabByTitle(const QString &text)
{
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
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
    return Language::isRussian() ? selected.front()->nameRu() : selected.front()->nameEn();
}

void MainWindow::closeTab(int index)
{
    if (index <= mainTabIndex || index >= ui->tabWidget->count())
        return;
    auto *tab = qobject_cast<LogWidget *>(ui->tabWidget->widget(index));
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
    tab->stopParser();
    tab->deleteLater();
}

void MainWindow::on_tabWidget_currentChanged(int index)
{
    Q_UNUSED(index)
    LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    applyColumns(tab);
    tab->setBottomVisible(m_showDetails->isChecked());
    m_refreshLog->setEnabled(tab->isCleared());
    setFeedbackMessage();
    selectionChanged(!tab->selectedEvents().empty());
    if (auto *mainTab = qobject_cast<MainLogWidget *>(tab)) {
        m_startReading->setEnabled(!mainTab->isFollowing());
        m_stopReading->setEnabled(mainTab->isFollowing());
    } else {
        m_startReading->setEnabled(false);
        m_stopReading->setEnabled(false);
    }
}

// ---- actions ------------------------------------------------------------------------

void MainWindow::startReading()
{
    auto *tab = qobject_cast<MainLogWidget *>(currentLogWidget());
    if (!tab)
        return;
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
    m_refreshLog->setEnabled(true);
}

void MainWindow::refreshLog()
{
    m_refreshLog->setEnabled(false);
    if (LogWidget *tab = currentLogWidget())
        tab->restoreTable();
}

void MainWindow::showBottomChecked(bool checked)
{
    if (LogWidget *tab = currentLogWidget())
        tab->setBottomVisible(checked);
}

void MainWindow::filterBySelectedId()
{
    const QString id = selectedMessageId();
    if (!id.isEmpty())
        applyFilter(messageIdFilter(id));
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
    m_summaryDialog->close();
    // The counts are those of the main log: another log's tab is not filtered by them.
    if (!qobject_cast<MainLogWidget *>(currentLogWidget()))
        ui->tabWidget->setCurrentIndex(mainTabIndex);
    applyFilter(prioritySourceFilter(priority, source));
}

FilterPack MainWindow::messageIdFilter(const QString &id)
{
    FilterPack pack;
    pack.checkId = true;
    pack.id = id;
    return pack;
}

FilterPack MainWindow::prioritySourceFilter(Event::Priority priority, const QString &source)
{
    FilterPack pack;
    pack.checkPriorities = true;
    pack.priorities = {qint32(priority)};
    // Without a source the filter is by priority alone.
    if (!source.isEmpty())
        pack.parameterValues.insert(AuxParId::Source, source);
    return pack;
}

void MainWindow::settingsChanged()
{
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        if (auto *tab = qobject_cast<LogWidget *>(ui->tabWidget->widget(i)))
            tab->refresh();
    }
}

void MainWindow::setFeedbackMessage()
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    if (tab->feedbackKind() == LogWidget::ProgressFeedback) {
        statusBar()->clearMessage();
        m_progressBar->show();
        m_progressBar->setValue(tab->feedbackPercent());
    } else {
        m_progressBar->hide();
        statusBar()->showMessage(tab->feedbackMessage());
    }
}

// ---- columns ------------------------------------------------------------------------

QList<int> MainWindow::checkedParameters() const
{
    QList<int> ids;
    for (int row = 1; row < m_columnsModel->rowCount(); ++row) {
        QStandardItem *item = m_columnsModel->item(row);
        if (item->type() == QStandardItem::UserType + 1 && item->checkState() == Qt::Checked)
            ids.append(static_cast<AuxParItem *>(item)->parameterId());
    }
    return ids;
}

QList<const ParameterGroup *> MainWindow::checkedGroups() const
{
    QList<const ParameterGroup *> groups;
    for (int row = 1; row < m_columnsModel->rowCount(); ++row) {
        QStandardItem *item = m_columnsModel->item(row);
        if (item->type() == QStandardItem::UserType + 2 && item->checkState() == Qt::Checked)
            groups.append(static_cast<AuxParItemCustom *>(item)->group());
    }
    return groups;
}

void MainWindow::applyColumns(LogWidget *tab)
{
    tab->hideAllParameterColumns();
    tab->hideAllGroupColumns();
    for (int id : checkedParameters())
        tab->setParameterColumnHidden(id, false);
    for (const ParameterGroup *group : checkedGroups())
        tab->setGroupColumnHidden(group, false);
}

void MainWindow::showedColumnsChanged()
{
    if (m_restoringColumns)
        return;
    LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    applyColumns(tab);
    tab->fitColumns();
}

// ---- menus --------------------------------------------------------------------------

void MainWindow::updateRecentFilesMenu()
{
    m_recentMenu->clear();
    for (const QString &path : std::as_const(ConfigHandler::config().recentFiles)) {
        QAction *entry = m_recentMenu->addAction(path);
        connect(entry, &QAction::triggered, this, [this, path] {
            openRecentFile(path);
        });
    }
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
    m_favoritesMenu->clear();
    for (const QString &id : ConfigHandler::config().favorites) {
        QAction *entry = m_favoritesMenu->addAction(id);
        connect(entry, &QAction::triggered, this, [this, id] {
            applyFilter(messageIdFilter(id));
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
    restoreGeometry(config.geometry);
    restoreState(config.state);
    move(config.pos);
    if (config.size.isValid())
        resize(config.size);

    m_restoringColumns = true;
    for (int row = 1; row < m_columnsModel->rowCount(); ++row) {
        QStandardItem *item = m_columnsModel->item(row);
        bool visible = false;
        if (item->type() == QStandardItem::UserType + 1) {
            visible = config.visibleParameters.contains(static_cast<AuxParItem *>(item)->parameterId());
        } else if (item->type() == QStandardItem::UserType + 2) {
            const ParameterGroup *group = static_cast<AuxParItemCustom *>(item)->group();
            visible = std::any_of(config.visibleGroups.cbegin(), config.visibleGroups.cend(), [group](const ParameterGroup *g) {
                return g && group && g->title == group->title;
            });
        }
        item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    }
    m_restoringColumns = false;
    if (LogWidget *tab = currentLogWidget())
        applyColumns(tab);
}

void MainWindow::saveWindowSettings()
{
    ConfigHandler::Config &config = ConfigHandler::config();
    config.geometry = saveGeometry();
    config.state = saveState();
    config.maximized = isMaximized();
    config.pos = pos();
    config.size = size();
    if (ui->tabWidget->widget(mainTabIndex)) {
        config.visibleParameters = checkedParameters();
        config.visibleGroups = checkedGroups();
    }
}

// ---- side windows and jobs ----------------------------------------------------------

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
    if (!selected.empty())
        showEventDetails(tab->generator(), selected.back()->number() - 1);
}

void MainWindow::showEventDetails(const EventGenerator *generator, int pos)
{
    m_detailsWindow->setEvent(generator, pos);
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
    QStringList groupTitles;
    for (const ParameterGroup *group : checkedGroups()) {
        if (group)
            groupTitles.append(group->title);
    }
    const QString text = EventsDataCopier::instance().clipboardText(selected, checkedParameters(), groupTitles);
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void MainWindow::summaryClicked()
{
    m_summaryDialog->requestCount();
}

void MainWindow::showLogInfo()
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    const bool mainLog = qobject_cast<const MainLogWidget *>(tab) != nullptr;
    m_logInfoWindow->setLogInfo(LogInfo::gather(tab->path(), mainLog));
    bringUp(m_logInfoWindow);
}

void MainWindow::printClicked()
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    offerScope(m_printerDialog, !tab->selectedEvents().empty(), PrinterDialog::PrintSelected, PrinterDialog::PrintCurrentPage);
}

void MainWindow::exportClicked()
{
    const LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    offerScope(m_exportDialog, !tab->selectedEvents().empty(), ExportDialog::ExportSelected, ExportDialog::ExportCurrentPage);
}

namespace
{
// What a job of tab works on, for scope 0 (the whole log), 2 (the selection) or any
// other (the current page); taken on the GUI thread as the job starts. The job ends by
// giving the tab back; after a whole-log job, whose progress took over the tab's status,
// the tab counts again and so shows its event count.
OutputJobs::JobTarget jobTarget(LogWidget *tab, int scope)
{
    OutputJobs::JobTarget target;
    target.generator = tab->generator();
    target.wholeLog = scope == 0;
    target.batchSize = LogWidget::pageSize();
    if (scope == 2)
        target.events = tab->selectedEvents();
    else if (scope != 0)
        target.events = tab->pageEvents();
    const bool wholeLog = target.wholeLog;
    target.release = [tab, wholeLog] {
        // Posted while the tab is surely alive: a closed busy tab goes only on jobDone.
        if (wholeLog)
            QMetaObject::invokeMethod(tab, &LogWidget::refresh, Qt::QueuedConnection);
        tab->setBusy(false);
    };
    if (target.wholeLog) {
        target.progress = [tab](int percent) {
            QMetaObject::invokeMethod(tab, [tab, percent] { tab->setPercentRead(percent); }, Qt::QueuedConnection);
        };
    }
    return target;
}
}

bool MainWindow::takeForJob(LogWidget *tab)
{
    if (tab->isBusy()) {
        QMessageBox::information(this, windowTitle(), tr("An export or print of this log is still running."));
        return false;
    }
    tab->setBusy(true);
    return true;
}

void MainWindow::print(PrinterDialog::PrintFilter filter)
{
    LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    if (m_outputJobs->isPrinting()) {
        QMessageBox::information(this, tr("Print events"), tr("A print job is still running."));
        return;
    }
    QPrintDialog dialog(m_eventsPrinter->printer(), this);
    if (dialog.exec() != QDialog::Accepted || !takeForJob(tab))
        return;
    QStringList groupTitles;
    for (const ParameterGroup *group : checkedGroups())
        groupTitles << group->title;
    m_outputJobs->startPrint(jobTarget(tab, filter), checkedParameters(), groupTitles);
}

void MainWindow::exportEvents(ExportDialog::ExportFilter filter)
{
    LogWidget *tab = currentLogWidget();
    if (!tab)
        return;
    const QString fileName = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("*.json;; *.csv;; *.log"));
    if (fileName.isEmpty())
        return;
    if (EventWriters::formatOf(fileName) == ExportFormat::Unknown) {
        QMessageBox::warning(this, tr("Export events"),
                             tr("The file name %1 ends with none of %2. Nothing was written.")
                                 .arg(fileName, EventWriters::endings().join(QStringLiteral(", "))));
        return;
    }
    if (!takeForJob(tab))
        return;
    m_outputJobs->startExport(fileName, jobTarget(tab, filter));
}

void MainWindow::exportFinished(const QString &fileName, const ExportResult &result)
{
    if (result.ok)
        return;
    QMessageBox::warning(this, tr("Export events"),
                         tr("The events could not be exported to %1.\n%2").arg(fileName, result.error));
}

void MainWindow::filterClicked()
{
    if (!currentLogWidget())
        return;
    bringUp(m_filterWindow);
}

void MainWindow::applicationSettingsClicked()
{
    m_settingsDialog->loadSettings();
    bringUp(m_settingsDialog);
}

void MainWindow::editFavoritesClicked()
{
    m_favoritesEditor->loadFavorites();
    bringUp(m_favoritesEditor);
}

void MainWindow::notificationActionTriggered()
{
    const auto *action = qobject_cast<const QAction *>(sender());
    if (!action)
        return;
    const QString command = action->data().toString();
    // Without exactly one selected event the empty ID would name a file nobody chose.
    const LogWidget *tab = currentLogWidget();
    if (command == QLatin1String(NotificationConfig::disableNotifications) && (!tab || tab->selectedEvents().size() != 1))
        return;
    m_notificationCommands->run(command, selectedMessageId(), selectedEventName());
}
