// Measures the output windows on a large journal: the summary dialog from request to
// shown tree next to the bare summary count, one step of the event details, and copying
// 1000 events. Not a test: run by hand, e.g.
//   gen-journal --lines 1000000 > /tmp/journal-1m.log
//   QT_QPA_PLATFORM=offscreen output-bench /tmp/journal-1m.log
#include "AsyncLoader.h"
#include "DetailsWindow.h"
#include "Event.h"
#include "EventGenerator.h"
#include "EventsDataCopier.h"
#include "LogParser.h"
#include "SummaryDialog.h"
#include "SummaryParser.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// nsecsElapsed divided by 1e6 gives milliseconds with a fraction, which the %.3f figures below
// need.
double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}
}

int main(int argc, char **argv)
{
    // Defaulting to offscreen lets the bench run without a display; a platform already set in the
    // environment is kept. It must be set before QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication, which takes the Qt options it recognises out of argc and argv,
    // so only the journal path is left to count.
    if (argc < 2) {
        std::fprintf(stderr, "usage: output-bench JOURNAL\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);

    // The summary: the bare count as journal-bench does it, then the dialog's whole way.
    {
        SummaryParser parser(path);
        QElapsedTimer timer;
        timer.start();
        // Times the parser's count alone, with no dialog or thread around it.
        const MapForCounts counts = parser.countForSummary();
        std::printf("summary count (parser only): %.0f ms, %d priorities\n", msSince(timer), int(counts.size()));
    }
    {
        SummaryDialog dialog(path);
        QElapsedTimer timer;
        timer.start();
        // A false return means the dialog refuses to count this log, so nothing would ever be
        // shown.
        if (!dialog.requestCount()) {
            std::fprintf(stderr, "output-bench: cannot read %s\n", argv[1]);
            return 1;
        }
        // The count answers asynchronously and shows the dialog; waiting for visibility times the
        // whole way, with up to 600000 ms (ten minutes) allowed.
        if (!QTest::qWaitFor(
                [&dialog] {
                    return dialog.isVisible();
                },
                600000))
            return 1;
        std::printf("summary dialog (request to shown tree): %.0f ms, %d rows\n", msSince(timer), dialog.model()->rowCount());
        timer.restart();
        // The dialog is hidden right after this second request returns, so the next wait only
        // succeeds once that count's answer shows it again.
        dialog.requestCount();
        dialog.hide();
        if (!QTest::qWaitFor(
                [&dialog] {
                    return dialog.isVisible();
                },
                600000))
            return 1;
        std::printf("summary dialog again (incremental): %.0f ms\n", msSince(timer));
    }

    LogParser parser(path);
    AsyncLoader loader(&parser);
    QElapsedTimer timer;
    timer.start();
    // The count indexes the log; its time is the index cost reported below.
    const int count = parser.count();
    std::printf("index: %d events in %.0f ms\n", count, msSince(timer));
    EventGenerator generator(&loader, count);

    // Details: steps spread over the whole log, each one line read by its offset.
    {
        std::vector<double> reads;
        // About 500 samples spread over the log; for 1,000,000 events the stride is 2000. The max
        // keeps it at least 1 for logs under 500 events, where the division gives 0.
        const int stride = std::max(1, count / 500);
        for (int position = 1; position < count; position += stride) {
            timer.restart();
            const auto event = generator.event(position);
            reads.push_back(msSince(timer));
        }
        // Sorted so size / 2 is the median and back is the maximum.
        std::sort(reads.begin(), reads.end());
        if (!reads.empty())
            std::printf("single read: median %.3f ms, max %.3f ms\n", reads[reads.size() / 2], reads.back());
    }
    {
        DetailsWindow window;
        window.show();
        std::vector<double> steps;
        std::vector<double> fills;
        const int stride = std::max(1, count / 500);
        // start + 1 < count leaves a next event for each step to move to.
        for (int start = 0; start + 1 < count; start += stride) {
            window.setEvent(&generator, start);
            timer.restart();
            window.on_next_clicked();
            // The fill time is taken before processEvents; the step time after it also includes
            // the repaint.
            fills.push_back(msSince(timer));
            QCoreApplication::processEvents();
            steps.push_back(msSince(timer));
        }
        std::sort(steps.begin(), steps.end());
        std::sort(fills.begin(), fills.end());
        if (!fills.empty())
            std::printf("details table filled: median %.3f ms\n", fills[fills.size() / 2]);
        if (!steps.empty()) {
            // The 99th percentile index is size * 99 / 100, e.g. 495 of 500 steps.
            std::printf("details step: median %.3f ms, 99th %.3f ms, max %.3f ms over %zu steps\n",
                        steps[steps.size() / 2],
                        steps[steps.size() * 99 / 100],
                        steps.back(),
                        steps.size());
        }
    }

    // Copy: 1000 events with two chosen columns, onto the clipboard.
    {
        // The last 1000 events, or all of them in a shorter log; the max keeps the start at 0 or
        // above.
        AbstractLogParser::LoadResult page = parser.load(std::max(0, count - 1000), 1000);
        timer.restart();
        const QString text = EventsDataCopier::instance().clipboardText(page.events, {AuxParId::User, AuxParId::Pid}, {QStringLiteral("Remote address")});
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        std::printf("copy of %zu events: %.1f ms, %d characters\n", page.events.size(), msSince(timer), int(text.size()));
        // The loaded events belong to the caller and are deleted here.
        qDeleteAll(page.events);
    }
    return 0;
}
