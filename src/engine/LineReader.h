#pragma once

#include <QtGlobal>

#include <vector>

class QIODevice;

// One line of a journal as the scans see it. data points into the reader's buffer (or
// its mapping of the file) and is valid until the next call on the reader;
// LineReader::Padding readable bytes (of any content) follow it, so a SIMD parser may
// read past its end.
struct JournalLine {
    qint64 offset = 0; // byte offset of the first character in the file
    const char *data = nullptr;
    int size = 0; // "\n" included when terminated
    bool terminated = false; // false only for a last line without "\n"
};

// Reads a device in large blocks and splits lines itself, so a scan costs one read
// per block instead of one per line. Not thread-safe: one reader per thread.
// The device is read sequentially; seek() reuses the buffer when it can.
//
// Mapped access reads a regular file through a sliding read-only mapping instead of
// copying it block by block; what lies beyond the file's size at construction, and any
// device that is not a regular file, is read as with Buffered. A file truncated while
// mapped reads as zero bytes where its pages are gone instead of raising SIGBUS (the
// reader installs a handler once that recognises faults inside its mappings and passes
// on every other one).
class LineReader
{
public:
    // Small enough that a block the kernel has just copied in is still in the core's
    // cache while its lines are parsed; bigger blocks made the scans slower.
    static constexpr qint64 DefaultBlock = 1 << 18;
    // Readable bytes after every line handed out.
    static constexpr size_t Padding = 64;

    enum Access { Buffered, Mapped };

    explicit LineReader(QIODevice &device, qint64 blockSize = DefaultBlock, Access access = Buffered);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // Positions the reader at a byte offset; false when the device refuses it.
    bool seek(qint64 offset);
    // The next line; false at the end of the device (nothing left to read).
    bool next(JournalLine &line);
    // Offset of the next line that next() would return.
    qint64 position() const
    {
        return m_bufferStart + qint64(m_begin);
    }
    // Whether lines currently come from a mapping of the file (for tests).
    bool isMapped() const
    {
        return m_mapLimit > 0;
    }

private:
    bool fill();
    bool fillBuffered();
    bool fillMapped();
    void unmap();
    void leaveMapping(qint64 position);

    QIODevice &m_device;
    qint64 m_blockSize = DefaultBlock;
    std::vector<char> m_buffer;
    const char *m_data = nullptr; // the bytes of the window: m_buffer or the mapping
    qint64 m_bufferStart = 0; // file offset of m_data[0]
    size_t m_begin = 0; // first unread byte in m_data
    size_t m_end = 0; // one past the last valid byte in m_data
    bool m_atEnd = false;

    // Mapped access: the file's descriptor and size when the reader was made (0: buffered
    // access), and the current window.
    int m_fd = -1;
    qint64 m_mapLimit = 0;
    void *m_map = nullptr;
    size_t m_mapLength = 0;
    size_t m_window = 0; // bytes mapped at a time; doubles for a line longer than that
};
