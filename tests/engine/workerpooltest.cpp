#include "EngineTestSupport.h"

#include "Event.h"
#include "WorkerPool.h"

#include <QSemaphore>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace EngineFixture;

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
