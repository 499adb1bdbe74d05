#pragma once

#include "ConfigHandler.h"
#include "EventsModel.h"
#include "EventsView.h"
#include "LogWidget.h"
#include "MainLogWidget.h"
#include "PageWidget.h"
#include "UiTestEnvironment.h"

#include <QFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Shared by the log tab tests: a journal written line by line and a look into a tab.

inline void useLogTabTestEnvironment()
{
    useUiTestEnvironment();
    QStandardPaths::setTestModeEnabled(true);
}

// A test function's own directory for its log, with pages of five events so that a few
// events fill several. From init().
inline std::unique_ptr<QTemporaryDir> freshLogTabDir()
{
    ConfigHandler::config().messagesPerPage = 5;
    return std::make_unique<QTemporaryDir>();
}

// The main log tab on path, shown and reading, looking at its file every 20 ms; null when
// its window did not come up.
inline std::unique_ptr<MainLogWidget> shownFollowedTab(const QString &path)
{
    auto tab = std::make_unique<MainLogWidget>(path, QList<QAction *>());
    tab->setFollowInterval(20);
    tab->resize(800, 600);
    tab->show();
    if (!QTest::qWaitForWindowExposed(tab.get()))
        return nullptr;
    tab->startReading();
    return tab;
}

// One valid journal line whose message ID is id.
inline QByteArray journalLine(const QString &id)
{
    return "{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"HOST\":\"ws1\",\"FACILITY\":\"auth\",\"PRIORITY\":\"notice\","
           "\"MSG\":{\"pam\":{\"message_id\":\""
        + id.toUtf8() + "\",\"name_en\":\"User logged in\"}}}\n";
}

// Appends count events with the IDs prefix0, prefix1, ... starting at first.
inline bool appendEvents(const QString &path, const QString &prefix, int first, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray data;
    for (int i = first; i < first + count; ++i)
        data += journalLine(prefix + QString::number(i));
    return file.write(data) == data.size();
}

inline bool writeEvents(const QString &path, const QString &prefix, int count)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    return appendEvents(path, prefix, 0, count);
}

struct TabView {
    explicit TabView(LogWidget &tab)
        : view(tab.findChild<EventsView *>(QStringLiteral("eventsView")))
        , pages(tab.findChild<PageWidget *>(QStringLiteral("pageWidget")))
    {
    }

    int rows() const { return view->model()->rowCount(); }
    int page() const { return pages->currentPage(); }
    int pageCount() const { return pages->pageCount(); }
    QString messageId(int row) const { return view->model()->index(row, EventsModel::MessageIdColumn).data().toString(); }
    int number(int row) const { return view->model()->index(row, EventsModel::NumberColumn).data().toInt(); }
    QStringList messageIds() const
    {
        QStringList ids;
        for (int row = 0; row < rows(); ++row)
            ids << messageId(row);
        return ids;
    }
    QScrollBar *scrollBar() const { return view->verticalScrollBar(); }
    bool scrolledToEnd() const { return scrollBar()->value() == scrollBar()->maximum(); }

    EventsView *view;
    PageWidget *pages;
};
