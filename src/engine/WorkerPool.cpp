#include "WorkerPool.h"

#include <algorithm>
#include <system_error>

WorkerPool::WorkerPool(unsigned threads)
{
    const unsigned wanted = threads > 0 ? threads : processors();
    m_threads.reserve(wanted - 1);
    for (unsigned i = 1; i < wanted; ++i) {
        try {
            m_threads.emplace_back(&WorkerPool::serve, this);
        } catch (const std::system_error &) {
            // No more threads to be had: the ones there share the work.
            break;
        }
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads) {
        thread.join();
    }
}

unsigned WorkerPool::processors()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

void WorkerPool::drain()
{
    const std::function<void(size_t)> &work = *m_work;
    const size_t count = m_count;
    for (size_t index = m_next.fetch_add(1); index < count; index = m_next.fetch_add(1)) {
        try {
            work(index);
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_failure) {
                m_failure = std::current_exception();
            }
        }
    }
}

void WorkerPool::run(size_t count, const std::function<void(size_t index)> &work, const std::function<void()> &own)
{
    std::lock_guard<std::mutex> running(m_runMutex);
    // A single item and nothing of the caller's own, or no thread to share with: no need
    // to wake anyone.
    const bool shared = !m_threads.empty() && (count > 1 || (count == 1 && own));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work = &work;
        m_count = count;
        m_next.store(0);
        m_failure = nullptr;
        if (shared) {
            m_busy = m_threads.size();
            ++m_round;
        }
    }
    if (shared) {
        m_wake.notify_all();
    }
    if (own) {
        try {
            own();
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_failure) {
                m_failure = std::current_exception();
            }
        }
    }
    drain();
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] {
            return m_busy == 0;
        });
        m_work = nullptr;
        failure = m_failure;
        m_failure = nullptr;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void WorkerPool::serve()
{
    quint64 seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] {
            return m_quit || m_round != seen;
        });
        if (m_quit) {
            return;
        }
        seen = m_round;
        lock.unlock();
        drain();
        lock.lock();
        if (--m_busy == 0) {
            m_done.notify_one();
        }
    }
}
