#pragma once

#include "EventsModel.h"
#include "LogWidget.h"
#include "MainWindow.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

// Shared by the measurements of the main window on a large journal.

inline EventsModel *modelOf(LogWidget *tab)
{
    return qobject_cast<EventsModel *>(tab->findChild<QTableView *>(QStringLiteral("eventsView"))->model());
}

// The window follows journal as the system's main log under root, with the user's
// settings under home. Before the application object exists.
inline void useJournalAsMainLog(const QString &journal, const QString &root, const QString &home)
{
    QDir().mkpath(root + QStringLiteral("/tavrel/log/orvan"));
    QFile::link(journal, root + QStringLiteral("/tavrel/log/orvan/events"));
    qputenv("KELV_EVENT_VIEWER_ROOT", QFile::encodeName(root));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
}

// Shows window and waits up to ten minutes for the main log's first page; its tab, or null
// when the page did not arrive.
inline LogWidget *shownMainTab(MainWindow &window)
{
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *tab = qobject_cast<LogWidget *>(tabs->widget(0));
    if (!QTest::qWaitFor(
            [tab] {
                return modelOf(tab)->rowCount() > 0;
            },
            600000))
        return nullptr;
    return tab;
}
