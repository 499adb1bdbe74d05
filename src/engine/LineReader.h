#pragma once

#include <QtGlobal>

#include <vector>

class QIODevice;

// One line of a journal as the scans see it. data points into the reader's buffer
// and is valid until the next call on the reader; LineReader::Padding readable bytes
// (of any content) follow it, so a SIMD parser may read past its end.
struct JournalLine {
    qint64 offset = 0; // byte offset of the first character in the file
    const char *data = nullptr;
    int size = 0; // "\n" included when terminated
    bool terminated = false; // false only for a last line without "\n"
};

// Reads a device in large blocks and splits lines itself, so a scan costs one read
// per block instead of one per line. Not thread-safe: one reader per thread.
// The device is read sequentially; seek() reuses the buffer when it can.
class LineReader
{
public:
    // Small enough that a block the kernel has just copied in is still in the core's
    // cache while its lines are parsed; bigger blocks made the scans slower.
    static constexpr qint64 DefaultBlock = 1 << 18;
    // Readable bytes after every line handed out.
    static constexpr size_t Padding = 64;

    explicit LineReader(QIODevice &device, qint64 blockSize = DefaultBlock);

    // Positions the reader at a byte offset; false when the device refuses it.
    bool seek(qint64 offset);
    // The next line; false at the end of the device (nothing left to read).
    bool next(JournalLine &line);
    // Offset of the next line that next() would return.
    qint64 position() const
    {
        return m_bufferStart + qint64(m_begin);
    }

private:
    bool fill();

    QIODevice &m_device;
    qint64 m_blockSize = DefaultBlock;
    std::vector<char> m_buffer;
    qint64 m_bufferStart = 0; // file offset of m_buffer[0]
    size_t m_begin = 0; // first unread byte in m_buffer
    size_t m_end = 0; // one past the last valid byte in m_buffer
    bool m_atEnd = false;
};
