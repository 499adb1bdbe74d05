#pragma once

#include "LogWidget.h"

class LogFileWatcher;
class QFileSystemWatcher;

// The tab of the main log, or of its journal history: a LogWidget that can follow the
// main log while syslog-ng appends to it, and keeps following the new file at the same
// path after a rotation.
class MainLogWidget : public LogWidget
{
    Q_OBJECT

public:
    MainLogWidget(const QString &path, const QList<QAction *> &contextActions, QWidget *parent = nullptr);
    MainLogWidget(const QString &path, const FilterPack &filter, const QList<QAction *> &contextActions, QWidget *parent = nullptr);
    ~MainLogWidget() override;

    bool isFollowing() const { return m_following; }
    // Watches the file at path(); for a journal history, its main log (and, while
    // following, the directory, where rotations happen).
    QFileSystemWatcher *watcher() const;
    // How long changes are gathered before one refresh (ms).
    void setFollowInterval(int ms);

public Q_SLOTS:
    // Every change of the file refreshes the tab, until stopReading().
    virtual void startReading();
    virtual void stopReading();

protected:
    bool followsLog() const override { return m_following; }

private:
    void init();

    LogFileWatcher *m_watcher = nullptr; // child
    bool m_following = false;
};
