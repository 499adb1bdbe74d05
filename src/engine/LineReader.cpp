#include "LineReader.h"

#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A mapping holds this many blocks: few remaps per file, little resident at a time.
constexpr qint64 BlocksPerWindow = 16;

qint64 pageSize()
{
    static const qint64 size = std::max<qint64>(::sysconf(_SC_PAGESIZE), 4096);
    return size;
}

qint64 roundUpToPage(qint64 offset)
{
    const qint64 page = pageSize();
    return (offset + page - 1) / page * page;
}

// The mappings of all readers, as address ranges the bus error handler may repair.
// Lock-free: the handler runs inside any thread at any moment. A slot is claimed by
// setting its start; only the reader that owns a mapping touches it, so a fault inside
// a range always comes after the range was fully recorded.
constexpr int GuardSlots = 256;
std::atomic<uintptr_t> guardStart[GuardSlots];
std::atomic<uintptr_t> guardEnd[GuardSlots];
struct sigaction previousBusAction;
std::once_flag busHandlerOnce;
bool busHandlerInstalled = false;

// A truncated file has no pages beyond its new end, and touching them in a mapping raises
// SIGBUS. Inside a reader's mapping the missing page is replaced by a page of zeros, so
// the scan reads the rest as junk lines (the next refresh sees the smaller file and
// rebuilds); any other bus error goes where it went before.
void onBusError(int number, siginfo_t *info, void *context)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (int i = 0; i < GuardSlots; ++i) {
        const uintptr_t start = guardStart[i].load(std::memory_order_acquire);
        if (start != 0 && address >= start && address < guardEnd[i].load(std::memory_order_acquire)) {
            const uintptr_t page = address - address % uintptr_t(pageSize());
            if (::mmap(reinterpret_cast<void *>(page), size_t(pageSize()), PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                != MAP_FAILED) {
                return;
            }
            break;
        }
    }
    if ((previousBusAction.sa_flags & SA_SIGINFO) && previousBusAction.sa_sigaction) {
        previousBusAction.sa_sigaction(number, info, context);
        return;
    }
    if (!(previousBusAction.sa_flags & SA_SIGINFO) && previousBusAction.sa_handler != SIG_DFL
        && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(number);
        return;
    }
    // The default action: the faulting access runs again and ends the process as it would have.
    struct sigaction fallback {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
}

bool installBusHandler()
{
    std::call_once(busHandlerOnce, [] {
        struct sigaction action {
        };
        action.sa_sigaction = &onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        busHandlerInstalled = ::sigaction(SIGBUS, &action, &previousBusAction) == 0;
    });
    return busHandlerInstalled;
}

int guard(const void *map, size_t length)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(map);
    for (int i = 0; i < GuardSlots; ++i) {
        uintptr_t expected = 0;
        if (guardStart[i].load(std::memory_order_relaxed) == 0
            && guardStart[i].compare_exchange_strong(expected, start, std::memory_order_acq_rel)) {
            guardEnd[i].store(start + length, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void unguard(const void *map)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(map);
    for (int i = 0; i < GuardSlots; ++i) {
        if (guardStart[i].load(std::memory_order_acquire) == start) {
            guardEnd[i].store(0, std::memory_order_release);
            guardStart[i].store(0, std::memory_order_release);
            return;
        }
    }
}
}

LineReader::LineReader(QIODevice &device, qint64 blockSize, Access access)
    : m_device(device)
    , m_blockSize(blockSize > 0 ? blockSize : DefaultBlock)
{
    m_bufferStart = device.pos();
    auto *file = qobject_cast<QFileDevice *>(&device);
    struct stat st {
    };
    if (access == Mapped && file && file->handle() >= 0 && ::fstat(file->handle(), &st) == 0 && S_ISREG(st.st_mode)
        && st.st_size > 0 && installBusHandler()) {
        m_fd = file->handle();
        m_mapLimit = st.st_size;
        m_window = size_t(roundUpToPage(m_blockSize * BlocksPerWindow));
    }
}

LineReader::~LineReader()
{
    unmap();
}

void LineReader::unmap()
{
    if (m_map) {
        unguard(m_map);
        ::munmap(m_map, m_mapLength);
        m_map = nullptr;
        m_mapLength = 0;
    }
}

void LineReader::leaveMapping(qint64 position)
{
    unmap();
    m_fd = -1;
    m_mapLimit = 0;
    m_bufferStart = position;
    m_begin = m_end = 0;
    m_data = m_buffer.data();
    m_atEnd = !m_device.seek(position);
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
    if (isMapped()) {
        // The next fill maps a window at the new position.
        unmap();
        m_data = nullptr;
        m_bufferStart = offset;
        m_begin = m_end = 0;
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
    return isMapped() ? fillMapped() : fillBuffered();
}

bool LineReader::fillBuffered()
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
    m_data = m_buffer.data();
    const qint64 got = m_device.read(m_buffer.data() + m_end, qint64(m_buffer.size() - Padding - m_end));
    if (got <= 0) {
        m_atEnd = true;
        return false;
    }
    m_end += size_t(got);
    return true;
}

bool LineReader::fillMapped()
{
    const qint64 position = m_bufferStart + qint64(m_begin);
    const size_t pending = m_end - m_begin; // unread bytes of the window, without a "\n"
    // A file that shrank since the reader was made is read, and found short, the ordinary way.
    struct stat st {
    };
    if (position >= m_mapLimit || ::fstat(m_fd, &st) != 0 || st.st_size < m_mapLimit) {
        leaveMapping(position);
        return fillBuffered();
    }
    const qint64 page = pageSize();
    const qint64 start = position - position % page;
    // A line longer than half a window gets a bigger one.
    while (qint64(pending) * 2 + page > qint64(m_window)) {
        m_window *= 2;
    }
    const qint64 wanted = std::min<qint64>(start + qint64(m_window), m_mapLimit);
    // Bytes past the file's end in its last page read as zeros; the pages after it do not exist.
    const qint64 readable = roundUpToPage(wanted);
    const qint64 dataEnd = std::min<qint64>(wanted, readable - qint64(Padding));
    if (dataEnd <= position + qint64(pending)) {
        // The last bytes of the file lie too close to the end of its last page.
        leaveMapping(position);
        return fillBuffered();
    }
    unmap();
    void *map = ::mmap(nullptr, size_t(readable - start), PROT_READ, MAP_SHARED | MAP_POPULATE, m_fd, start);
    if (map == MAP_FAILED) {
        leaveMapping(position);
        return fillBuffered();
    }
    if (guard(map, size_t(readable - start)) < 0) {
        ::munmap(map, size_t(readable - start));
        leaveMapping(position);
        return fillBuffered();
    }
    m_map = map;
    m_mapLength = size_t(readable - start);
    m_data = static_cast<const char *>(map);
    m_bufferStart = start;
    m_begin = size_t(position - start);
    m_end = size_t(dataEnd - start);
    return true;
}

bool LineReader::next(JournalLine &line)
{
    // Searched up to here without a "\n"; an absolute offset, since a fill moves the window.
    qint64 searchedTo = position();
    for (;;) {
        const size_t searched = size_t(std::max<qint64>(searchedTo - m_bufferStart, qint64(m_begin)));
        if (searched < m_end) {
            const void *newline = std::memchr(m_data + searched, '\n', m_end - searched);
            if (newline) {
                const size_t stop = size_t(static_cast<const char *>(newline) - m_data) + 1;
                line.offset = m_bufferStart + qint64(m_begin);
                line.data = m_data + m_begin;
                line.size = int(stop - m_begin);
                line.terminated = true;
                m_begin = stop;
                return true;
            }
            searchedTo = m_bufferStart + qint64(m_end);
        }
        if (!fill()) {
            if (m_begin == m_end) {
                return false;
            }
            line.offset = m_bufferStart + qint64(m_begin);
            line.data = m_data + m_begin;
            line.size = int(m_end - m_begin);
            line.terminated = false;
            m_begin = m_end;
            return true;
        }
    }
}
