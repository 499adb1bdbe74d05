/*
 * Splits a log into lines out of a buffer that it fills in large blocks. The input is a sequential
 * QIODevice, a descriptor read with pread(), or a LogSource read at offsets. next() first passes
 * over NULs and blank lines through skipBlanks(), then searches for "\n" and calls fill() whenever
 * the buffer runs out. fill() slides the unread bytes to the front, keeps up to LookBehind bytes
 * before them for view(), and grows the buffer only when one line fills it. m_bufferStart, m_begin
 * and m_end tie buffer indexes to file offsets, and every method keeps them in step.
 */
#include "LineReader.h"

#include "LogSource.h"

#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <unistd.h>

// The device's current position is the offset of the first byte read, since its reads continue
// from there.
LineReader::LineReader(QIODevice &device, qint64 blockSize)
    : m_device(&device)
    , m_blockSize(blockSize > 0 ? blockSize : DefaultBlock)
    , m_bufferStart(device.pos())
{
}

// A negative start is taken as 0. Nothing is read here; the first fill() reads at m_bufferStart.
LineReader::LineReader(int fd, qint64 from, qint64 blockSize)
    : m_fd(fd)
    , m_blockSize(blockSize > 0 ? blockSize : DefaultBlock)
    , m_bufferStart(std::max<qint64>(from, 0))
{
}

LineReader::LineReader(LogSource &source, qint64 from, qint64 blockSize)
    : m_source(&source)
    , m_blockSize(blockSize > 0 ? blockSize : DefaultBlock)
    , m_bufferStart(std::max<qint64>(from, 0))
{
}

bool LineReader::seek(qint64 offset)
{
    if (offset < 0) {
        return false;
    }
    // A page reads ascending offsets close to each other: most are already buffered.
    if (offset >= m_bufferStart && offset <= m_bufferStart + qint64(m_end)) {
        m_begin = size_t(offset - m_bufferStart);
        return true;
    }
    // Only a device keeps a position of its own; descriptor and source reads take their offset
    // from m_bufferStart.
    if (m_device && !m_device->seek(offset)) {
        return false;
    }
    m_bufferStart = offset;
    // The buffer is emptied and the end flag cleared, so the next fill() reads at offset.
    m_begin = m_end = 0;
    m_atEnd = false;
    return true;
}

std::string_view LineReader::view(qint64 from, qint64 to, qint64 *first) const
{
    // Clamps [from, to) to the buffered bytes. With 500 bytes buffered from 1000, view(900, 1200)
    // sets *first to 1000 and gives 200 bytes.
    const qint64 start = std::max(from, m_bufferStart);
    const qint64 stop = std::min(to, m_bufferStart + qint64(m_end));
    if (first) {
        *first = start;
    }
    if (stop <= start) {
        return {};
    }
    return {m_buffer.data() + (start - m_bufferStart), size_t(stop - start)};
}

bool LineReader::fill()
{
    if (m_atEnd) {
        return false;
    }
    // Keep the unread tail, and a little of what came before it, at the front; grow only
    // when one line fills the whole buffer.
    const size_t keep = std::min<size_t>(m_begin, size_t(LookBehind));
    // With m_begin at 10000, keep is 4096 and the first 5904 bytes are dropped. m_bufferStart
    // moves up by as much, so offsets stay right.
    const size_t drop = m_begin - keep;
    if (drop > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + drop, m_end - drop);
        m_bufferStart += qint64(drop);
        m_begin = keep;
        m_end -= drop;
    }
    // The buffer always ends in Padding bytes that are never filled.
    const size_t least = size_t(m_blockSize + LookBehind) + Padding;
    if (m_buffer.size() < least) {
        m_buffer.resize(least);
    } else if (m_end + Padding == m_buffer.size()) {
        m_buffer.resize((m_buffer.size() - Padding) * 2 + Padding);
    }
    char *into = m_buffer.data() + m_end;
    // setLimit() caps every read: at or past the limit the reader reports the end, and room never
    // reaches beyond it.
    const qint64 left = m_limit - (m_bufferStart + qint64(m_end));
    if (left <= 0) {
        m_atEnd = true;
        return false;
    }
    const size_t room = size_t(std::min<qint64>(qint64(m_buffer.size() - Padding - m_end), left));
    qint64 got = 0;
    if (m_device) {
        got = m_device->read(into, qint64(room));
    } else if (m_source) {
        got = m_source->read(into, qint64(room), m_bufferStart + qint64(m_end));
    } else {
        // pread is retried when a signal interrupts it; any other failure, or zero bytes, marks
        // the end.
        do {
            got = ::pread(m_fd, into, room, off_t(m_bufferStart + qint64(m_end)));
        } while (got < 0 && errno == EINTR);
    }
    if (got <= 0) {
        m_atEnd = true;
        return false;
    }
    m_end += size_t(got);
    // The sample is the last SampleBytes bytes of this read, or all of it if shorter, at their
    // file offset.
    if (m_samples) {
        const qint64 n = std::min<qint64>(got, SampleBytes);
        m_samples->push_back({m_bufferStart + qint64(m_end) - n, QByteArray(m_buffer.data() + m_end - size_t(n), int(n))});
    }
    return true;
}

