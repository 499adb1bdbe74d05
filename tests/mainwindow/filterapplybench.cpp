// Measures applying a filter from the filter window to a large main log: the time from
// Apply to the first page of the filtered tab, and the longest stretch during which the
// window's event loop did not run. Not a test: run by hand, e.g.
//   gen-journal --lines 1000000 > /tmp/j1m.log
//   QT_QPA_PLATFORM=offscreen filter-apply-bench /tmp/j1m.log
// beside, with the same conditions,
//   journal-bench filter /tmp/j1m.log --id session_open
//   journal-bench filter /tmp/j1m.log --search root --whole-word
#include "MainWindowBenchSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace
{
QWidget *filterWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == QLatin1String("Message filter"))
            return widget;
    }
    return nullptr;
}

// One run: opens the filter window, ticks one condition, presses Apply and waits for the
// filtered tab's first page. Returns false when that page did not come.
bool applyOnce(MainWindow &window, const char *label, const QString &checkBox, const QString &field, const QString &text, bool wholeWord)
{
    window.action(QStringLiteral("actionFilter"))->trigger();
    QWidget *filter = filterWindow();
    if (!filter)
        return false;
    QPushButton *reset = filter->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Reset);
    reset->click();
    filter->findChild<QCheckBox *>(checkBox)->setChecked(true);
    filter->findChild<QLineEdit *>(field)->setText(text);
    if (wholeWord)
        filter->findChild<QWidget *>(QStringLiteral("SearchParametersEditor"))->findChild<QCheckBox *>(QStringLiteral("wholewordCheckBox"))->setChecked(true);

    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const int before = tabs->count();
    // The event loop's pulse: the longest gap between two ticks of a 10 ms timer.
    QElapsedTimer pulse;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, pulse.restart());
    });

    QElapsedTimer clock;
    clock.start();
    pulse.start();
    ticker.start();
    filter->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Apply)->click();
    if (tabs->count() != before + 1)
        return false;
    auto *tab = qobject_cast<LogWidget *>(tabs->widget(before));
    if (!QTest::qWaitFor(
            [tab] {
                return modelOf(tab)->rowCount() > 0;
            },
            600000))
        return false;
    const qint64 firstPageMs = clock.elapsed();
    ticker.stop();
    std::printf("%s: %s, first page after %lld ms, longest event-loop gap %lld ms\n", label, qPrintable(tab->feedbackMessage()), firstPageMs, longestGap);
    window.closeTab(before);
    QTest::qWait(200);
    return true;
}
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: filter-apply-bench JOURNAL\n", stderr);
        return 2;
    }
    const QString journal = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    QTemporaryDir root;
    QTemporaryDir home;
    useJournalAsMainLog(journal, root.path(), home.path());
    qputenv("LC_ALL", "en_US.UTF-8");

    QApplication app(argc, argv);
    MainWindow window;
    if (!shownMainTab(window)) {
        std::fputs("the main log's first page did not arrive\n", stderr);
        return 1;
    }
    QTest::qWait(500);
    const bool ok = applyOnce(window, "message ID session_open", QStringLiteral("checkBoxId"), QStringLiteral("id"), QStringLiteral("session_open"), false)
        && applyOnce(window, "whole-word search root", QStringLiteral("checkBoxSearch"), QStringLiteral("searchLine"), QStringLiteral("root"), true);
    if (!ok) {
        std::fputs("a filtered first page did not arrive\n", stderr);
        return 1;
    }
    return 0;
}
