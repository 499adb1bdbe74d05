// The main window's actions, menus and tool bar, made from one table.
#include "MainWindow.h"

#include "ColumnChooser.h"
#include "ConfigHandler.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <kelvintegration.h>

// Texts are translated when the action is made.
struct MainWindow::ActionSpec {
    QAction *MainWindow::*member; // where the window keeps the action
    const char *objectName;
    const char *text; // empty: none
    const char *toolTip; // null: none
    const char *icon; // theme name; null: none
    QList<QKeySequence> shortcuts;
    bool enabled;
    bool checkable;
    const char *data; // context actions are told apart by this string; null: none
    // Only onToggled is checked in createActions: when it is set the action connects toggled and
    // onTriggered is ignored; otherwise triggered connects to onTriggered.
    void (MainWindow::*onTriggered)(); // exactly one of the two is set
    void (MainWindow::*onToggled)(bool);
    // In no menu or tool bar: the window itself carries it, so that its keys work.
    bool keysOnly;
};

// Built once, on the first call, as a function-local static, and handed out by reference. The
// texts are only marked with QT_TRANSLATE_NOOP in the "MainWindow" context, so the tr calls in
// createActions can find their translations.
const std::vector<MainWindow::ActionSpec> &MainWindow::actionSpecs()
{
    // Shortens the common one-modifier case, e.g. ctrl(Qt::Key_O) gives Ctrl+O. Keys with Shift
    // are spelled out in full.
    const auto ctrl = [](int key) {
        return QKeySequence(Qt::CTRL | key);
    };
    // clang-format off
    static const std::vector<ActionSpec> specs{
        {&MainWindow::m_openLog, "actionOpenLog", QT_TRANSLATE_NOOP("MainWindow", "Open log"), QT_TRANSLATE_NOOP("MainWindow", "Open log"), "document-open", {ctrl(Qt::Key_O)}, true, false, nullptr, &MainWindow::openLogAction, nullptr, false},
        {&MainWindow::m_openHistory, "actionOpenHistory", QT_TRANSLATE_NOOP("MainWindow", "Open journal history"), QT_TRANSLATE_NOOP("MainWindow", "Open the main log and all its rotated logs as one"), "document-open-recent", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)}, true, false, nullptr, &MainWindow::openHistory, nullptr, false},
        {&MainWindow::m_copy, "actionCopy", QT_TRANSLATE_NOOP("MainWindow", "Copy"), QT_TRANSLATE_NOOP("MainWindow", "Copy"), "edit-copy", {ctrl(Qt::Key_C)}, false, false, nullptr, &MainWindow::copyEvents, nullptr, false},
        {&MainWindow::m_eventDetails, "actionEventDetails", "", QT_TRANSLATE_NOOP("MainWindow", "Event details"), "view-calendar-agenda", {}, false, false, nullptr, &MainWindow::eventDetailsClicked, nullptr, false},
        {&MainWindow::m_print, "actionPrint", QT_TRANSLATE_NOOP("MainWindow", "Print"), QT_TRANSLATE_NOOP("MainWindow", "Print"), "document-print", {ctrl(Qt::Key_P)}, true, false, nullptr, &MainWindow::printClicked, nullptr, false},
        {&MainWindow::m_export, "actionExport", QT_TRANSLATE_NOOP("MainWindow", "Export"), QT_TRANSLATE_NOOP("MainWindow", "Log export"), "document-export", {ctrl(Qt::Key_E)}, true, false, nullptr, &MainWindow::exportClicked, nullptr, false},
        {&MainWindow::m_exit, "actionExit", QT_TRANSLATE_NOOP("MainWindow", "Exit"), nullptr, "application-exit", {ctrl(Qt::Key_Q)}, true, false, nullptr, &MainWindow::exitClicked, nullptr, false},
        {&MainWindow::m_startReading, "actionStartReading", QT_TRANSLATE_NOOP("MainWindow", "Start reading"), QT_TRANSLATE_NOOP("MainWindow", "Start reading"), "media-playback-start", {}, true, false, nullptr, &MainWindow::startReading, nullptr, false},
        {&MainWindow::m_stopReading, "actionStopReading", QT_TRANSLATE_NOOP("MainWindow", "Stop reading"), QT_TRANSLATE_NOOP("MainWindow", "Stop reading"), "media-playback-stop", {}, true, false, nullptr, &MainWindow::stopReading, nullptr, false},
        {&MainWindow::m_clearTable, "actionClearTable", QT_TRANSLATE_NOOP("MainWindow", "Clear table"), QT_TRANSLATE_NOOP("MainWindow", "Clear table"), "edit-clear", {}, true, false, nullptr, &MainWindow::clearTable, nullptr, false},
        {&MainWindow::m_refreshLog, "actionRefreshLog", QT_TRANSLATE_NOOP("MainWindow", "Refresh log"), QT_TRANSLATE_NOOP("MainWindow", "Refresh log"), "task-recurring", {}, false, false, nullptr, &MainWindow::refreshLog, nullptr, false},
        {&MainWindow::m_reloadLog, "actionReloadLog", QT_TRANSLATE_NOOP("MainWindow", "Reload log"), QT_TRANSLATE_NOOP("MainWindow", "Read the log again from its file"), "view-refresh", {QKeySequence(Qt::Key_F5)}, true, false, nullptr, &MainWindow::reloadLog, nullptr, false},
        {&MainWindow::m_filter, "actionFilter", QT_TRANSLATE_NOOP("MainWindow", "Filter"), QT_TRANSLATE_NOOP("MainWindow", "Message filter"), "view-filter", {}, true, false, nullptr, &MainWindow::filterClicked, nullptr, false},
        {&MainWindow::m_summary, "actionSummary", QT_TRANSLATE_NOOP("MainWindow", "Summary of events"), QT_TRANSLATE_NOOP("MainWindow", "Summary of events"), "view-list-text", {}, true, false, nullptr, &MainWindow::summaryClicked, nullptr, false},
        {&MainWindow::m_showLogInfo, "actionShowLogInfo", QT_TRANSLATE_NOOP("MainWindow", "Show log info"), QT_TRANSLATE_NOOP("MainWindow", "Show log info"), "help-about", {}, true, false, nullptr, &MainWindow::showLogInfo, nullptr, false},
        {&MainWindow::m_applicationSettings, "actionApplicationSettings", QT_TRANSLATE_NOOP("MainWindow", "Application settings"), QT_TRANSLATE_NOOP("MainWindow", "Application settings"), "gear", {}, true, false, nullptr, &MainWindow::applicationSettingsClicked, nullptr, false},
        {&MainWindow::m_showDetails, "actionShowDetails", QT_TRANSLATE_NOOP("MainWindow", "Show details"), QT_TRANSLATE_NOOP("MainWindow", "Show details"), "view-split-top-bottom", {}, true, true, nullptr, nullptr, &MainWindow::showBottomChecked, false},
        {&MainWindow::m_showTimeline, "actionShowTimeline", QT_TRANSLATE_NOOP("MainWindow", "Show timeline"), QT_TRANSLATE_NOOP("MainWindow", "Show timeline"), "view-calendar-timeline", {}, true, true, nullptr, nullptr, &MainWindow::showTimelineChecked, false},
        {&MainWindow::m_filterById, "actionFilterById", QT_TRANSLATE_NOOP("MainWindow", "Filter by message ID"), nullptr, "view-filter", {}, true, false, "filterById", &MainWindow::filterBySelectedId, nullptr, false},
        {&MainWindow::m_notifyById, "actionNotifyById", QT_TRANSLATE_NOOP("MainWindow", "Notification settings"), nullptr, "dialog-warning", {}, true, false, "notifyById", &MainWindow::notificationActionTriggered, nullptr, false},
        {&MainWindow::m_disableNotifications, "actionDisableNotifications", QT_TRANSLATE_NOOP("MainWindow", "Disable notifications sending"), nullptr, "dialog-cancel", {}, true, false, "disableNotifications", &MainWindow::notificationActionTriggered, nullptr, false},
        {&MainWindow::m_enableNotifications, "actionEnableNotifications", QT_TRANSLATE_NOOP("MainWindow", "Enable notifications sending"), nullptr, "legalmoves", {}, true, false, "enableNotifications", &MainWindow::notificationActionTriggered, nullptr, false},
        {&MainWindow::m_addToFavorites, "actionAddToFavorites", QT_TRANSLATE_NOOP("MainWindow", "Add to favorites"), nullptr, "list-add", {}, true, false, "addToFavs", &MainWindow::addToFavorites, nullptr, false},
        {&MainWindow::m_removeFromFavorites, "actionRemoveFromFavorites", QT_TRANSLATE_NOOP("MainWindow", "Remove from favorites"), nullptr, "list-remove", {}, true, false, "removeFromFavs", &MainWindow::removeFromFavorites, nullptr, false},
        {&MainWindow::m_editFavorites, "actionEditFavorites", QT_TRANSLATE_NOOP("MainWindow", "Edit list"), nullptr, "pencil", {}, true, false, nullptr, &MainWindow::editFavoritesClicked, nullptr, false},
        // The usual keys of tabbed windows; they take no key the table above gives.
        {nullptr, "actionCloseTab", QT_TRANSLATE_NOOP("MainWindow", "Close tab"), nullptr, nullptr, {ctrl(Qt::Key_W)}, true, false, nullptr, &MainWindow::closeCurrentTab, nullptr, true},
        {nullptr, "actionNextTab", QT_TRANSLATE_NOOP("MainWindow", "Next tab"), nullptr, nullptr, {ctrl(Qt::Key_Tab), ctrl(Qt::Key_PageDown)}, true, false, nullptr, &MainWindow::nextTab, nullptr, true},
        {nullptr, "actionPreviousTab", QT_TRANSLATE_NOOP("MainWindow", "Previous tab"), nullptr, nullptr, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), ctrl(Qt::Key_PageUp)}, true, false, nullptr, &MainWindow::previousTab, nullptr, true},
        {nullptr, "actionSearch", QT_TRANSLATE_NOOP("MainWindow", "Search events"), nullptr, nullptr, {ctrl(Qt::Key_F)}, true, false, nullptr, &MainWindow::searchClicked, nullptr, true},
    };
    // clang-format on
    return specs;
}

