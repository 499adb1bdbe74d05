#include "EventStream.h"

#include "Event.h"

namespace EventStream
{
unsigned threadCount()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, 8u);
}

std::unique_ptr<Event> decode(const char *line, size_t size)
{
    return Event::fromJsonLine(QByteArray::fromRawData(line, int(size)));
}

WorkerPool::WorkerPool(unsigned threads)
{
    for (unsigned i = 1; i < std::max(threads, 1u); ++i)
        m_threads.emplace_back(&WorkerPool::serve, this, size_t(i));
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void WorkerPool::run(size_t count, const std::function<void(size_t index)> &work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work = &work;
        m_count = count;
        m_busy = m_threads.size();
        ++m_round;
    }
    m_wake.notify_all();
    if (count > 0)
        work(0);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
    m_work = nullptr;
}

void WorkerPool::serve(size_t index)
{
    quint64 seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || m_round != seen; });
        if (m_quit)
            return;
        seen = m_round;
        const std::function<void(size_t)> *work = m_work;
        const bool mine = index < m_count;
        lock.unlock();
        if (mine)
            (*work)(index);
        lock.lock();
        if (--m_busy == 0)
            m_done.notify_one();
    }
}
}
