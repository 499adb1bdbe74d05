#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct stat;

// A log opened for reading, only when its path names a regular file: a FIFO, a device,
// a directory or a socket is refused before anything could block on it or read it
// without end. One descriptor serves every reader of an operation (positioned reads),
// so a path renamed or removed meanwhile does not change what the operation reads.
// Any thread.
class LogFile
{
public:
    LogFile() = default;
    explicit LogFile(const QString &path);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Whether path names a regular file (symbolic links followed); nothing is opened.
    static bool isRegularFile(const QString &path);

    bool isOpen() const
    {
        return m_fd >= 0;
    }
    int handle() const
    {
        return m_fd;
    }
    // Releases the descriptor to the caller, who closes it.
    int take();

    // Identity and size now; false when the descriptor cannot be examined.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds since the epoch
        // The status change time (ctime), nanoseconds since the epoch: set by the kernel at
        // every write, rename or change of the inode, and never restored by a program
        // (touch restores the modification time only).
        qint64 changed = 0;
        // The same file, unchanged as far as its size and times tell.
        bool operator==(const Identity &other) const
        {
            return device == other.device && inode == other.inode && size == other.size && modified == other.modified && changed == other.changed;
        }
    };
    static bool identify(int fd, Identity &identity);
    // The same from a status already taken (stat, fstat or lstat); every place that keeps
    // a file's identity takes it from here, so that all agree on units.
    static Identity identityOf(const struct stat &status);
    // The same for the file at path, without opening it.
    static bool identify(const QString &path, Identity &identity);

    // Up to length bytes at offset (fewer at the end of the file).
    static QByteArray readAt(int fd, qint64 offset, qint64 length);
    // The same into a buffer of the caller's: the number of bytes read, -1 on an error.
    static qint64 readAt(int fd, qint64 offset, char *into, qint64 length);

    // The format check of a log: the first meaningful line (not empty, not "\n", not a
    // run of NULs, not an empty object or another JSON document that is not an object)
    // must be a JSON object.
    enum class Format { Unreadable, NotALog, Log, Unknown };
    // What one line tells: NotALog, Log, or Unknown for a line that is passed over.
    static Format formatOfLine(const char *data, qsizetype size);
    // What the first bytes of the file at path tell, read at once and no more than
    // PeekBytes of them: Unreadable (not a regular file, or it cannot be opened), NotALog,
    // Log (an empty file too: a log without events), or Unknown when those bytes are not
    // enough. Cheap enough for the GUI thread; identity gets the file's identity.
    static constexpr qint64 PeekBytes = 64 * 1024;
    static Format peekFormat(const QString &path, Identity *identity = nullptr);

private:
    int m_fd = -1;
};
