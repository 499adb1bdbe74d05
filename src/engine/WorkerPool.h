#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The one way the program runs work on several threads: a fixed set of std::threads
// that take the items of a run in order, each item once, together with the thread that
// asked for the run. The threads live as long as the pool, so what they keep per thread
// (parsers, caches of texts) lasts from run to run.
//
// Threads: run() may be called from any thread, one run at a time per pool (a second
// caller waits for the first). Destroy the pool on a thread that is not running it.
class WorkerPool
{
public:
    // threads: the threads that take part in a run, the caller's included; 0 means one
    // per processor. Fewer are used when the system refuses to start more.
    explicit WorkerPool(unsigned threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Threads taking part in a run, the caller's included; at least 1.
    unsigned size() const
    {
        return unsigned(m_threads.size()) + 1;
    }

    // Runs work(0) .. work(count - 1), handing the indices out in order to whichever
    // thread is free; returns when every item has returned. own, when given, runs first
    // on the calling thread while the pool's threads start on the items (for what must
    // stay on the caller's thread, such as writing out or painting); then the caller
    // takes items too. An exception thrown by an item or by own does not stop the
    // others; the first one is rethrown here at the end.
    void run(size_t count, const std::function<void(size_t index)> &work, const std::function<void()> &own = {});

    // The processors of the machine, at least 1.
    static unsigned processors();

private:
    void serve();
    void drain();

    std::vector<std::thread> m_threads;
    std::mutex m_runMutex; // held for a whole run
    std::mutex m_mutex; // guards everything below but m_next
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(size_t)> *m_work = nullptr;
    size_t m_count = 0;
    std::atomic<size_t> m_next{0}; // the next index of the current run
    quint64 m_round = 0;
    size_t m_busy = 0; // own threads still in the current run
    std::exception_ptr m_failure; // the first exception of the current run
    bool m_quit = false;
};
