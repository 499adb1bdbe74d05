#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <vector>

// Indexes of log files kept in the user's cache directory, so that a file read once is
// not read again while it stays the same: every rotated log, and the main log's content
// so far (a later scan only reads what grew).
//
// An entry belongs to one file, found by device and inode (a rotated file keeps them when
// it is renamed), and of one kind (the line index, or the restart points of a compressed
// file). It is used only while the file still holds the part covered as it was saved:
// device, inode and a size not smaller than that part, and then either
// - the same change time (ctime: no program can set it back, unlike the modification
//   time), size and modification time, with the hashes of the first and of the last
//   64 KiB of the covered part; or
// - when the change time moved (a rename by logrotate, an append, a new file on the inode
//   of a deleted one), the hash of the whole covered part, taken again before the entry is
//   used; a match keeps the entry with the file's new state.
// Anything else (another file, changed content, a damaged or truncated entry, another
// format or program version) is ignored and the entry removed: never trusted, never a
// crash.
//
// Entries are written atomically; the cache is kept under a size limit, the least
// recently used entries removed first. Trimming removes only files the cache wrote (by
// their name and their first bytes), also when the directory is a link to another one. A
// cache that cannot be written (read-only home, full disk) only costs speed: save()
// answers false and nothing else happens.
//
// Threads: any thread; several objects on the same directory (several tabs, several
// processes) may work at once, each write being a rename of a complete file.
class IndexCache
{
public:
    static constexpr qint64 DefaultLimit = qint64(1) << 30;
    // Bytes hashed at the start and before the end of the covered part.
    static constexpr qint64 HashedBytes = 64 * 1024;

    // The directory: "kelv-event-viewer" under QStandardPaths::CacheLocation.
    static QString defaultDirectory();
    explicit IndexCache(const QString &directory = defaultDirectory(), qint64 limit = DefaultLimit);
    // The cache every parser of the process uses: defaultDirectory() with the default limit,
    // made at first use. Disabled (every load misses, every save is refused) while the
    // environment variable KELV_INDEX_CACHE is "0", for measuring cold reads.
    static IndexCache &shared();
    bool isEnabled() const
    {
        return m_enabled;
    }

    enum class Kind : quint8 {
        Lines = 1, // the index of every line of the file's stream
        Restarts = 2, // the restart points of a compressed file (opaque bytes)
    };

    // The line index of one file's stream (its uncompressed content for a .gz), offsets
    // relative to the stream's start.
    struct LineIndex {
        qint64 covered = 0; // stream bytes covered: the scan resumes here
        std::vector<qint64> offsets; // strictly ascending
        std::vector<quint32> stamps; // one per offset (the timeline's minute and priority)
        qint64 unread = 0; // lines that are not events, among the covered bytes
        bool tailTaken = false; // the parser's resume state at covered
        bool tailUnread = false;
        // What else the index depends on (the time zone that dated local times), as the
        // parser describes it; stored and given back as it is.
        QByteArray context;
    };

    // fd is an open descriptor of the file. fileCovered is the part of the file an entry
    // describes, which its identity check hashes: LineIndex::covered for a plain file,
    // the whole compressed size for a .gz. A save hashes that part whole; a load answers
    // false (and removes a stale entry) unless the file still holds it unchanged, and
    // hashes it whole when the file's change time moved.
    bool loadLines(int fd, LineIndex &index);
    bool saveLines(int fd, qint64 fileCovered, const LineIndex &index);
    bool loadBlob(int fd, Kind kind, QByteArray &blob);
    bool saveBlob(int fd, Kind kind, qint64 fileCovered, const QByteArray &blob);

    // Removes least recently used entries until the directory holds at most the limit.
    // Saves call it after their first write and then whenever a 64th of the limit was
    // written since: a directory scan per entry would make saving many files quadratic.
    void trim();
    // An entry of bytes was written; trims when enough was written since the last trim.
    void noteWritten(qint64 bytes);

    const QString &directory() const
    {
        return m_directory;
    }

private:
    QString m_directory;
    qint64 m_limit = DefaultLimit;
    bool m_enabled = true;
    std::atomic<qint64> m_writtenSinceTrim{-1}; // -1: nothing trimmed by this object yet
};
