/*
 * Checks that the process-wide lookup tables give the same answers when several threads use them
 * for the first time at once. Each thread turns every sample line into one text per line, forty
 * times over. The first round is its baseline, and any later round that differs overwrites the
 * entry with a marked text. After all threads have joined, the main thread builds the reference on
 * finished tables and compares every thread's list with it entry by entry.
 */
#include "CoreTestMain.h"

#include "AuxParRegistry.h"
#include "Dictionary.h"
#include "Event.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Lines that reach every process-wide table: sources, groups, signals, MAC labels,
// syslog months and the three body date sources.
const char *const lines[] = {
    R"({"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"ws1","PRIORITY":"notice","MSG":{"pam":{"message_id":"1","auid":1000,"result":"success","rhost":"gate","extra":"x"}}})",
    R"({"DATE":"Mar  5 07:08:09","PRIORITY":"err","MSG":{"sshd":{"subj":"1:2:5:0:0","signal":9,"state":true}}})",
    R"({"MSG":{"udev":{"unixtime":1704067200,"addr":"10.0.0.1","devname":"sdb"}}})",
    R"({"MSG":{"nosuch":{"end_time":1719792000,"time":"not a date"}}})",
    R"({"MSG":{"a":{},"b":{}}})",
    "not json",
};

// Everything a reader shows of one line, as one text.
QString describe(const QByteArray &line)
{
    // A null result means the line was refused; "rejected" keeps one entry per input line, so
    // indexes still match the lines array.
    const std::unique_ptr<Event> event = Event::fromJsonLine(line);
    if (!event)
        return QStringLiteral("rejected");
    QStringList parts{event->dateTime().toString(Qt::ISODate),
                      QString::number(event->priority()),
                      event->sourceText(),
                      Dictionary::instance().priorityName(event->priority())};
    // Every parameter adds a part even when its text is empty, so a given part always sits at the
    // same position for the same line.
    for (const auto &parameter : event->parameters())
        parts.append(parameter->text());
    for (const auto &group : event->groups())
        parts.append(group->title + QLatin1Char('=') + group->value);
    return parts.join(QLatin1Char('|'));
}

// Entry i always belongs to lines[i], which lets the test compare lists index by index.
QStringList describeAll()
{
    QStringList result;
    for (const char *line : lines)
        result.append(describe(QByteArray(line)));
    return result;
}
}

class ConcurrencyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstUseOnSeveralThreads();
};

void ConcurrencyTest::firstUseOnSeveralThreads()
{
    // Nothing in this process has touched the tables (or Qt's date and locale data) yet:
    // the threads race to build them.
    constexpr int threadCount = 6;
    constexpr int rounds = 40;
    // Each thread counts itself down and then spins until the count reaches zero, so none begins
    // parsing before all six exist; this makes them race on the first use of the tables.
    std::atomic<int> waiting{threadCount};
    // Only thread t writes results[t], so no lock is needed; the main thread reads the results
    // only after join().
    std::vector<QStringList> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int round = 0; round < rounds; ++round) {
                const QStringList described = describeAll();
                // Round 0 stores the baseline; later rounds are compared against it.
                if (round == 0) {
                    results[t] = described;
                    continue;
                }
                for (int i = 0; i < described.size(); ++i) {
                    // value(i) returns an empty string past the end of the baseline; the marked
                    // text can never match the reference, so the later QCOMPARE fails and shows
                    // which line changed.
                    if (described.at(i) != results[t].value(i))
                        results[t][i] = QStringLiteral("changed between rounds: ") + described.at(i);
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    // Built after every thread has finished, so the tables are fully set up and this list serves
    // as the reference.
    const QStringList expected = describeAll();
    // One entry per sample line: six.
    QCOMPARE(expected.size(), int(sizeof(lines) / sizeof(lines[0])));
    // These two checks prove the tables were actually filled, with the pam source title and signal
    // 9's name, not merely equally empty in every thread.
    QVERIFY(expected.at(0).contains(QStringLiteral("Pluggable authentication modules")));
    QVERIFY(expected.at(1).contains(QStringLiteral("SIGKILL")));
    // The line whose MSG has two members is refused.
    QCOMPARE(expected.at(4), QStringLiteral("rejected"));
    for (const QStringList &result : results) {
        QCOMPARE(result.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(result.at(i), expected.at(i));
    }
}

KELV_CORE_TEST_MAIN(ConcurrencyTest, "en_US.UTF-8", KELV_CORE_FIXTURE_ROOT)

#include "concurrencytest.moc"
