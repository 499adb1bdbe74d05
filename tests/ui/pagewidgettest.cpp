/*
 * Drives the page bar through its setters, its four tool buttons, its page spin box and its
 * pageChanged signal, finding each child widget by object name. buttonState folds the four enabled
 * states into one string, so each case checks them in a single comparison, and totalText reads the
 * " of N" label. The cases check that a count below one is shown as one page, that the current
 * page is kept within range, and that pageChanged fires once per actual change of page.
 */
#include "PageWidget.h"
#include "UiTestEnvironment.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

class PageWidgetTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { useUiTestEnvironment(); }

private:
    // The Q_ASSERT makes a wrong object name stop a debug build here, rather than fail later on a
    // null pointer.
    static QToolButton *button(const PageWidget &bar, const char *name)
    {
        auto *result = bar.findChild<QToolButton *>(QLatin1String(name));
        Q_ASSERT(result);
        return result;
    }

    // Enabled state of First, Prev, Next, Last as four letters ("-" when disabled).
    static QString buttonState(const PageWidget &bar)
    {
        QString state;
        const char *names[] = {"buttonFirst", "buttonPrev", "buttonNext", "buttonLast"};
        const char letters[] = "FPNL";
        for (int i = 0; i < 4; ++i) {
            // For example, page 3 of five gives "FPNL" and page 1 of five gives "--NL".
            state += button(bar, names[i])->isEnabled() ? QLatin1Char(letters[i]) : QLatin1Char('-');
        }
        return state;
    }

    static QString totalText(const PageWidget &bar) { return bar.findChild<QLabel *>(QStringLiteral("pagesTotal"))->text(); }

private Q_SLOTS:
    void startsAtOneOfOne()
    {
        PageWidget bar;
        QCOMPARE(bar.currentPage(), 1);
        QCOMPARE(bar.pageCount(), 1);
        QCOMPARE(totalText(bar), " of 1");
        QCOMPARE(buttonState(bar), "----");
        const auto *spin = bar.findChild<QSpinBox *>(QStringLiteral("pageNumber"));
        QVERIFY(spin && spin->isEnabled());
        QCOMPARE(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(button(bar, "buttonNext")->toolTip(), "Next page");
    }

    void buttonsFollowPage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("one page") << 1 << 1 << "----";
        QTest::newRow("first of five") << 5 << 1 << "--NL";
        QTest::newRow("middle of five") << 5 << 3 << "FPNL";
        QTest::newRow("last of five") << 5 << 5 << "FP--";
        QTest::newRow("beyond the last") << 5 << 9 << "FP--";
        QTest::newRow("no pages at all") << 0 << 1 << "----";
    }

    void buttonsFollowPage()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(QString, enabled);
        PageWidget bar;
        bar.setPageCount(count);
        bar.setCurrentPage(current);
        QCOMPARE(buttonState(bar), enabled);
        // Worked cases: a count of 0 reads back as 1, and current page 9 with count 5 is clamped
        // to 5, so "beyond the last" expects the same "FP--" as the last page.
        QCOMPARE(bar.pageCount(), qMax(count, 1));
        QCOMPARE(bar.currentPage(), qBound(1, current, qMax(count, 1)));
        QCOMPARE(totalText(bar), QStringLiteral(" of %1").arg(qMax(count, 1)));
    }

    void loweringCountMovesToNewLastPage()
    {
        PageWidget bar;
        bar.setPageCount(5);
        bar.setCurrentPage(5);
        QSignalSpy spy(&bar, &PageWidget::pageChanged);
        // Dropping the count below the current page moves to the new last page and emits
        // pageChanged exactly once, with 3.
        bar.setPageCount(3);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), 3);
        QCOMPARE(bar.currentPage(), 3);
        QCOMPARE(totalText(bar), " of 3");
        QCOMPARE(buttonState(bar), "FP--");

        // Unchanged values change nothing.
        bar.setPageCount(3);
        bar.setCurrentPage(3);
        QCOMPARE(spy.count(), 1);
    }

    void buttonsMoveThePage()
    {
        PageWidget bar;
        bar.setPageCount(4);
        QSignalSpy spy(&bar, &PageWidget::pageChanged);
        const struct {
            const char *button;
            int page;
            const char *enabled;
        } steps[] = {
            {"buttonNext", 2, "FPNL"},
            {"buttonLast", 4, "FP--"},
            {"buttonPrev", 3, "FPNL"},
            {"buttonFirst", 1, "--NL"},
        };
        // Each step starts where the last one ended: 1, Next to 2, Last to 4, Prev to 3, First to
        // 1. Because takeFirst removes one signal per click, the isEmpty check afterwards proves
        // that no click emitted twice.
        for (const auto &step : steps) {
            QTest::mouseClick(button(bar, step.button), Qt::LeftButton);
            QCOMPARE(bar.currentPage(), step.page);
            QCOMPARE(buttonState(bar), QString::fromLatin1(step.enabled));
            QCOMPARE(spy.takeFirst().first().toInt(), step.page);
        }
        QVERIFY(spy.isEmpty());
    }

    void typedPageUpdatesButtons()
    {
        PageWidget bar;
        bar.setPageCount(5);
        QSignalSpy spy(&bar, &PageWidget::pageChanged);
        auto *spin = bar.findChild<QSpinBox *>(QStringLiteral("pageNumber"));
        // Selecting all first makes the typed "5" replace the shown "1" rather than be added to
        // it.
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("5"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), 5);
        QCOMPARE(buttonState(bar), "FP--");
    }
};

// QTEST_MAIN calls initMain before it creates the application object, so the UI test environment
// is set up first.
QTEST_MAIN(PageWidgetTest)
#include "pagewidgettest.moc"
