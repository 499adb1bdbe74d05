// Measures the main window on a large journal: memory once the first page is shown, the
// time to that first page, and how long an appended event takes to reach the screen.
// Not a test: run by hand, e.g.
//   gen-journal --lines 1000000 > /tmp/j1m.log
//   QT_QPA_PLATFORM=offscreen mainwindow-bench /tmp/j1m.log [appends]
// The journal is followed as the main log; the appended lines are added to it.
#include "MainWindowBenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace
{
// Returns the number after field in /proc/self/status, which the kernel gives in kB; for "VmRSS:
// 123456 kB" the part after the field is trimmed, split on spaces and its first piece 123456
// returned. Gives -1 when the file cannot be read or the field is absent.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
}

int main(int argc, char **argv)
{
    // Without a journal there is nothing to measure: usage goes to stderr and the exit code is 2,
    // apart from the 1 used for run failures below.
    if (argc < 2) {
        std::fputs("usage: mainwindow-bench JOURNAL [appends]\n", stderr);
        return 2;
    }
    // Resolved to an absolute path before the temporary root is set up, since the journal is later
    // opened again by that path for appending.
    const QString journal = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // The number of appends defaults to 10; a non-numeric argument makes std::atoi give 0, so no
    // append is timed and the latency line is not printed.
    const int appends = argc > 2 ? std::atoi(argv[2]) : 10;

    // Both temporary directories live until main returns, so the window's system root and settings
    // home stay in place for the whole run; they are arranged before the QApplication exists.
    QTemporaryDir root;
    QTemporaryDir home;
    useJournalAsMainLog(journal, root.path(), home.path());

    QApplication app(argc, argv);
    // Taken after the application object but before the window, so the printed figures can be set
    // against what the application costs alone.
    const long baseKb = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    LogWidget *tab = shownMainTab(window);
    if (!tab) {
        std::fputs("the first page did not arrive\n", stderr);
        return 1;
    }
    // The clock covers constructing the window and waiting in shownMainTab for the first page, and
    // nothing after it.
    const qint64 firstPageMs = clock.elapsed();
    // Lets pending events run for 200 ms before the count and the memory figures are read.
    QTest::qWait(200);
    std::printf("events: %s\n", qPrintable(tab->feedbackMessage()));
    std::printf("time to first page: %lld ms\n", firstPageMs);
    // VmHWM is the peak resident size; each kB value is divided by 1024 for MiB, so a -1 from
    // statusKb prints as 0.
    std::printf("memory with the log open: RSS %ld MiB (peak %ld MiB, %ld MiB before the window)\n",
                statusKb("VmRSS:") / 1024,
                statusKb("VmHWM:") / 1024,
                baseKb / 1024);

    // Opened for appending so each line lands at the end of the followed journal, as a logger
    // would write it.
    QFile out(journal);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    QList<qint64> latencies;
    for (int i = 0; i < appends; ++i) {
        // The millisecond timestamp and the loop index make each message id distinct, so the wait
        // below matches only the line just written.
        const QByteArray id = "bench_" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '_' + QByteArray::number(i);
        const QByteArray line = "{\"ISODATE\":\"" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1()
            + "\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"message_id\":\"" + id + "\",\"name_en\":\"Bench\"}}}\n";
        QElapsedTimer appendClock;
        appendClock.start();
        out.write(line);
        out.flush();
        // Timed from just before the write until the model's last event carries this id, waiting
        // at most 30 s; a miss ends the run with exit code 1.
        const bool shown = QTest::qWaitFor(
            [tab, &id] {
                const auto &events = modelOf(tab)->events();
                return !events.empty() && events.back()->messageId() == QString::fromLatin1(id);
            },
            30000);
        if (!shown) {
            std::fputs("an appended event did not reach the table\n", stderr);
            return 1;
        }
        latencies.append(appendClock.elapsed());
        // The 300 ms pause keeps one append from overlapping the next one's measurement.
        QTest::qWait(300);
    }
    // After sorting, the median is the element at size / 2; with 10 appends that is index 5, and
    // the worst is the last element.
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.isEmpty())
        std::printf("append to screen: median %lld ms, worst %lld ms over %d appends\n",
                    latencies.at(latencies.size() / 2),
                    latencies.last(),
                    int(latencies.size()));
    return 0;
}
