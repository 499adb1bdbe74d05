#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// The journal side of the rotation soak: a writer thread appends numbered events to the
// main log at a steady rate, as syslog-ng does (one O_APPEND descriptor, some lines in
// two writes so that a reader can meet half a line), and a rotator thread rotates the
// log at random intervals with logrotate's three habits in turn.
//
// Threads: start() runs both threads; stop() ends and joins them. m_mutex orders every
// write against a rotation, so a rotation never splits a line and the file each event
// went into is known exactly. The follower's progress is read through an atomic only:
// the rotator may hold m_mutex while it waits for the follower.
class SoakJournal
{
public:
    enum Habit : quint8 { RenameAndCreate, CopyTruncate, Truncate, HabitCount };
    static const char *habitName(Habit habit);

    struct Options {
        QString path; // the main log; the rotated copy is path + ".1"
        double rate = 500; // events per second
        int minIntervalMs = 200; // between rotations
        int maxIntervalMs = 5000;
        // Before each rotation, wait (writer held) until the follower has seen everything
        // written, so that every event must be seen; otherwise events a rotation takes away
        // before a refresh are expected to be missed.
        bool strict = true;
        int strictWaitMs = 15000;
        int splitEvery = 37; // every n-th line is written in two parts
        quint32 seed = 14;
    };

    // One file that lived at the main path: from one rotation (or the start) to the next.
    struct Generation {
        qint64 firstSeq = 1; // the first event written into it
        qint64 startMs = 0; // since the start of the run
        Habit startedBy = HabitCount; // HabitCount for the first file
    };

    struct Written {
        qint64 atMs = 0; // since the start of the run
        quint32 generation = 0;
    };

    // lastSeen: the highest event number the follower has seen (for strict rotations).
    SoakJournal(const Options &options, const std::atomic<qint64> &lastSeen);
    ~SoakJournal();
    SoakJournal(const SoakJournal &) = delete;
    SoakJournal &operator=(const SoakJournal &) = delete;

    // Creates the main log (empty) and starts the threads; false when the log cannot be made.
    bool start();
    void stop();

    // Milliseconds since start() on the steady clock; any thread.
    qint64 elapsedMs() const;

    // After stop(): the record of the run. Event n is written[n - 1].
    const std::vector<Written> &written() const
    {
        return m_written;
    }
    const std::vector<Generation> &generations() const
    {
        return m_generations;
    }
    int rotations(Habit habit) const
    {
        return m_rotations[habit];
    }
    int strictWaitsTimedOut() const
    {
        return m_strictTimeouts;
    }
    int writeErrors() const
    {
        return m_writeErrors;
    }
    // Number of the last event written; any thread.
    qint64 lastWritten() const
    {
        return m_lastWritten.load();
    }

private:
    void writeLoop();
    void rotateLoop();
    void rotate(Habit habit); // with m_mutex held
    bool writeAll(const char *data, size_t size); // with m_mutex held
    QByteArray line(qint64 seq);
    // Sleeps up to ms, returning early (false) when stopping.
    bool pause(int ms);

    const Options m_options;
    const std::atomic<qint64> &m_lastSeen;
    std::chrono::steady_clock::time_point m_start;
    std::atomic<bool> m_stopping{false};
    std::thread m_writer;
    std::thread m_rotator;

    std::mutex m_mutex; // guards everything below except the atomics
    int m_fd = -1; // the writer's descriptor of the main log
    std::vector<Written> m_written;
    std::vector<Generation> m_generations;
    int m_rotations[HabitCount] = {};
    int m_strictTimeouts = 0;
    int m_writeErrors = 0;
    std::mt19937 m_writerRandom; // writer thread only
    std::atomic<qint64> m_lastWritten{0};
};
