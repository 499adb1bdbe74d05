#pragma once

#include "ConfigHandler.h"
#include "EventsModel.h"
#include "EventsView.h"
#include "LogWidget.h"
#include "PageWidget.h"
#include "UiTestEnvironment.h"

#include <QFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Shared by the log tab tests: a journal written line by line and a look into a tab.

inline void useLogTabTestEnvironment()
{
    useUiTestEnvironment();
    QStandardPaths::setTestModeEnabled(true);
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
