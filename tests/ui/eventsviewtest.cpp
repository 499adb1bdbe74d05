#include "EventsView.h"
#include "UiTestEnvironment.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

class EventsViewTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { useUiTestEnvironment(); }

private Q_SLOTS:
    void enterAsksForDetailsAndStillReachesTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("requests");
        QTest::newRow("return") << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("space") << int(Qt::Key_Space) << 0;
    }

    void enterAsksForDetailsAndStillReachesTable()
    {
        QFETCH(int, key);
        QFETCH(int, requests);
        EventsView view;
        QStandardItemModel model(3, 2);
        view.setModel(&model);
        view.setCurrentIndex(model.index(1, 0));
        QSignalSpy details(&view, &EventsView::showDetailsRequest);
        // The table itself turns Return/Enter on the current row into activated().
        QSignalSpy activated(&view, &QAbstractItemView::activated);
        QTest::keyClick(&view, Qt::Key(key));
        QCOMPARE(details.count(), requests);
        QCOMPARE(activated.count(), requests);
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
        QCOMPARE(spy.last(), (QList<QVariant>{10, 20, 320, 240}));

        spy.clear();
        view->move(30, 40);
        QTRY_VERIFY(!spy.isEmpty());
        QCOMPARE(spy.last(), (QList<QVariant>{30, 40, 320, 240}));
    }
};

QTEST_MAIN(EventsViewTest)
#include "eventsviewtest.moc"