bool LineReader::skipBlanks()
{
    // A word of eight NUL bytes equals 0 and a word of eight newline bytes equals this constant;
    // either is skipped whole.
    constexpr std::uint64_t newlines = 0x0a0a0a0a0a0a0a0aULL;
    for (;;) {
        const char *data = m_buffer.data();
        // Eight bytes a step: a hole left by a truncation, or a run of blank lines, can be
        // gigabytes long.
        while (m_end - m_begin >= 8) {
            std::uint64_t word;
            std::memcpy(&word, data + m_begin, sizeof word);
            if (word != 0 && word != newlines) {
                break;
            }
            m_begin += 8;
        }
        // The byte-by-byte pass finishes the last seven or fewer bytes and stops at the first byte
        // of text.
        while (m_begin < m_end && (data[m_begin] == '\0' || data[m_begin] == '\n')) {
            ++m_begin;
        }
        if (m_begin < m_end) {
            return true;
        }
        // The whole buffer was blanks: read more, or report the end when there is nothing more.
        if (!fill()) {
            return false;
        }
    }
}

bool LineReader::skipLongLine(JournalLine &line)
{
    line.offset = position();
    line.size = 0;
    line.cut = true;
    // Nothing of the line is kept; the buffer goes back to its ordinary size.
    m_bufferStart += qint64(m_end);
    m_begin = m_end = 0;
    std::vector<char>(size_t(m_blockSize + LookBehind) + Padding).swap(m_buffer);
    for (;;) {
        // The file ended inside the line, so it is handed out unterminated, cut and empty.
        if (!fill()) {
            line.terminated = false;
            line.data = m_buffer.data();
            return true;
        }
        const void *newline = std::memchr(m_buffer.data(), '\n', m_end);
        if (newline) {
            // Reading resumes just after the newline; data points there, since the line keeps no
            // bytes.
            m_begin = size_t(static_cast<const char *>(newline) - m_buffer.data()) + 1;
            line.terminated = true;
            line.data = m_buffer.data() + m_begin;
            return true;
        }
        m_bufferStart += qint64(m_end);
        m_begin = m_end = 0;
    }
}

bool LineReader::next(JournalLine &line)
{
    if (!skipBlanks()) {
        return false;
    }
    line.cut = false;
    // Searched up to here without a "\n"; an absolute offset, since a fill moves the data.
    qint64 searchedTo = position();
    for (;;) {
        // The search resumes where the last one stopped, but never before m_begin.
        const size_t searched = size_t(std::max<qint64>(searchedTo - m_bufferStart, qint64(m_begin)));
        if (searched < m_end) {
            const char *data = m_buffer.data();
            const void *newline = std::memchr(data + searched, '\n', m_end - searched);
            if (newline) {
                const size_t stop = size_t(static_cast<const char *>(newline) - data) + 1;
                line.offset = m_bufferStart + qint64(m_begin);
                line.terminated = true;
                // A line found whole but longer than MaxLineSize is still handed out cut, with
                // size 0 and data just past it.
                line.cut = qint64(stop - m_begin) > MaxLineSize;
                line.data = line.cut ? data + stop : data + m_begin;
                line.size = line.cut ? 0 : int(stop - m_begin);
                m_begin = stop;
                return true;
            }
            searchedTo = m_bufferStart + qint64(m_end);
        }
        // With no newline in more than MaxLineSize unread bytes, skipLongLine() drops the line
        // instead of the buffer growing further.
        if (qint64(m_end - m_begin) > MaxLineSize) {
            return skipLongLine(line);
        }
        if (!fill()) {
            if (m_begin == m_end) {
                return false;
            }
            // At the end, a remaining tail without "\n" is the last line, handed out unterminated.
            line.offset = m_bufferStart + qint64(m_begin);
            line.data = m_buffer.data() + m_begin;
            line.size = int(m_end - m_begin);
            line.terminated = false;
            m_begin = m_end;
            return true;
        }
    }
}
