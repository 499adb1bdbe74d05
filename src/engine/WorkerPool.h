#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

// The one way the program runs work on several threads: a fixed set of std::threads
// that take the items of a run in order, each item once, together with the thread that
// asked for the run. The threads live as long as the pool, so what they keep per thread
// (parsers, caches of texts) lasts from run to run; shared() is the pool of the process,
// which every parser uses, so that no scan starts threads of its own.
//
// Threads: run() may be called from any thread, by several callers at once and from
// inside an item of another run on the same pool. A caller never waits for an item that
// no thread has started: whatever is left of its run when the pool's threads are busy
// elsewhere, it does itself, so runs nested or side by side cannot wait on each other.
// The pool's threads go to the runs in the order they were asked for. Destroy a pool on
// a thread that is not running it; m_mutex guards the runs and their counts of helpers.
class WorkerPool
{
public:
    // threads: the threads that take part in a run, the caller's included; 0 means one
    // per processor. Fewer are used when the system refuses to start more.
    explicit WorkerPool(unsigned threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The pool of the process: one thread per processor, the caller's included. Made at
    // first use and never destroyed: its threads wait for work until the process ends, so
    // that no exit waits on a scan nor destroys what a thread still holds.
    static WorkerPool &shared();

    // Threads taking part in a run, the caller's included; at least 1.
    unsigned size() const
    {
        return unsigned(m_threads.size()) + 1;
    }

    // Runs work(0) .. work(count - 1), handing the indices out in order to whichever
    // thread is free; returns when every item has returned. own, when given, runs first
    // on the calling thread while the pool's threads start on the items (for what must
    // stay on the caller's thread, such as writing out or painting); then the caller
    // takes items too. own must not wait for an item: the pool's threads may all be busy
    // with other runs. At most limit threads take part, the caller's included (0: all of
    // the pool's). An exception thrown by an item or by own does not stop the others; the
    // first one is rethrown here at the end.
    void run(size_t count, const std::function<void(size_t index)> &work, const std::function<void()> &own = {}, unsigned limit = 0);

    // The processors of the machine, at least 1.
    static unsigned processors();

private:
    // One call of run(), on its caller's stack; listed in m_runs while helpers may join it.
    struct Run {
        const std::function<void(size_t)> *work = nullptr;
        size_t count = 0;
        std::atomic<size_t> next{0}; // the next index to hand out
        size_t helpers = 0; // the pool's threads taking items of it now; m_mutex
        size_t maxHelpers = 0;
        std::exception_ptr failure; // the first exception; m_mutex
    };
    void serve();
    void drain(Run &run);
    // A listed run with items left and room for a helper; null when none. m_mutex held.
    Run *openRun();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex; // guards m_runs, m_quit and the helpers and failures of the runs
    std::condition_variable m_wake; // a run was listed, or the pool ends
    std::condition_variable m_done; // a helper left a run
    std::list<Run *> m_runs; // oldest first
    bool m_quit = false;
};
