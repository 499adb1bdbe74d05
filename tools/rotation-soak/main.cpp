// Rotation soak: a writer appends numbered events at a steady rate while a rotator
// renames-and-creates, copytruncates and truncates the main log in turn, and the log
// tab's engine follows the file. At the end every written event must have been seen
// exactly once, in the file it was written to; the tool names those lost or doubled.
// A measurement to run by hand for minutes, not a test:
//   rotation-soak --minutes 10 [--rate 500] [--racy]
// Exit status 0 when nothing was lost, doubled or misplaced, 1 otherwise.

#include "SoakFollower.h"
#include "SoakJournal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>

namespace
{
// Runs the event loop until done() holds or ms pass; whether done() held.
bool waitFor(const std::function<bool()> &done, int ms)
{
    // The poll timer tests done() every 20 ms, and the single shot ends the loop after ms in any
    // case. done() is checked before exec, so a condition that already holds returns without
    // running the loop, and once more after it to give the result.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start();
    if (!done()) {
        loop.exec();
    }
    return done();
}

// Each written event falls into exactly one of once, lost, doubled and goneWithRotation; wrongFile
// and outOfOrder are counted per sighting beside them and can overlap with those.
struct Verdicts {
    qint64 once = 0;
    std::vector<qint64> lost;
    std::vector<qint64> doubled;
    std::vector<qint64> goneWithRotation; // racy runs: never in the main log at a refresh
    std::vector<qint64> wrongFile; // taken as part of a file it was not written to
    qint64 outOfOrder = 0;
};

// Runs of consecutive numbers, at most limit of them: "12-19 (file 3, started by truncate at 41.2 s)".
void printRuns(const char *title, const std::vector<qint64> &numbers, const SoakJournal &journal, size_t limit = 20)
{
    if (numbers.empty()) {
        return;
    }
    std::printf("%s:\n", title);
    size_t printed = 0;
    // printed counts runs, not numbers: for 3,4,5,9 the first pass prints 3-5 (3) and the second
    // 9-9 (1), and printing ends after limit runs even if numbers remain.
    for (size_t i = 0; i < numbers.size() && printed < limit; ++printed) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) {
            ++j;
        }
        // Event n is written[n - 1]; its entry gives the write time and the file, and that file's
        // Generation gives the habit that started it.
        const SoakJournal::Written &w = journal.written()[size_t(numbers[i] - 1)];
        const SoakJournal::Generation &g = journal.generations()[w.generation];
        std::printf("  %lld-%lld (%zu) written at %.1f s into file %u, started by %s at %.1f s\n",
                    numbers[i],
                    numbers[j],
                    j - i + 1,
                    w.atMs / 1000.0,
                    w.generation,
                    SoakJournal::habitName(g.startedBy),
                    g.startMs / 1000.0);
        i = j + 1;
    }
}

Verdicts judge(const SoakJournal &journal, const SoakFollower &follower, bool strict)
{
    Verdicts v;
    const std::vector<SoakJournal::Written> &written = journal.written();
    const qint64 total = qint64(written.size());
    // Indexed by event number, so slot 0 stays unused; sightings outside 1..total are skipped
    // entirely and count nowhere.
    std::vector<int> seenCount(size_t(total) + 1, 0);
    // The follower's file numbers must map onto the journal's files one to one, in order:
    // a follower file holding events of two journal files merged them.
    std::map<int, quint32> fileOfFollowerFile;
    qint64 lastSeq = 0;
    for (const SoakFollower::Seen &s : follower.seen()) {
        if (s.seq < 1 || s.seq > total) {
            continue;
        }
        ++seenCount[size_t(s.seq)];
        // Any sighting at or below the highest number so far counts, so a repeated event also adds
        // one here.
        if (s.seq <= lastSeq) {
            ++v.outOfOrder;
        }
        lastSeq = std::max(lastSeq, s.seq);
        const quint32 generation = written[size_t(s.seq - 1)].generation;
        // emplace keeps the first journal generation met for each follower file. If follower file
        // 2 first sees event 900 of generation 3 and later event 1500 of generation 4, then 1500
        // goes to wrongFile.
        const auto known = fileOfFollowerFile.emplace(s.file, generation);
        if (!known.second && known.first->second != generation) {
            v.wrongFile.push_back(s.seq);
        }
    }
    // The last event seen in each journal file: in a racy run, what a rotation took away
    // after it was never in the main log when a refresh looked.
    std::vector<qint64> lastSeenIn(journal.generations().size(), 0);
    // seq rises, so the last assignment leaves the highest seen event of each generation.
    for (qint64 seq = 1; seq <= total; ++seq) {
        if (seenCount[size_t(seq)] > 0) {
            lastSeenIn[written[size_t(seq - 1)].generation] = seq;
        }
    }
    const quint32 lastGeneration = quint32(journal.generations().size() - 1);
    for (qint64 seq = 1; seq <= total; ++seq) {
        const int count = seenCount[size_t(seq)];
        if (count == 1) {
            ++v.once;
        } else if (count > 1) {
            v.doubled.push_back(seq);
        } else {
            const quint32 generation = written[size_t(seq - 1)].generation;
            // In a racy run, an unseen event counts as rotated away only if its file was later
            // replaced and it came after the last event seen from that file. If generation 2 holds
            // 100-199 and 150 was its last seen event, then 151-199 are rotated away while an
            // unseen 120 is lost. In strict runs and in the final file, every unseen event is
            // lost.
            if (!strict && generation != lastGeneration && seq > lastSeenIn[generation]) {
                v.goneWithRotation.push_back(seq);
            } else {
                v.lost.push_back(seq);
            }
        }
    }
    return v;
}

