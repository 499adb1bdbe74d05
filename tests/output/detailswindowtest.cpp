// The event details window over a real journal read through a log's generator.
#include "DetailsWindow.h"
#include "DisplayText.h"
#include "OutputTestSupport.h"
#include "TextViewWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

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
        QCOMPARE(value(window, QStringLiteral("Message ID")), QStringLiteral("id%1").arg(start));

        QTest::keyClick(&window, Qt::Key(key));
        QCOMPARE(window.position(), expected);
        QCOMPARE(value(window, QStringLiteral("Message ID")), QStringLiteral("id%1").arg(expected));
        QCOMPARE(button(window, "prev")->isEnabled(), expected >= 1);
        QCOMPARE(button(window, "next")->isEnabled(), expected < events - 1);

        // The buttons step the same way as the keys.
        const int before = window.position();
        QTest::mouseClick(button(window, key == Qt::Key_Left ? "next" : "prev"), Qt::LeftButton);
        const int back = key == Qt::Key_Left ? qMin(before + 1, events - 1) : qMax(before - 1, 0);
        QCOMPARE(window.position(), back);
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
        QVERIFY(table(window)->rowCount() > 0);
        window.setEvent(log.generator(), 3);
        QCOMPARE(table(window)->rowCount(), 0);
        QVERIFY(!button(window, "next")->isEnabled());
        window.setEvent(log.generator(), -1);
        QCOMPARE(table(window)->rowCount(), 0);
        QVERIFY(!button(window, "prev")->isEnabled());

        // A tab that goes away takes its generator along: nothing is read through it later.
        window.setEvent(log.generator(), 1);
        window.forgetGenerator(log.generator());
        QCOMPARE(table(window)->rowCount(), 0);
        QVERIFY(!window.generator());
        window.on_next_clicked();
        window.on_prev_clicked();
        QCOMPARE(table(window)->rowCount(), 0);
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
        QVERIFY(t->rowCount() >= 8);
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

        // The title column opens nothing.
        opened = false;
        QTimer::singleShot(200, this, readAndClose);
        Q_EMIT t->itemDoubleClicked(t->item(row, 0));
        QTest::qWait(300);
        QVERIFY(!opened);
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
        QVERIFY(window.printTo(printer));
        QVERIFY(QFileInfo(printer.outputFileName()).size() > 0);
    }
};

QTEST_MAIN(DetailsWindowTest)
#include "detailswindowtest.moc"