// Makes one QAction per table row, in table order, each parented to the window. It must run before
// createMenus and createToolBar, which read the m_ members it fills.
void MainWindow::createActions()
{
    for (const ActionSpec &spec : actionSpecs()) {
        // text is read without a null check, so every row must give a string. An empty one, as for
        // actionEventDetails, gives the action no label but keeps its tool tip.
        auto *action = new QAction(spec.text[0] ? tr(spec.text) : QString(), this);
        // The object name is what action() looks up, so it must be unique among the window's
        // actions.
        action->setObjectName(QString::fromLatin1(spec.objectName));
        if (spec.icon)
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(spec.icon)));
        if (spec.toolTip)
            action->setToolTip(tr(spec.toolTip));
        // setShortcuts treats the first sequence as the primary one. For Next tab that is
        // Ctrl+Tab, with Ctrl+PageDown as the second.
        action->setShortcuts(spec.shortcuts);
        // Copy, Event details and Refresh log start disabled; all other rows start enabled.
        action->setEnabled(spec.enabled);
        action->setCheckable(spec.checkable);
        // The three notification rows share notificationActionTriggered, so this string is how one
        // of them is told apart from the others.
        if (spec.data)
            action->setData(QString::fromLatin1(spec.data));
        // Rows with a null member leave their action reachable only through action(objectName).
        if (spec.member)
            this->*spec.member = action;
        // An action's shortcut only fires while the action belongs to a widget. Actions that are
        // in no menu or tool bar are therefore added to the window itself.
        if (spec.keysOnly)
            addAction(action);
        // Only the two checkable rows, Show details and Show timeline, give onToggled.
        if (spec.onToggled)
            connect(action, &QAction::toggled, this, spec.onToggled);
        else
            connect(action, &QAction::triggered, this, spec.onTriggered);
    }
    // Runs after the connections above, so going from unchecked to checked emits toggled and
    // showBottomChecked(true) runs. For the timeline, a false setting leaves the action unchecked,
    // emits nothing and calls no handler.
    m_showDetails->setChecked(true);
    m_showTimeline->setChecked(ConfigHandler::config().showTimeline);
}

