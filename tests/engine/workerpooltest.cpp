#include "EngineTestSupport.h"

#include "Event.h"
#include "FilteringLogParser.h"
#include "LogParser.h"
#include "WorkerPool.h"

#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace EngineFixture;

namespace
{
// A number of the calling thread's own, never given to another thread (thread ids are
// reused once a thread has ended).
int threadSerial()
{
    static std::atomic<int> serials{0};
    thread_local const int serial = ++serials;
    return serial;
}

// The threads that took part in something, by their serials.
class ThreadsSeen
{
public:
    void note()
    {
        const int serial = threadSerial();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serials.insert(serial);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_serials.size();
    }

private:
    std::mutex m_mutex;
    std::set<int> m_serials;
};

// The records a scan hands out, and the threads that read them.
class RecordThreads : public AbstractLogParser::IndexedLines
{
public:
    explicit RecordThreads(ThreadsSeen &seen)
        : m_seen(seen)
    {
    }
    void indexed(qint64, const Event &) override
    {
        m_seen.note();
        records.fetch_add(1);
    }
    void rangeRead(qint64, qint64) override
    {
    }
    std::atomic<int> records{0};

private:
    ThreadsSeen &m_seen;
};
}

class WorkerPoolTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyItemOnce_data()
    {
        QTest::addColumn<unsigned>("threads");
        QTest::addColumn<int>("count");
        QTest::newRow("caller alone") << 1u << 1000;
        QTest::newRow("two threads") << 2u << 1000;
        QTest::newRow("more threads than items") << 8u << 3;
        QTest::newRow("one per processor") << 0u << 1000;
        QTest::newRow("no items") << 4u << 0;
    }

    // Every index runs exactly once and is done when run returns, run after run.
    void everyItemOnce()
    {
        QFETCH(unsigned, threads);
        QFETCH(int, count);
        WorkerPool pool(threads);
        QCOMPARE(pool.size(), threads == 0 ? WorkerPool::processors() : threads);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            pool.run(size_t(count), [&runs](size_t index) {
                runs[index].fetch_add(1);
            });
            for (const std::atomic<int> &times : runs) {
                QCOMPARE(times.load(), 1);
            }
        }
    }

    // own stays on the calling thread and the pool's threads work meanwhile: own waits
    // for an item that only another thread can have done.
    void ownRunsBesideTheItems()
    {
        WorkerPool pool(3);
        QSemaphore itemDone;
        std::atomic<int> items{0};
        std::thread::id ownThread;
        bool sawItem = false;
        pool.run(
            20,
            [&](size_t) {
                items.fetch_add(1);
                itemDone.release();
            },
            [&] {
                ownThread = std::this_thread::get_id();
                sawItem = itemDone.tryAcquire(1, 5000);
            });
        QCOMPARE(ownThread, std::this_thread::get_id());
        QVERIFY(sawItem);
        QCOMPARE(items.load(), 20);
    }

    // A failing item does not stop the others; the failure reaches the caller at the end,
    // and the pool goes on serving.
    void failureComesBackAfterTheRest()
    {
        WorkerPool pool(2);
        std::atomic<int> done{0};
        bool thrown = false;
        try {
            pool.run(100, [&done](size_t index) {
                if (index == 7) {
                    throw std::runtime_error("item 7");
                }
                done.fetch_add(1);
            });
        } catch (const std::runtime_error &error) {
            thrown = QByteArray(error.what()) == "item 7";
        }
        QVERIFY(thrown);
        QCOMPARE(done.load(), 99);
        pool.run(10, [&done](size_t) {
            done.fetch_add(1);
        });
        QCOMPARE(done.load(), 109);
    }

    // Runs side by side and runs inside items of other runs share the process's pool:
    // every item runs once, no caller waits on another, and no thread is added.
    void sharedPoolNestedAndParallel()
    {
        WorkerPool &pool = WorkerPool::shared();
        QCOMPARE(&pool, &WorkerPool::shared());
        QCOMPARE(pool.size(), WorkerPool::processors());
        ThreadsSeen seen;
        constexpr int Callers = 4;
        constexpr int Rounds = 20;
        constexpr size_t Outer = 16;
        constexpr size_t Inner = 8;
        std::atomic<int> inner{0};
        std::atomic<int> outer{0};
        const auto caller = [&] {
            for (int round = 0; round < Rounds; ++round) {
                pool.run(Outer, [&](size_t) {
                    seen.note();
                    outer.fetch_add(1);
                    pool.run(Inner, [&](size_t) {
                        seen.note();
                        inner.fetch_add(1);
                    });
                });
            }
        };
        std::vector<std::thread> callers;
        for (int i = 0; i < Callers; ++i) {
            callers.emplace_back(caller);
        }
        for (std::thread &thread : callers) {
            thread.join();
        }
        QCOMPARE(outer.load(), Callers * Rounds * int(Outer));
        QCOMPARE(inner.load(), Callers * Rounds * int(Outer * Inner));
        QVERIFY(seen.count() <= size_t(Callers) + pool.size() - 1);
    }

    // Counts and filtered lists, one after another and several at once, are read on the
    // same few threads: the pool's and the callers'.
    void scansShareThePool()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("journal"));
        const QByteArray journal = mixedJournal(6000, 5);
        QVERIFY(writeFile(path, journal));
        FilterPack pack;
        pack.checkId = true;
        pack.id = QStringLiteral("session_open");
        const auto expected = [&](const FilterPack *filter) {
            std::unique_ptr<AbstractLogParser> parser;
            if (filter) {
                parser = std::make_unique<FilteringLogParser>(path, *filter);
            } else {
                parser = std::make_unique<LogParser>(path);
            }
            parser->setWorkerCount(1);
            return parser->count();
        };
        const int all = expected(nullptr);
        const int sessions = expected(&pack);
        QVERIFY(all > 3000);
        QVERIFY(sessions > 100 && sessions < all);

        ThreadsSeen seen;
        std::atomic<int> wrong{0};
        // Each scan reads the whole log in several ranges, the cache aside (the records
        // are wanted).
        const auto scan = [&](bool filtered) {
            std::unique_ptr<AbstractLogParser> parser;
            if (filtered) {
                parser = std::make_unique<FilteringLogParser>(path, pack);
            } else {
                parser = std::make_unique<LogParser>(path);
            }
            parser->setWorkerCount(4);
            RecordThreads records(seen);
            parser->setIndexedLines(&records);
            const int want = filtered ? sessions : all;
            if (parser->count() != want || records.records.load() != want) {
                wrong.fetch_add(1);
            }
            parser->setIndexedLines(nullptr);
        };
        for (int round = 0; round < 6; ++round) {
            scan(round % 2 == 1);
        }
        constexpr int Callers = 3;
        std::vector<std::thread> callers;
        for (int i = 0; i < Callers; ++i) {
            callers.emplace_back([&scan, i] {
                for (int round = 0; round < 4; ++round) {
                    scan((round + i) % 2 == 1);
                }
            });
        }
        for (std::thread &thread : callers) {
            thread.join();
        }
        QCOMPARE(wrong.load(), 0);
        QVERIFY2(seen.count() <= size_t(Callers) + 1 + WorkerPool::shared().size() - 1, qPrintable(QString::number(seen.count())));
    }

    // Records read on the pool's threads, whose fast readers keep state from line to line,
    // equal the records read one by one on this thread.
    void recordsReadOnThePool()
    {
        const QByteArray journal = mixedJournal(3000, 11);
        std::vector<QByteArray> lines;
        for (const QByteArray &line : journal.split('\n')) {
            lines.push_back(line + '\n');
        }
        WorkerPool pool(3);
        std::vector<std::unique_ptr<Event>> records(lines.size());
        for (int round = 0; round < 2; ++round) {
            pool.run(lines.size(), [&](size_t i) {
                records[i] = Event::fromJsonLine(lines[i]);
            });
            int accepted = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::unique_ptr<Event> single = Event::fromJsonLine(lines[i]);
                QCOMPARE(bool(records[i]), bool(single));
                if (single) {
                    ++accepted;
                    QCOMPARE(records[i]->messageId(), single->messageId());
                    QCOMPARE(records[i]->dateTime(), single->dateTime());
                    QCOMPARE(records[i]->priority(), single->priority());
                    QCOMPARE(records[i]->source(), single->source());
                }
            }
            QVERIFY(accepted > 1000);
        }
    }
};

KELV_ENGINE_TEST_MAIN(WorkerPoolTest)
#include "workerpooltest.moc"
