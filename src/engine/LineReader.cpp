#include "LineReader.h"

#include <QIODevice>

#include <cstring>

LineReader::LineReader(QIODevice &device, qint64 blockSize)
    : m_device(device)
    , m_blockSize(blockSize > 0 ? blockSize : DefaultBlock)
{
    m_bufferStart = device.pos();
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
    if (!m_device.seek(offset)) {
        return false;
    }
    m_bufferStart = offset;
    m_begin = m_end = 0;
    m_atEnd = false;
    return true;
}

bool LineReader::fill()
{
    if (m_atEnd) {
        return false;
    }
    // Keep the unread tail at the front; grow only when one line fills the whole buffer.
    if (m_begin > 0) {
        const size_t rest = m_end - m_begin;
        if (rest > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, rest);
        }
        m_bufferStart += qint64(m_begin);
        m_begin = 0;
        m_end = rest;
    }
    // The buffer always ends in Padding bytes that are never filled.
    if (m_buffer.size() < size_t(m_blockSize) + Padding) {
        m_buffer.resize(size_t(m_blockSize) + Padding);
    } else if (m_end + Padding == m_buffer.size()) {
        m_buffer.resize((m_buffer.size() - Padding) * 2 + Padding);
    }
    const qint64 got = m_device.read(m_buffer.data() + m_end, qint64(m_buffer.size() - Padding - m_end));
    if (got <= 0) {
        m_atEnd = true;
        return false;
    }
    m_end += size_t(got);
    return true;
}

bool LineReader::next(JournalLine &line)
{
    size_t searched = m_begin;
    for (;;) {
        if (searched < m_end) {
            const void *newline = std::memchr(m_buffer.data() + searched, '\n', m_end - searched);
            if (newline) {
                const size_t stop = size_t(static_cast<const char *>(newline) - m_buffer.data()) + 1;
                line.offset = m_bufferStart + qint64(m_begin);
                line.data = m_buffer.data() + m_begin;
                line.size = int(stop - m_begin);
                line.terminated = true;
                m_begin = stop;
                return true;
            }
            searched = m_end;
        }
        const size_t consumedBefore = m_begin;
        if (!fill()) {
            if (m_begin == m_end) {
                return false;
            }
            line.offset = m_bufferStart + qint64(m_begin);
            line.data = m_buffer.data() + m_begin;
            line.size = int(m_end - m_begin);
            line.terminated = false;
            m_begin = m_end;
            return true;
        }
        // fill() moved the unread bytes to the front; continue the search where it stopped.
        searched -= consumedBefore;
    }
}