// Finds any action made by createActions, including those with no member, e.g.
// action("actionCloseTab"). Only direct children are searched, and the result is null when no
// action has that name.
QAction *MainWindow::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName, Qt::FindDirectChildrenOnly);
}

// Builds the menu bar from the actions made by createActions. Menus are added left to right in
// call order, so File comes first and the help menu last.
void MainWindow::createMenus()
{
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("menuFile"));
    file->addAction(m_openLog);
    file->addAction(m_openHistory);
    file->addAction(m_copy);
    // Kept in m_recentMenu and left empty here; updateRecentFilesMenu fills it at the end of this
    // method.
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
    log->addAction(m_reloadLog);
    log->addAction(m_filter);
    // Like the recent files menu, it is filled by updateSavedFiltersMenu once all menus exist.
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
    settings->addAction(m_showTimeline);

    // The help menu is parented to the window and added last, so it sits at the right end of the
    // bar.
    bar->addMenu(new KelvHelpMenu(this));

    // These three run only after m_recentMenu, m_savedFiltersMenu and m_favoritesMenu are set
    // above, because they fill those menus.
    updateRecentFilesMenu();
    updateSavedFiltersMenu();
    updateFavoritesMenu();
}

// The tool bar is pinned to the top. It cannot be moved or docked elsewhere, and a right-click on
// it opens no menu.
void MainWindow::createToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea);
    m_toolBar->setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_toolBar->addAction(m_openLog);
    m_toolBar->addAction(m_openHistory);
    m_toolBar->addAction(m_copy);
    m_toolBar->addSeparator();
    // Event details appears only here and in no menu. It has no text, so it is known by its icon
    // and tool tip.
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
    // The column chooser is a widget rather than an action. It is parented to the tool bar and
    // placed after the last separator, at the right end.
    m_columnsBox = new ColumnChooser(m_toolBar);
    m_toolBar->addWidget(m_columnsBox);
}

// The actions for an event context menu, in a fixed order. With filtered false it gives six
// actions: Print, Copy, filter by ID and the three notification actions. With filtered true the
// two favorites actions follow, for eight in all.
QList<QAction *> MainWindow::contextActions(bool filtered) const
{
    QList<QAction *> actions{m_print, m_copy, m_filterById, m_notifyById, m_enableNotifications, m_disableNotifications};
    if (filtered)
        actions << m_addToFavorites << m_removeFromFavorites;
    return actions;
}
