#include "SafeFileWriter.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
// Bytes per system call at most: writes of several megabytes were slower here than
// smaller ones.
constexpr size_t WriteCall = 512 * 1024;
// The disk starts on what is written while the export goes on, so that the commit's flush
// only waits for the last part.
constexpr off_t FlushStep = 8 * 1024 * 1024;
}

SafeFileWriter::SafeFileWriter(const QString &fileName)
    : m_file(fileName)
    , m_fileName(fileName)
{
    m_file.setDirectWriteFallback(true);
}

SafeFileWriter::~SafeFileWriter()
{
    if (m_open)
        discard();
}

QString SafeFileWriter::refusal(const QString &fileName)
{
    struct stat status;
    // stat follows links and, unlike open, never waits on a FIFO.
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return QString();
    return QCoreApplication::translate("SafeFileWriter", "%1 is not a regular file.").arg(fileName);
}

bool SafeFileWriter::open()
{
    m_error = refusal(m_fileName);
    if (!m_error.isEmpty())
        return false;
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    m_open = true;
    return true;
}

bool SafeFileWriter::fail(int error)
{
    m_error = qt_error_string(error);
    m_failed = true;
    return false;
}

int SafeFileWriter::writeWhole(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::min(size, WriteCall));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        data += written;
        size -= size_t(written);
    }
    return 0;
}

bool SafeFileWriter::write(const char *data, size_t size)
{
    if (m_failed || !m_open)
        return false;
    const int fd = m_file.handle();
    if (const int error = writeWhole(fd, data, size))
        return fail(error);
    m_written += off_t(size);
    if (m_written - m_flushed >= FlushStep) {
        ::sync_file_range(fd, m_flushed, m_written - m_flushed, SYNC_FILE_RANGE_WRITE);
        m_flushed = m_written;
    }
    return true;
}

bool SafeFileWriter::write(const std::vector<std::string_view> &runs)
{
    if (m_failed || !m_open)
        return false;
    const int fd = m_file.handle();
    std::array<iovec, 64> parts;
    size_t count = 0;
    size_t bytes = 0;
    const auto writeParts = [&]() {
        size_t first = 0;
        while (first < count) {
            const ssize_t written = ::writev(fd, parts.data() + first, int(count - first));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return fail(written < 0 ? errno : ENOSPC);
            m_written += written;
            // A short write: on from the first byte not written.
            size_t rest = size_t(written);
            while (first < count && rest >= parts[first].iov_len)
                rest -= parts[first++].iov_len;
            if (first < count) {
                parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + rest;
                parts[first].iov_len -= rest;
            }
        }
        count = 0;
        bytes = 0;
        return true;
    };
    for (const std::string_view &run : runs) {
        for (size_t at = 0; at < run.size();) {
            const size_t size = std::min(run.size() - at, WriteCall - bytes);
            parts[count++] = {const_cast<char *>(run.data() + at), size};
            at += size;
            bytes += size;
            if ((bytes == WriteCall || count == parts.size()) && !writeParts())
                return false;
        }
    }
    if (!writeParts())
        return false;
    if (m_written - m_flushed >= FlushStep) {
        ::sync_file_range(fd, m_flushed, m_written - m_flushed, SYNC_FILE_RANGE_WRITE);
        m_flushed = m_written;
    }
    return true;
}

bool SafeFileWriter::commit()
{
    if (!m_open)
        return false;
    // The name may have been given to a FIFO or a device while the file was written.
    const QString refused = refusal(m_fileName);
    if (m_failed || !refused.isEmpty()) {
        if (!refused.isEmpty())
            m_error = refused;
        discard();
        return false;
    }
    // QSaveFile's own flush to the disk ignores errors; a full disk can show only here.
    if (::fdatasync(m_file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        fail(errno);
        discard();
        return false;
    }
    m_open = false;
    if (!m_file.commit()) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

void SafeFileWriter::discard()
{
    if (!m_open)
        return;
    m_open = false;
    m_file.cancelWriting();
    m_file.commit();
}
