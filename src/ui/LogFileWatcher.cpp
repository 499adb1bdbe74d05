/*
 * Keeps a watch on one file path and turns its notifications into a throttled changed() signal.
 * File and directory notifications both feed notified(), which starts the single-shot timer; its
 * timeout runs flush(), which re-aims the file watch with rewatch() before emitting.
 */
#include "LogFileWatcher.h"

#include "LogFile.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

LogFileWatcher::LogFileWatcher(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_directory(QFileInfo(path).absolutePath())
    , m_watcher(new QFileSystemWatcher(this))
{
    // Runs while still inactive, so the file watch exists from construction; the directory watch
    // waits for setActive(true).
    rewatch();
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultInterval);
    connect(&m_timer, &QTimer::timeout, this, &LogFileWatcher::flush);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &LogFileWatcher::notified);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &LogFileWatcher::notified);
}

LogFileWatcher::~LogFileWatcher() = default;

void LogFileWatcher::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (active) {
        rewatch();
        if (QFileInfo::exists(m_directory))
            m_watcher->addPath(m_directory);
    } else {
        m_timer.stop();
        if (m_watcher->directories().contains(m_directory))
            m_watcher->removePath(m_directory);
    }
}

void LogFileWatcher::notified()
{
    if (!m_active)
        return;
    // Not restarted while running: a steady stream of appends still gets reported
    // once per interval instead of being postponed until it stops.
    if (!m_timer.isActive())
        m_timer.start();
}

void LogFileWatcher::flush()
{
    if (!m_active)
        return;
    rewatch();
    Q_EMIT changed();
}

void LogFileWatcher::rewatch()
{
    const FileId current = fileId(m_path);
    const bool watched = m_watcher->files().contains(m_path);
    // Same device and inode still watched: nothing replaced the file, so the watch stays.
    if (watched && current == m_watchedId)
        return;
    if (watched)
        m_watcher->removePath(m_path);
    m_watchedId = FileId();
    // No file at the path: it stays unwatched until a directory notification brings flush() back
    // here.
    if (current == FileId())
        return;
    // On failure m_watchedId stays zero, so the next rewatch tries again.
    if (m_watcher->addPath(m_path))
        m_watchedId = current;
}

LogFileWatcher::FileId LogFileWatcher::fileId(const QString &path)
{
    LogFile::Identity identity;
    if (!LogFile::identify(path, identity))
        return {};
    return {identity.device, identity.inode};
}
