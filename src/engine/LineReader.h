#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <limits>
#include <string_view>
#include <vector>

class LogSource;
class QIODevice;

// One line of a journal as the scans see it. data points into the reader's own buffer
// and is valid until the next call on the reader; LineReader::Padding readable bytes (of
// any content) follow it, so a SIMD parser may read past its end. The bytes are the
// reader's private copy: a file rewritten or truncated meanwhile cannot change them.
struct JournalLine {
    qint64 offset = 0; // byte offset of the first character in the file
    const char *data = nullptr;
    int size = 0; // "\n" included when terminated; 0 for a cut line
    bool terminated = false; // false only for a last line without "\n"
    // Longer than LineReader::MaxLineSize: skipped without being held, handed out empty.
    bool cut = false;
};

// Bytes of a file as a reader read them, to be found again at the same offset later.
struct ReadSample {
    qint64 offset = 0;
    QByteArray bytes;
};

// Reads a file in large blocks into a buffer it owns and splits lines itself, so a scan
// costs one read per block instead of one per line. Not thread-safe: one reader per
// thread; several readers may share one descriptor (positioned reads).
//
// Blank lines are passed over, never handed out: nothing reads anything in them. So are
// NUL bytes at the start of a line: a log truncated under a writer that keeps its own
// file offset gets a hole of NULs before the next lines, and the line after the hole
// starts where its text starts.
class LineReader
{
public:
    // Small enough that a block the kernel has just copied in is still in the core's
    // cache while its lines are parsed; bigger blocks made the scans slower.
    static constexpr qint64 DefaultBlock = 1 << 18;
    // Readable bytes after every line handed out.
    static constexpr size_t Padding = 64;
    // A longer line cannot be a record anyone wrote; it is skipped, so that a file
    // without line breaks (a binary file, a hole) does not fill the memory.
    static constexpr qint64 MaxLineSize = 64 * 1024 * 1024;
    // Bytes before the current line kept in the buffer when it is refilled, for view().
    static constexpr qint64 LookBehind = 4096;
    // Bytes of every block read that keepSamples() records: the last ones of the block.
    static constexpr qint64 SampleBytes = 128;

    // Reads the device sequentially from its current position.
    explicit LineReader(QIODevice &device, qint64 blockSize = DefaultBlock);
    // Reads a descriptor with pread() from offset from; the descriptor's own file
    // position is neither used nor moved.
    LineReader(int fd, qint64 from, qint64 blockSize = DefaultBlock);
    // Reads a log's stream (LogSource::read) from offset from; the source stays open
    // while the reader is used.
    LineReader(LogSource &source, qint64 from, qint64 blockSize = DefaultBlock);
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // Positions the reader at a byte offset; false when the device refuses it.
    bool seek(qint64 offset);
    // The next line; false at the end of the file (nothing left to read).
    bool next(JournalLine &line);
    // Offset just past the last line handed out (or the blanks after it that were passed over).
    qint64 position() const
    {
        return m_bufferStart + qint64(m_begin);
    }
    // The part of the file bytes [from, to) that the buffer still holds, from the first
    // held byte at or after from (its offset goes to *start): bytes this reader read, for
    // checking later that the file still holds them.
    std::string_view view(qint64 from, qint64 to, qint64 *start = nullptr) const;
    // From now on a sample of every block read is appended to samples (not owned; null
    // stops it). A file rewritten while it is read shows in the samples of the blocks
    // read before the change.
    void keepSamples(std::vector<ReadSample> *samples)
    {
        m_samples = samples;
    }
    // Nothing at or past offset is read: the file seems to end there.
    void setLimit(qint64 offset)
    {
        m_limit = offset;
    }

private:
    bool fill();
    bool skipBlanks();
    bool skipLongLine(JournalLine &line);

    QIODevice *m_device = nullptr; // sequential reads; null with a descriptor
    int m_fd = -1; // positioned reads
    LogSource *m_source = nullptr; // positioned reads of a stream; not owned
    qint64 m_blockSize = DefaultBlock;
    std::vector<char> m_buffer;
    qint64 m_bufferStart = 0; // file offset of m_buffer[0]
    size_t m_begin = 0; // first unread byte in m_buffer
    size_t m_end = 0; // one past the last valid byte in m_buffer
    bool m_atEnd = false;
    qint64 m_limit = std::numeric_limits<qint64>::max();
    std::vector<ReadSample> *m_samples = nullptr;
};
