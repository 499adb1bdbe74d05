// The event details window over a real journal read through a log's generator.
#include "DetailsWindow.h"
#include "DisplayText.h"
#include "LineCopy.h"
#include "OutputTestSupport.h"
#include "TextViewWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <thread>

class DetailsWindowTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        useOutputTestEnvironment();
    }

private:
    static QTableWidget *table(DetailsWindow &window)
    {
        return window.findChild<QTableWidget *>(QStringLiteral("eventTable"));
    }
    static QPushButton *button(DetailsWindow &window, const char *name)
    {
        return window.findChild<QPushButton *>(QLatin1String(name));
    }
    // The value of the row titled title, or a null string when there is none.
    static QString value(DetailsWindow &window, const QString &title)
    {
        QTableWidget *t = table(window);
        for (int row = 0; row < t->rowCount(); ++row) {
            if (t->item(row, 0)->text() == title)
                return t->item(row, 1)->text();
        }
        return QString();
    }

private Q_SLOTS:
    void form()
    {
        DetailsWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Event details"));
        QCOMPARE(window.size(), QSize(848, 480));
        QCOMPARE(button(window, "prev")->toolTip(), QStringLiteral("Previous message"));
        QVERIFY(button(window, "prev")->text().isEmpty());
        QCOMPARE(button(window, "next")->toolTip(), QStringLiteral("Next message"));
        QCOMPARE(button(window, "buttonPrint")->text(), QStringLiteral("Print message"));
        QCOMPARE(button(window, "closeButton")->text(), QStringLiteral("Close"));
        for (const char *name : {"prev", "next", "buttonPrint", "closeButton"})
            QCOMPARE(button(window, name)->focusPolicy(), Qt::NoFocus);
        QCOMPARE(table(window)->columnCount(), 2);
        QCOMPARE(table(window)->rowCount(), 0);
        QCOMPARE(window.printer()->pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(window.printer()->pageLayout().margins(QPageLayout::Millimeter), QMarginsF(30, 20, 15, 20));
    }

    // Steps run over the whole log, whatever page the table shows.
    void navigation_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");

        QTest::newRow("single event, left") << 1 << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("single event, right") << 1 << 0 << int(Qt::Key_Right) << 0;
        QTest::newRow("first event, left") << 3 << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("first event, right") << 3 << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("last event, right") << 3 << 2 << int(Qt::Key_Right) << 2;
        QTest::newRow("last event, left") << 3 << 2 << int(Qt::Key_Left) << 1;
        QTest::newRow("past a page's last row") << 1500 << 999 << int(Qt::Key_Right) << 1000;
        QTest::newRow("back over a page's first row") << 1500 << 1000 << int(Qt::Key_Left) << 999;
    }

    void navigation()
    {
        QFETCH(int, events);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);

        LogFixture log(journalOf(events));
        QCOMPARE(log.generator()->count(), events);
        DetailsWindow window;
        window.setEvent(log.generator(), start);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(value(window, QStringLiteral("Message ID")), QStringLiteral("id%1").arg(start));

        QTest::keyClick(&window, Qt::Key(key));
        QCOMPARE(window.position(), expected);
        QTRY_COMPARE(value(window, QStringLiteral("Message ID")), QStringLiteral("id%1").arg(expected));
        QCOMPARE(button(window, "prev")->isEnabled(), expected >= 1);
        QCOMPARE(button(window, "next")->isEnabled(), expected < events - 1);

        // The buttons step the same way as the keys.
        const int before = window.position();
        QTest::mouseClick(button(window, key == Qt::Key_Left ? "next" : "prev"), Qt::LeftButton);
        const int back = key == Qt::Key_Left ? qMin(before + 1, events - 1) : qMax(before - 1, 0);
        QCOMPARE(window.position(), back);
        QTRY_COMPARE(value(window, QStringLiteral("Message ID")), QStringLiteral("id%1").arg(back));
    }

    // The window says which event of the log it shows, and from which file when the log
    // is read from several; a step says where it went, so that the table can follow.
    void numberFileAndSteps()
    {
        qRegisterMetaType<const EventGenerator *>();
        LogFixture log(journalOf(5));
        DetailsWindow window;
        QSignalSpy stepped(&window, &DetailsWindow::stepped);
        auto *number = window.findChild<QLabel *>(QStringLiteral("eventNumber"));
        auto *file = window.findChild<QLabel *>(QStringLiteral("eventFile"));
        QVERIFY(number && file);
        window.setEvent(log.generator(), 2);
        QCOMPARE(number->text(), QStringLiteral("Event 3 of 5"));
        QVERIFY(file->text().isEmpty());
        QCOMPARE(stepped.count(), 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(button(window, "next"), Qt::LeftButton);
        QCOMPARE(number->text(), QStringLiteral("Event 4 of 5"));
        QCOMPARE(stepped.count(), 1);
        QCOMPARE(stepped.at(0).at(0).value<const EventGenerator *>(), log.generator());
        QCOMPARE(stepped.at(0).at(1).toInt(), 3);
        QTest::keyClick(&window, Qt::Key_Left);
        QTest::keyClick(&window, Qt::Key_Left);
        QCOMPARE(stepped.count(), 3);
        QCOMPARE(stepped.at(2).at(1).toInt(), 1);

        // Two files: the first holds positions 0 and 1.
        window.setEvent(log.generator(), 1, [](int position) {
            return position < 2 ? QStringLiteral("/log/events.1") : QStringLiteral("/log/events");
        });
        QCOMPARE(file->text(), QStringLiteral("File: /log/events.1"));
        QTest::mouseClick(button(window, "next"), Qt::LeftButton);
        QCOMPARE(number->text(), QStringLiteral("Event 3 of 5"));
        QCOMPARE(file->text(), QStringLiteral("File: /log/events"));
        // Another log without files: none shown.
        window.setEvent(log.generator(), 0);
        QVERIFY(file->text().isEmpty());
        // Nothing to show, nothing said.
        window.setEvent(log.generator(), 9);
        QVERIFY(number->text().isEmpty());
    }

    // A scan holding the log (here a job reading it on another thread) keeps the event
    // from being read, not the window from answering: opening and stepping return at
    // once, the number follows, and the event shows once the log is free. An answer the
    // window no longer waits for is dropped.
    void neverWaitsForAScan()
    {
        LogFixture log(journalOf(5), LogFixture::Loader::OnItsThread);
        LogFixture other(journalOf(3) + journalLine(7), LogFixture::Loader::OnItsThread);
        QSemaphore holding;
        QSemaphore release;
        std::atomic<bool> released{false};
        std::thread job([&] {
            LineCopy copy;
            log.generator()->copyLines(0, 1, copy, [&](const LineCopy &) {
                holding.release();
                // Bounded: a window that waits for the log must not hang the test.
                release.tryAcquire(1, 10000);
                released = true;
                return true;
            });
        });
        QVERIFY(holding.tryAcquire(1, 10000));

        DetailsWindow window;
        auto *number = window.findChild<QLabel *>(QStringLiteral("eventNumber"));
        window.setEvent(log.generator(), 2);
        QTest::mouseClick(button(window, "next"), Qt::LeftButton);
        QVERIFY(!released);
        QCOMPARE(window.position(), 3);
        QCOMPARE(number->text(), QStringLiteral("Event 4 of 5"));
        QVERIFY(button(window, "prev")->isEnabled() && button(window, "next")->isEnabled());
        QVERIFY(window.loading());
        QCOMPARE(table(window)->rowCount(), 0);

        // Another log, free: its event shows while the first is still held.
        window.setEvent(other.generator(), 3);
        QTRY_COMPARE(value(window, QStringLiteral("Message ID")), QStringLiteral("id7"));
        QVERIFY(!released);

        // Back to the held log; the answers of the requests made before come first.
        window.setEvent(log.generator(), 1);
        QSignalSpy shown(&window, &DetailsWindow::eventShown);
        release.release();
        job.join();
        QVERIFY(shown.wait(10000));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toInt(), 1);
        QCOMPARE(value(window, QStringLiteral("Message ID")), QStringLiteral("id1"));
        QCOMPARE(number->text(), QStringLiteral("Event 2 of 5"));
        QVERIFY(button(window, "prev")->isEnabled());
    }

    void fileOfPosition_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first of the oldest") << 0 << "a";
        QTest::newRow("last of the oldest") << 1 << "a";
        QTest::newRow("an empty file is passed over") << 2 << "c";
        QTest::newRow("last event") << 4 << "c";
        QTest::newRow("appended since the count") << 7 << "c";
    }

    void fileOfPosition()
    {
        QFETCH(int, position);
        QFETCH(QString, expected);
        const std::vector<AbstractLogParser::FileCount> files{{"a", 10, 2}, {"b", 0, 0}, {"c", 30, 3}};
        QCOMPARE(DetailsWindow::fileOfPosition(files, position), expected);
        QCOMPARE(DetailsWindow::fileOfPosition({}, position), QString());
    }

    void positionOutsideTheLogShowsNothing()
    {
        LogFixture log(journalOf(3));
        DetailsWindow window;
        window.setEvent(log.generator(), 1);
        QTRY_VERIFY(table(window)->rowCount() > 0);
        window.setEvent(log.generator(), 3);
        QVERIFY(!window.loading());
        QCOMPARE(table(window)->rowCount(), 0);
        QVERIFY(!button(window, "next")->isEnabled());
        window.setEvent(log.generator(), -1);
        QCOMPARE(table(window)->rowCount(), 0);
        QVERIFY(!button(window, "prev")->isEnabled());

        // A tab that goes away takes its generator along: nothing is read through it later.
        window.setEvent(log.generator(), 1);
        QTRY_VERIFY(table(window)->rowCount() > 0);
        window.forgetGenerator(log.generator());
        QCOMPARE(table(window)->rowCount(), 0);
        QVERIFY(!window.generator());
        window.on_next_clicked();
        window.on_prev_clicked();
        QCOMPARE(table(window)->rowCount(), 0);
        QVERIFY(!window.loading());
    }

    void rowsAreSortedByTitle()
    {
        const EventParameterList sorted = DetailsWindow::sortedPairs({{"b", "1"}, {"B", "2"}, {"a", "3"}, {"A", "4"}, {"Ab", "5"}});
        QCOMPARE(sorted, (EventParameterList{{"A", "4"}, {"Ab", "5"}, {"B", "2"}, {"a", "3"}, {"b", "1"}}));

        // The event lists its parameters in another order than the table shows them.
        LogFixture log(journalLine(0, R"("terminal":"tty2","auid":1000,"addr":"10.0.0.5","result":"ok")"));
        DetailsWindow window;
        window.setEvent(log.generator(), 0);
        QTableWidget *t = table(window);
        QTRY_VERIFY(t->rowCount() >= 8);
        for (int row = 1; row < t->rowCount(); ++row)
            QVERIFY2(t->item(row - 1, 0)->text() <= t->item(row, 0)->text(), qPrintable(t->item(row, 0)->text()));
        QCOMPARE(value(window, QStringLiteral("Terminal")), QStringLiteral("tty2"));
        QCOMPARE(t->item(0, 0)->textAlignment(), int(Qt::AlignTop | Qt::AlignHCenter));
        QCOMPARE(t->item(0, 1)->textAlignment(), int(Qt::AlignTop | Qt::AlignLeft));
    }

    void doubleClickOnAValueShowsAllOfIt()
    {
        const QByteArray longText(DisplayText::shownLength + 1000, 'x');
        LogFixture log(journalLine(0, "\"note\":\"" + longText + "\""));
        DetailsWindow window;
        window.setEvent(log.generator(), 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableWidget *t = table(window);
        QTRY_VERIFY(t->rowCount() > 0);
        int row = -1;
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 1)->text().startsWith(QLatin1String("note: ")))
                row = r;
        }
        QVERIFY(row >= 0);
        // The table shows only the beginning of a long value.
        QCOMPARE(t->item(row, 1)->text(), DisplayText::clipped(QStringLiteral("note: ") + QString::fromLatin1(longText)));
        QVERIFY(t->item(row, 1)->text().size() < longText.size());

        QString shown;
        bool opened = false;
        auto readAndClose = [&] {
            auto *view = qobject_cast<TextViewWindow *>(QApplication::activeModalWidget());
            if (!view)
                return;
            opened = true;
            QCOMPARE(view->windowTitle(), QStringLiteral("Text view"));
            shown = view->findChild<QTextEdit *>(QStringLiteral("dataText"))->toPlainText();
            view->close();
        };
        QTimer::singleShot(200, this, readAndClose);
        Q_EMIT t->itemDoubleClicked(t->item(row, 1));
        QVERIFY(opened);
        QCOMPARE(shown, QStringLiteral("note: ") + QString::fromLatin1(longText));

        // The title column opens nothing. The view is modal: had it opened, the click would
        // only return once the guard, run by the view's own event loop, closed it.
        opened = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, readAndClose);
        guard.start(0);
        Q_EMIT t->itemDoubleClicked(t->item(row, 0));
        QVERIFY(!opened);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A long value wraps and pushes the next row down by its whole height; a short or an
    // empty value advances by exactly one step: the line step, or the height of one line
    // of the painter's font where that is taller (the fonts differ between machines).
    void printedLayout_data()
    {
        QTest::addColumn<int>("lineStep");
        QTest::newRow("the window's step") << 25;
        QTest::newRow("a step below the font's line") << 4;
    }

    void printedLayout()
    {
        QFETCH(int, lineStep);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("details.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(30, 20, 15, 20), QPageLayout::Millimeter);
        const QRectF page = printer.pageRect(QPrinter::DevicePixel);
        const QRect area(0, 0, int(page.width()), int(page.height()));

        const QString longValue = QString(QStringLiteral("word ")).repeated(200);
        QPainter painter(&printer);
        const QVector<int> tops = DetailsWindow::drawDetails(painter,
                                                             area.width(),
                                                             area.height(),
                                                             {{"Alpha", "short"}, {"Beta", longValue}, {"Gamma", ""}, {"Delta", "x"}},
                                                             lineStep,
                                                             10);
        // The rows are drawn in the font the painter is left with.
        const int oneLine = painter.boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("Alpha: short")).height();
        const int wrapped = painter.boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, longValue).height();
        painter.end();
        QVERIFY(oneLine > 0);
        const int step = qMax(lineStep, oneLine);

        QCOMPARE(tops.size(), 4);
        QCOMPARE(tops[0], 2 * lineStep);
        QCOMPARE(tops[1] - tops[0], step);
        const int longHeight = tops[2] - tops[1];
        // The value column is narrower than the page: it wraps to at least as many lines.
        QVERIFY2(longHeight >= wrapped && longHeight > 3 * step, qPrintable(QString::number(longHeight)));
        QCOMPARE(tops[3] - tops[2], step);
    }

    void printsTheShownEvent()
    {
        LogFixture log(journalOf(2));
        DetailsWindow window;
        QTemporaryDir dir;
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("event.pdf")));
        QVERIFY(!window.printTo(printer)); // no event yet
        window.setEvent(log.generator(), 1);
        QVERIFY(!window.printTo(printer)); // not read yet
        QTRY_VERIFY(!window.loading());
        QVERIFY(window.printTo(printer));
        QVERIFY(QFileInfo(printer.outputFileName()).size() > 0);
    }
};

QTEST_MAIN(DetailsWindowTest)
#include "detailswindowtest.moc"
