/*
 * Opens logs only when they are regular files, and answers questions about them through stat and
 * positioned reads. The constructor checks the path, opens it and checks the descriptor again.
 * take() hands the descriptor over, so the destructor no longer closes it. identify() and
 * identityOf() turn a status into an Identity counted in nanoseconds, and readAt() reads at an
 * offset without moving any file position. peekFormat() combines these to judge the first line
 * that formatOfLine() does not pass over.
 */
#include "LogFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogFile::LogFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    // An empty encoded name, or a path that is not a regular file, leaves the object closed, so
    // isOpen() is false.
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    // Non-blocking: if the path is swapped for a FIFO between the check and the open,
    // the open returns at once and the second check refuses it.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    // This second check is on the descriptor itself, so it judges the file actually opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

LogFile::~LogFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool LogFile::isRegularFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

int LogFile::take()
{
    const int fd = m_fd;
    // After take() the destructor no longer closes the descriptor.
    m_fd = -1;
    return fd;
}

bool LogFile::identify(int fd, Identity &identity)
{
    struct stat st {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        return false;
    }
    identity = identityOf(st);
    return true;
}

bool LogFile::identify(const QString &path, Identity &identity)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {
    };
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0) {
        return false;
    }
    identity = identityOf(st);
    return true;
}

LogFile::Identity LogFile::identityOf(const struct stat &status)
{
    Identity identity;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.size = qint64(status.st_size);
    // Seconds and nanoseconds combine into one count: 5 s and 250 ns give 5000000250.
    identity.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec);
    identity.changed = qint64(status.st_ctim.tv_sec) * 1000000000 + qint64(status.st_ctim.tv_nsec);
    return identity;
}

QByteArray LogFile::readAt(int fd, qint64 offset, qint64 length)
{
    QByteArray bytes;
    if (fd < 0 || offset < 0 || length <= 0) {
        return bytes;
    }
    bytes.resize(int(length));
    // A failed read gives -1, which is clamped to 0 and leaves the result empty; a short read
    // shrinks it to the bytes got.
    bytes.resize(int(std::max<qint64>(readAt(fd, offset, bytes.data(), length), 0)));
    return bytes;
}

qint64 LogFile::readAt(int fd, qint64 offset, char *into, qint64 length)
{
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, into + got, size_t(length - got), off_t(offset + got));
        // Interrupted reads are retried, and short reads go on at the next offset until length
        // bytes are read or the file ends.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // An error after some bytes still returns those bytes; -1 comes only when none were
            // read.
            return got > 0 ? got : -1;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return got;
}

LogFile::Format LogFile::formatOfLine(const char *data, qsizetype size)
{
    // Empty lines and a lone "\n" tell nothing and are passed over.
    if (size == 0 || (size == 1 && data[0] == '\n')) {
        return Format::Unknown;
    }
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(data, int(size)));
    if (document.isNull()) {
        return Format::NotALog;
    }
    // Valid JSON that is not an object, or an empty object, is passed over too.
    return document.isObject() && !document.object().isEmpty() ? Format::Log : Format::Unknown;
}

LogFile::Format LogFile::peekFormat(const QString &path, Identity *identity)
{
    LogFile log(path);
    Identity found;
    if (!log.isOpen() || !identify(log.handle(), found)) {
        return Format::Unreadable;
    }
    if (identity) {
        *identity = found;
    }
    // An empty file is a log without events, and there is nothing to read.
    if (found.size == 0) {
        return Format::Log;
    }
    const QByteArray head = readAt(log.handle(), 0, PeekBytes);
    // whole is true when the head holds the entire file, so a last line without "\n" is complete.
    const bool whole = head.size() >= found.size;
    qsizetype begin = 0;
    while (begin < head.size()) {
        // NULs before a line, as a truncation leaves them, are skipped one at a time.
        if (head.at(begin) == '\0') {
            ++begin;
            continue;
        }
        const qsizetype newline = head.indexOf('\n', int(begin));
        // A line that runs past the peeked bytes of a longer file cannot be judged yet.
        if (newline < 0 && !whole) {
            return Format::Unknown;
        }
        const qsizetype end = newline < 0 ? head.size() : newline + 1;
        const Format format = formatOfLine(head.constData() + begin, end - begin);
        if (format != Format::Unknown) {
            return format;
        }
        begin = end;
    }
    // Only blank lines: not a log if that is all there is.
    return whole ? Format::NotALog : Format::Unknown;
}