// values is taken by value because nth_element reorders it; the index p times the count is capped
// at the last element, so p 1.0 gives the maximum and p 0.5 over 10 values gives index 5.
int percentile(std::vector<qint64> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qint64(at), values.end());
    return int(values[at]);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rotation-soak"));
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Follows a log through rotations while it is written, and counts the events seen."));
    options.addHelpOption();
    const QCommandLineOption minutes(QStringLiteral("minutes"), QStringLiteral("Length of the run (default 10)."), QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Length of the run in seconds (instead of --minutes)."), QStringLiteral("n"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Events written per second (default 500)."),
                                  QStringLiteral("n"),
                                  QStringLiteral("500"));
    const QCommandLineOption minInterval(QStringLiteral("min-interval"),
                                         QStringLiteral("Shortest time between rotations, ms (default 200)."),
                                         QStringLiteral("ms"),
                                         QStringLiteral("200"));
    const QCommandLineOption maxInterval(QStringLiteral("max-interval"),
                                         QStringLiteral("Longest time between rotations, ms (default 5000)."),
                                         QStringLiteral("ms"),
                                         QStringLiteral("5000"));
    const QCommandLineOption followInterval(QStringLiteral("follow-interval"),
                                            QStringLiteral("Watcher interval of the tab, ms (default 250)."),
                                            QStringLiteral("ms"),
                                            QStringLiteral("250"));
    const QCommandLineOption workers(QStringLiteral("workers"),
                                     QStringLiteral("Index workers (default one per processor)."),
                                     QStringLiteral("n"),
                                     QStringLiteral("0"));
    const QCommandLineOption racy(QStringLiteral("racy"),
                                  QStringLiteral("Rotate without waiting for the follower; events a rotation takes away before any refresh are "
                                                 "counted apart."));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Directory of the log (default a temporary one)."), QStringLiteral("path"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of line lengths and intervals."), QStringLiteral("n"), QStringLiteral("14"));
    options.addOptions({minutes, seconds, rate, minInterval, maxInterval, followInterval, workers, racy, dir, seed});
    options.process(app);

    // QTemporaryDir removes its directory when main returns; with --dir the log stays where it was
    // written.
    QTemporaryDir temporary;
    const QString directory = options.isSet(dir) ? options.value(dir) : temporary.path();
    QDir().mkpath(directory);
    // --seconds takes precedence over --minutes: --seconds 90 gives 90000 ms and --minutes 2.5
    // gives 150000 ms.
    const qint64 runMs = options.isSet(seconds) ? qint64(options.value(seconds).toDouble() * 1000) : qint64(options.value(minutes).toDouble() * 60000);

    SoakJournal::Options journalOptions;
    journalOptions.path = QDir(directory).filePath(QStringLiteral("events"));
    // Clamping keeps the writer's schedule from dividing by zero and keeps the rotation interval
    // range ordered.
    journalOptions.rate = std::max(1.0, options.value(rate).toDouble());
    journalOptions.minIntervalMs = std::max(1, options.value(minInterval).toInt());
    journalOptions.maxIntervalMs = std::max(journalOptions.minIntervalMs, options.value(maxInterval).toInt());
    journalOptions.strict = !options.isSet(racy);
    journalOptions.seed = options.value(seed).toUInt();

    // The follower's clock is the journal's; the journal reads the follower's progress.
    SoakJournal *journalPointer = nullptr;
    // The follower is built first because the journal keeps a reference to its lastSeen; its clock
    // reads the journal through journalPointer, which is null until the journal exists, so times
    // read before then are 0.
    SoakFollower follower(journalOptions.path, std::max(1, options.value(followInterval).toInt()), options.value(workers).toUInt(), [&journalPointer] {
        return journalPointer ? journalPointer->elapsedMs() : 0;
    });
    SoakJournal journal(journalOptions, follower.lastSeen());
    journalPointer = &journal;
    if (!journal.start()) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(journalOptions.path));
        return 2;
    }
    std::fprintf(stderr,
                 "rotation soak: %s for %.0f s at %.0f events/s, %s rotations every %d-%d ms\n",
                 qPrintable(journalOptions.path),
                 runMs / 1000.0,
                 journalOptions.rate,
                 journalOptions.strict ? "strict" : "racy",
                 journalOptions.minIntervalMs,
                 journalOptions.maxIntervalMs);

    QTimer progress;
    progress.setInterval(30000);
    QObject::connect(&progress, &QTimer::timeout, [&] {
        std::fprintf(stderr,
                     "%6.0f s: written %lld, seen up to %lld, files noticed %d\n",
                     journal.elapsedMs() / 1000.0,
                     journal.lastWritten(),
                     follower.lastSeen().load(),
                     follower.filesNoticed());
    });
    progress.start();
    // Running the event loop lets the follower and the 30 s progress timer work during the run;
    // the timeout is one second past runMs, capped at the int range QTimer takes.
    waitFor(
        [&] {
            return journal.elapsedMs() >= runMs;
        },
        int(std::min<qint64>(runMs + 1000, std::numeric_limits<int>::max())));
    progress.stop();
    // Stopping the journal freezes lastWritten, so the target the follower must reach no longer
    // moves.
    journal.stop();

    // The tab must catch up on its own, from the change notifications of the last writes.
    const qint64 last = journal.lastWritten();
    const auto caughtUp = [&] {
        return follower.lastSeen().load() >= last && follower.idle();
    };
    // A failed first wait is followed by an explicit refresh and 20 s more; followedToTheEnd still
    // reports only the first wait, and judging uses whatever was seen by the end.
    const bool followedToTheEnd = waitFor(caughtUp, 10000);
    if (!followedToTheEnd) {
        follower.refresh();
        waitFor(caughtUp, 20000);
    }

    const Verdicts v = judge(journal, follower, journalOptions.strict);
    std::vector<qint64> lags;
    lags.reserve(follower.seen().size());
    for (const SoakFollower::Seen &s : follower.seen()) {
        // Write and sighting times come from the same journal clock; an event seen twice gives two
        // lags.
        if (s.seq >= 1 && s.seq <= qint64(journal.written().size())) {
            lags.push_back(s.atMs - journal.written()[size_t(s.seq - 1)].atMs);
        }
    }
    const int rotations =
        journal.rotations(SoakJournal::RenameAndCreate) + journal.rotations(SoakJournal::CopyTruncate) + journal.rotations(SoakJournal::Truncate);

    std::printf("rotation soak: %.0f s, %.0f events/s, %s rotations every %d-%d ms, follow interval %s ms\n",
                journal.elapsedMs() / 1000.0,
                journalOptions.rate,
                journalOptions.strict ? "strict" : "racy",
                journalOptions.minIntervalMs,
                journalOptions.maxIntervalMs,
                qPrintable(options.value(followInterval)));
    std::printf("events written:            %lld\n", qint64(journal.written().size()));
    std::printf("rotations:                 %d (rename-and-create %d, copytruncate %d, truncate %d)\n",
                rotations,
                journal.rotations(SoakJournal::RenameAndCreate),
                journal.rotations(SoakJournal::CopyTruncate),
                journal.rotations(SoakJournal::Truncate));
    std::printf("seen exactly once:         %lld\n", v.once);
    std::printf("lost:                      %zu\n", v.lost.size());
    std::printf("doubled:                   %zu\n", v.doubled.size());
    std::printf("seen in the wrong file:    %zu\n", v.wrongFile.size());
    std::printf("out of order:              %lld\n", v.outOfOrder);
    if (!journalOptions.strict) {
        std::printf("rotated away unseen:       %zu (written after the last refresh of their file; expected in a racy run)\n", v.goneWithRotation.size());
    } else {
        std::printf("waits for the tab timed out: %d\n", journal.strictWaitsTimedOut());
    }
    std::printf("followed to the end:       %s\n", followedToTheEnd ? "yes" : "no (an extra refresh was needed)");
    std::printf("follower: %d refreshes, %d page loads, %d files noticed, %d failed counts, %d index holes, %d foreign lines\n",
                follower.refreshes(),
                follower.pageLoads(),
                follower.filesNoticed(),
                follower.countFailures(),
                follower.holes(),
                follower.foreignLines());
    // With 1000 lags, p99 is the element at index 990, the 991st smallest.
    std::printf("lag from write to seen:    median %d ms, p99 %d ms, max %d ms\n", percentile(lags, 0.5), percentile(lags, 0.99), percentile(lags, 1.0));
    if (journal.writeErrors() > 0) {
        std::printf("write errors of the soak itself: %d\n", journal.writeErrors());
    }
    printRuns("lost", v.lost, journal);
    printRuns("doubled", v.doubled, journal);
    printRuns("seen in the wrong file", v.wrongFile, journal);

    // Events rotated away unseen and timed-out strict waits do not change the exit status.
    const bool clean = v.lost.empty() && v.doubled.empty() && v.wrongFile.empty() && v.outOfOrder == 0;
    return clean ? 0 : 1;
}
