/*
 * Follows a log by refreshing the tab on each change signal of a LogFileWatcher. Both constructors
 * create that watcher through init(), on the main log JournalHistory::mainLogOf gives for path().
 * startReading() connects the signal and activates the watcher while the tab is not following, and
 * stopReading() undoes both.
 */
#include "MainLogWidget.h"

#include "JournalHistory.h"
#include "LogFileWatcher.h"

MainLogWidget::MainLogWidget(const QString &path, const QList<QAction *> &contextActions, QWidget *parent)
    : LogWidget(path, contextActions, parent)
{
    init();
}

MainLogWidget::MainLogWidget(const QString &path, const FilterPack &filter, const QList<QAction *> &contextActions, QWidget *parent)
    : LogWidget(path, filter, contextActions, parent)
{
    init();
}

MainLogWidget::~MainLogWidget() = default;

void MainLogWidget::init()
{
    m_watcher = new LogFileWatcher(JournalHistory::mainLogOf(path()), this);
}

QFileSystemWatcher *MainLogWidget::watcher() const
{
    return m_watcher->fileSystemWatcher();
}

void MainLogWidget::setFollowInterval(int ms)
{
    m_watcher->setInterval(ms);
}

void MainLogWidget::startReading()
{
    // The guard keeps a second call from connecting refresh again, which would refresh twice for
    // every change.
    if (!m_following) {
        connect(m_watcher, &LogFileWatcher::changed, this, &LogWidget::refresh);
        m_watcher->setActive(true);
        m_following = true;
    }
    refresh();
}

void MainLogWidget::stopReading()
{
    disconnect(m_watcher, &LogFileWatcher::changed, this, &LogWidget::refresh);
    m_watcher->setActive(false);
    m_following = false;
}
