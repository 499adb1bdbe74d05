// Measures the journal history tab: the time from "Open journal history" to its first
// page, and the memory then. Not a test: run by hand, twice on the same cache for the
// cold and the warm opening, e.g.
//   QT_QPA_PLATFORM=offscreen history-bench DIR CACHE
// DIR holds "events" and its rotated logs ("events.1", "events.2.gz", ...); CACHE is the
// cache home (XDG_CACHE_HOME) the runs share.
#include "MainWindowBenchSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: history-bench DIR CACHE\n", stderr);
        return 2;
    }
    const QString directory = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir root;
    QTemporaryDir home;
    // The directory itself stands for the log directory: the rotated logs must be files
    // of their own there, not links.
    QDir().mkpath(root.path() + QStringLiteral("/tavrel/log"));
    QFile::link(directory, root.path() + QStringLiteral("/tavrel/log/orvan"));
    qputenv("KELV_EVENT_VIEWER_ROOT", QFile::encodeName(root.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CACHE_HOME", argv[2]);

    QApplication app(argc, argv);
    MainWindow window;
    if (!shownMainTab(window)) {
        std::fputs("the main log's first page did not arrive\n", stderr);
        return 1;
    }
    QAction *open = nullptr;
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == QLatin1String("Open journal history"))
            open = action;
    }
    if (!open)
        return 1;
    QElapsedTimer clock;
    clock.start();
    open->trigger();
    auto *tab = window.currentLogWidget();
    if (!tab || !QTest::qWaitFor([tab] { return modelOf(tab)->rowCount() > 0; }, 600000)) {
        std::fputs("the history's first page did not arrive\n", stderr);
        return 1;
    }
    const qint64 firstPageMs = clock.elapsed();
    std::printf("history: %s\n", qPrintable(window.statusBar()->currentMessage()));
    std::printf("time to the history's first page: %lld ms\n", firstPageMs);
    return 0;
}
