/*
 * Chooses the kind of source for a path and provides the shared parts of LogSource: checking
 * samples, reading a stretch whole and naming damage. LogSourceDevice lets QIODevice code read a
 * source, sending each read to LogSource::read at the device position. PlainLogSource holds one
 * descriptor from LogFile between open() and close(), and reads it with pread.
 */
#include "LogSource.h"

#include "GzipLogSource.h"
#include "HistoryLogSource.h"
#include "IndexCache.h"
#include "JournalHistory.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<LogSource> LogSource::forPath(const QString &path)
{
    // A history path wins over the compressed ending, as it is tested first.
    if (JournalHistory::isHistoryPath(path)) {
        return std::make_unique<HistoryLogSource>(JournalHistory::mainLogOf(path));
    }
    if (isCompressedPath(path)) {
        return std::make_unique<GzipLogSource>(path, &IndexCache::shared());
    }
    return std::make_unique<PlainLogSource>(path);
}

const char *LogSource::damageName(Damage::Kind kind)
{
    switch (kind) {
    case Damage::Kind::ChecksumMismatch:
        return "CRC mismatch";
    case Damage::Kind::LengthMismatch:
        return "length mismatch";
    case Damage::Kind::Truncated:
        return "truncated";
    case Damage::Kind::CorruptData:
        // CorruptData, and any value outside the enum, reach the string after the switch.
        break;
    }
    return "corrupt deflate data";
}

bool LogSource::holds(const ReadSample &sample)
{
    // A sample wholly below start() counts as held without a read: with start 5000, a 100-byte
    // sample at 4900 ends at 5000.
    if (sample.offset + sample.bytes.size() <= start()) {
        return true;
    }
    return readBytes(sample.offset, sample.bytes.size()) == sample.bytes;
}

QByteArray LogSource::readBytes(qint64 offset, qint64 length)
{
    QByteArray bytes;
    if (offset < 0 || length <= 0) {
        return bytes;
    }
    bytes.resize(int(length));
    qint64 got = 0;
    // read() may stop short at a file border, so it is called again until length bytes, the end or
    // an error.
    while (got < length) {
        const qint64 n = read(bytes.data() + got, length - got, offset + got);
        if (n <= 0) {
            break;
        }
        got += n;
    }
    bytes.resize(int(got));
    return bytes;
}

LogSourceDevice::LogSourceDevice(LogSource &source)
    : m_source(source)
{
    // The device is opened at once, so its user can read it without calling open().
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

LogSourceDevice::~LogSourceDevice() = default;

qint64 LogSourceDevice::size() const
{
    LogFile::Identity identity;
    // Gives 0 when the source cannot be examined, for example when it is not open.
    return m_source.identify(identity) ? identity.size : 0;
}

qint64 LogSourceDevice::readData(char *data, qint64 maxSize)
{
    // Reads at the device position; QIODevice advances pos() by the bytes returned.
    const qint64 got = m_source.read(data, maxSize, pos());
    return got < 0 ? -1 : got;
}

qint64 LogSourceDevice::writeData(const char *, qint64)
{
    return -1;
}

PlainLogSource::PlainLogSource(const QString &path)
    : m_path(path)
{
}

PlainLogSource::~PlainLogSource()
{
    close();
}

bool PlainLogSource::open()
{
    // A descriptor from an earlier open() is closed first, so it is not leaked.
    close();
    LogFile log(m_path);
    // take() moves the descriptor out, so LogFile's destructor does not close it; the result is -1
    // when LogFile refused the path.
    m_fd = log.take();
    return m_fd >= 0;
}

void PlainLogSource::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool PlainLogSource::identify(LogFile::Identity &identity)
{
    return LogFile::identify(m_fd, identity);
}

qint64 PlainLogSource::read(char *into, qint64 length, qint64 offset)
{
    if (m_fd < 0 || offset < 0) {
        return -1;
    }
    ssize_t got = 0;
    do {
        got = ::pread(m_fd, into, size_t(length), off_t(offset));
    } while (got < 0 && errno == EINTR);
    return qint64(got);
}

std::vector<LogSource::Segment> PlainLogSource::segments()
{
    LogFile::Identity identity;
    if (!LogFile::identify(m_fd, identity)) {
        return {};
    }
    // The whole file is one segment at base 0, not finished, since a plain file may still grow.
    return {Segment{0, identity.size, m_path, m_fd, false}};
}

void PlainLogSource::adviseSequential()
{
    // Offset 0 with length 0 covers the whole file, to its end.
    if (m_fd >= 0) {
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}
