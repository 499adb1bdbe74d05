// The tool bar's "Show columns" list: what its closed box says, and that a plain click
// opens it and leaves it open while entries are ticked.
#include "AuxParRegistry.h"
#include "ColumnChooser.h"
#include "EventsModel.h"
#include "UiTestEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>

class ColumnChooserTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { useUiTestEnvironment(); }

private:
    // The box's summary for shown columns out of all.
    static QString columns(int shown, const ColumnChooser &box)
    {
        return QStringLiteral("%1 of %2 columns").arg(shown).arg(EventsModel::firstParameterColumn + box.checkRowCount());
    }

private Q_SLOTS:
    // The closed box counts the table's columns, the fixed ones included, so an untouched
    // table of six columns never reads "None".
    void summaryCountsTheColumns_data()
    {
        QTest::addColumn<int>("ticked");
        QTest::newRow("none ticked") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
        QTest::newRow("all") << -1;
    }

    void summaryCountsTheColumns()
    {
        QFETCH(int, ticked);
        ColumnChooser box;
        if (ticked < 0)
            ticked = box.checkRowCount();
        QStandardItemModel *items = box.checkModel();
        for (int row = 1; row <= ticked; ++row)
            items->item(row)->setCheckState(Qt::Checked);
        QCOMPARE(box.currentText(), columns(EventsModel::firstParameterColumn + ticked, box));
        QCOMPARE(box.summaryText(), box.currentText());
        QCOMPARE(box.toolTip(), QStringLiteral("Show columns"));
    }

    // The stored choice, restored at start, is counted alike.
    void restoredChoiceIsCounted()
    {
        ColumnChooser box;
        const auto &groups = AuxParRegistry::instance().groups();
        QVERIFY(!groups.empty());
        box.restore({AuxParId::User, AuxParId::Pid}, {groups.front()});
        QCOMPARE(box.currentText(), columns(EventsModel::firstParameterColumn + 3, box));
    }

    void russianPlural()
    {
        QTranslator russian;
        QVERIFY(russian.load(QStringLiteral(KELV_BUILD_TRANSLATIONS "/kelv-event-viewer_ru.qm")));
        QCoreApplication::installTranslator(&russian);
        ColumnChooser box;
        const int all = EventsModel::firstParameterColumn + box.checkRowCount();
        // Genitive after "of": singular for 1, 21, 31 ..., plural otherwise (but 11).
        const bool singular = all % 10 == 1 && all % 100 != 11;
        QCOMPARE(box.currentText(), QStringLiteral("6 из %1 %2").arg(all).arg(singular ? QStringLiteral("столбца") : QStringLiteral("столбцов")));
        QCOMPARE(box.toolTip(), QStringLiteral("Показать столбцы"));
        // The language changes under an open window: the box says it anew.
        QCoreApplication::removeTranslator(&russian);
        QTRY_COMPARE(box.currentText(), columns(EventsModel::firstParameterColumn, box));
    }

    // Pressed and released through the window system, held briefly or long: the list
    // opens and stays open, and a click on an entry ticks it without closing the list.
    void clickOpensTheListAndKeepsItOpen_data()
    {
        QTest::addColumn<int>("hold");
        QTest::newRow("quick click") << 0;
        QTest::newRow("held 120 ms") << 120;
        QTest::newRow("held 500 ms") << 500;
    }

    void clickOpensTheListAndKeepsItOpen()
    {
        QFETCH(int, hold);
        QWidget window;
        auto *box = new ColumnChooser(&window);
        (new QVBoxLayout(&window))->addWidget(box);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAbstractItemView *list = box->view();
        const QPoint at = box->mapTo(&window, box->rect().center());
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at, hold);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(box->checkedParameters().isEmpty());

        const QModelIndex entry = box->checkModel()->index(3, 0);
        list->scrollTo(entry);
        QWidget *popup = list->window();
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, Qt::NoModifier, list->viewport()->mapTo(popup, list->visualRect(entry).center()));
        QVERIFY(list->isVisible());
        QCOMPARE(box->checkModel()->item(3)->checkState(), Qt::Checked);
        QCOMPARE(box->currentText(), columns(EventsModel::firstParameterColumn + 1, *box));

        // A click on the box closes the list again.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(box->checkedCount(), 1);
    }
};

QTEST_MAIN(ColumnChooserTest)
#include "columnchoosertest.moc"
