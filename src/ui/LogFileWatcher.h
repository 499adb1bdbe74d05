#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QFileSystemWatcher;

// Follows one log file by its path, also across rotation. QFileSystemWatcher drops a
// path whose file was removed or renamed, so while active the parent directory is
// watched as well and the path is watched again as soon as a file is back there.
// Bursts of notifications (syslog-ng appends line by line) are coalesced into at most
// one changed() per interval. GUI thread only.
class LogFileWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultInterval = 250; // ms

    explicit LogFileWatcher(const QString &path, QObject *parent = nullptr);
    ~LogFileWatcher() override;

    const QString &path() const { return m_path; }
    bool isActive() const { return m_active; }
    // Starts or stops reporting; an inactive watcher drops pending notifications.
    void setActive(bool active);
    void setInterval(int ms) { m_timer.setInterval(ms); }
    // The underlying watcher (child of this object).
    QFileSystemWatcher *fileSystemWatcher() const { return m_watcher; }

Q_SIGNALS:
    // The file at path() was written to, replaced, removed or created.
    void changed();

private:
    void notified();
    void flush();
    // Watches the path again after the file behind it was replaced: the old watch
    // may be gone, or still sit on the old file (a rename over the path).
    void rewatch();

    struct FileId {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileId &o) const { return device == o.device && inode == o.inode; }
    };
    // Device and inode of the file at path; all zero when there is none.
    static FileId fileId(const QString &path);

    QString m_path;
    QString m_directory;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer m_timer;
    FileId m_watchedId; // the file the path watch was set on
    bool m_active = false;
};
