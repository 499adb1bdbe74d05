/*
 * Checks EventsView, the events table widget: Return and keypad Enter on the current row emit both
 * showDetailsRequest and the table's own activated(), an overlay label shows a centred text over
 * the viewport while the model has no rows, a view scrolled to the end stays there when it loses
 * height, and moves or resizes are reported through geometryChanged with the new position and
 * size. Plain QStandardItemModel data stands in for events, so only the view's behaviour is
 * tested.
 */
#include "EventsView.h"
#include "UiTestEnvironment.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

class EventsViewTest : public QObject
{
    Q_OBJECT
public:
    // Run by QTEST_MAIN before the application object is created, so the UI test environment
    // applies to every widget here.
    static void initMain() { useUiTestEnvironment(); }

private Q_SLOTS:
    void enterAsksForDetailsAndStillReachesTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("requests");
        QTest::newRow("return") << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 1;
        // Space is the negative case: neither signal comes.
        QTest::newRow("space") << int(Qt::Key_Space) << 0;
    }

    void enterAsksForDetailsAndStillReachesTable()
    {
        QFETCH(int, key);
        QFETCH(int, requests);
        EventsView view;
        QStandardItemModel model(3, 2);
        view.setModel(&model);
        // A current index must be set, or Return has no row to act on.
        view.setCurrentIndex(model.index(1, 0));
        QSignalSpy details(&view, &EventsView::showDetailsRequest);
        // The table itself turns Return/Enter on the current row into activated().
        QSignalSpy activated(&view, &QAbstractItemView::activated);
        QTest::keyClick(&view, Qt::Key(key));
        QCOMPARE(details.count(), requests);
        // Each accepted key gives exactly one signal of each kind, so the view adds its request
        // without swallowing the key.
        QCOMPARE(activated.count(), requests);
    }

    // The text stands centred over the whole viewport while the model has no rows.
    void emptyText()
    {
        EventsView view;
        QStandardItemModel model(0, 2);
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *label = view.findChild<QLabel *>(QStringLiteral("emptyTableLabel"));
        QVERIFY(label);
        // With no text set the label stays hidden even though the model is empty.
        QVERIFY(!label->isVisible());

        view.setEmptyText(QStringLiteral("Nothing here."));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Nothing here."));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        // The label is laid out over the full viewport rect right after the text is set.
        QCOMPARE(label->geometry(), view.viewport()->rect());
        view.resize(500, 200);
        // After a resize the new viewport size is applied through later events, so the comparison
        // is retried until it holds.
        QTRY_COMPARE(label->geometry(), view.viewport()->rect());

        model.appendRow({new QStandardItem(QStringLiteral("a")), new QStandardItem(QStringLiteral("b"))});
        QVERIFY(!label->isVisible());
        model.removeRows(0, 1);
        // The label follows the row count both ways: hidden while a row exists, shown again once
        // it is removed.
        QVERIFY(label->isVisible());
        // The table still takes the clicks.
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        // An empty text hides the label even with no rows.
        view.setEmptyText(QString());
        QVERIFY(!label->isVisible());
    }

    // A view at the end (the newest events) stays there when less of it shows.
    void keepsToTheEndWhenItShrinks_data()
    {
        QTest::addColumn<bool>("scrollBarComes");
        QTest::newRow("smaller window") << false;
        QTest::newRow("horizontal scroll bar comes") << true;
    }

    void keepsToTheEndWhenItShrinks()
    {
        QFETCH(bool, scrollBarComes);
        EventsView view;
        QStandardItemModel model(60, 2);
        view.setModel(&model);
        view.resize(300, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Rows fill the viewport exactly, whatever the fonts make of the row and header
        // heights: then any loss of height hides one more row and the end moves.
        const int rowHeight = view.rowHeight(0);
        QVERIFY(rowHeight > 0);
        // Pads the window so the viewport height becomes a multiple of the row height. Example:
        // row height 30 and viewport 274 give 274 % 30 = 4, then (30 - 4) % 30 = 26, so the window
        // grows to 326 and the viewport to 300.
        view.resize(300, 300 + (rowHeight - view.viewport()->height() % rowHeight) % rowHeight);
        QTRY_COMPARE(view.viewport()->height() % rowHeight, 0);
        view.scrollToBottom();
        QScrollBar *bar = view.verticalScrollBar();
        // Sixty rows must not all fit, or there is no end to keep.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        const int before = bar->maximum();

        if (scrollBarComes)
            view.setColumnWidth(1, view.viewport()->width() * 2);
        else
            view.resize(300, 200);
        // A larger maximum shows that fewer rows now fit; the value must have followed it to the
        // new end.
        QTRY_VERIFY(bar->maximum() > before);
        QCOMPARE(bar->value(), bar->maximum());

        // Scrolled up, it stays where it is.
        bar->setValue(1);
        view.resize(300, 150);
        QTRY_VERIFY(view.viewport()->height() < 150);
        QCOMPARE(bar->value(), 1);
    }

    void reportsGeometry()
    {
        QWidget window;
        window.resize(600, 400);
        auto *view = new EventsView(&window);
        QCOMPARE(view->objectName(), "EventsView");
        view->setGeometry(10, 20, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QSignalSpy spy(view, &EventsView::geometryChanged);
        view->resize(320, 240);
        QTRY_VERIFY(!spy.isEmpty());
        // The signal carries x, y, width and height in the parent's coordinates, in that order.
        QCOMPARE(spy.last(), (QList<QVariant>{10, 20, 320, 240}));

        spy.clear();
        view->move(30, 40);
        QTRY_VERIFY(!spy.isEmpty());
        // A move alone is reported too, with the size unchanged.
        QCOMPARE(spy.last(), (QList<QVariant>{30, 40, 320, 240}));
    }
};

QTEST_MAIN(EventsViewTest)
#include "eventsviewtest.moc"
