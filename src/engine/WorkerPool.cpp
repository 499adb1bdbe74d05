/*
 * Each call of run() lists a Run that lives on its caller's stack in m_runs and wakes pool
 * threads. The caller and any helpers then pull indices from that Run's atomic counter through
 * drain(). Each thread in serve() joins the oldest open run under m_mutex, counts itself in
 * helpers and drains without the lock. run() unlists its Run before waiting on m_done for helpers
 * to reach zero, so no thread joins a Run after its frame is gone.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <system_error>

WorkerPool::WorkerPool(unsigned threads)
{
    const unsigned wanted = threads > 0 ? threads : processors();
    // The caller counts as one of the wanted threads, so only wanted - 1 are started; processors()
    // never returns 0.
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

WorkerPool &WorkerPool::shared()
{
    static WorkerPool *const pool = new WorkerPool();
    return *pool;
}

unsigned WorkerPool::processors()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

void WorkerPool::drain(Run &run)
{
    const std::function<void(size_t)> &work = *run.work;
    // fetch_add gives each index to exactly one thread; past count, further calls only push next
    // higher, which openRun() reads as no items left.
    for (size_t index = run.next.fetch_add(1); index < run.count; index = run.next.fetch_add(1)) {
        try {
            work(index);
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!run.failure) {
                run.failure = std::current_exception();
            }
        }
    }
}

WorkerPool::Run *WorkerPool::openRun()
{
    for (Run *run : m_runs) {
        if (run->helpers < run->maxHelpers && run->next.load() < run->count) {
            return run;
        }
    }
    return nullptr;
}

void WorkerPool::run(size_t count, const std::function<void(size_t index)> &work, const std::function<void()> &own, unsigned limit)
{
    Run run;
    run.work = &work;
    run.count = count;
    // With limit 3 and seven pool threads, maxHelpers is min(7, 2) = 2, and the caller makes the
    // third.
    run.maxHelpers = std::min<size_t>(m_threads.size(), limit > 0 ? limit - 1 : m_threads.size());
    // A single item and nothing of the caller's own, or no thread to share with: no need
    // to wake anyone.
    const bool shared = run.maxHelpers > 0 && (count > 1 || (count == 1 && own));
    if (shared) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_runs.push_back(&run);
        }
        // When every pool thread may help, one broadcast does it; otherwise only maxHelpers
        // sleepers are woken.
        if (run.maxHelpers >= m_threads.size()) {
            m_wake.notify_all();
        } else {
            for (size_t i = 0; i < run.maxHelpers; ++i) {
                m_wake.notify_one();
            }
        }
    }
    if (own) {
        try {
            own();
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!run.failure) {
                run.failure = std::current_exception();
            }
        }
    }
    drain(run);
    // Every item is taken: only those that helpers are running now are left to wait for.
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (shared) {
            // Unlisting before the wait keeps new helpers out, so helpers can only fall.
            m_runs.remove(&run);
            m_done.wait(lock, [&run] {
                return run.helpers == 0;
            });
        }
        failure = run.failure;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void WorkerPool::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Run *run = nullptr;
        m_wake.wait(lock, [&] {
            // run is assigned under the lock, so the run found here is the one joined below.
            return m_quit || (run = openRun()) != nullptr;
        });
        if (m_quit) {
            return;
        }
        // Listed runs stay alive until their helpers have left.
        ++run->helpers;
        lock.unlock();
        drain(*run);
        lock.lock();
        if (--run->helpers == 0) {
            m_done.notify_all();
        }
    }
}
