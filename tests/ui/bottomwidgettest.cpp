/*
 * Tests the event-details panel: the label it shows before any selection, the parameter table
 * filled from one journal line with its rows sorted by title, clearing it, clipping of long
 * values, and the filter table built from a FilterPack. Each test makes its own BottomWidget,
 * finds its two tables by object name through table(), and reads them back as title and value
 * pairs with rows(). initMain sets the environment before the application object exists, so the
 * data root, the English locale and the offscreen platform hold for every test, and the expected
 * titles rely on them.
 */
#include "AuxParRegistry.h"
#include "BottomWidget.h"
#include "DisplayText.h"
#include "FilterPack.h"
#include "UiTestEnvironment.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

using Rows = QVector<QPair<QString, QString>>;

class BottomWidgetTest : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it constructs the application, which is the only point
    // where these environment variables still take effect.
    static void initMain() { useUiTestEnvironment(); }

private:
    static QTableWidget *table(const BottomWidget &panel, const char *name)
    {
        // Looks the table up by object name; the assert stops a debug run at once when the name is
        // absent.
        auto *result = panel.findChild<QTableWidget *>(QLatin1String(name));
        Q_ASSERT(result);
        return result;
    }

    static Rows rows(const QTableWidget *table)
    {
        // Reads columns 0 and 1 of every row, so each row must carry an item in both cells.
        Rows result;
        for (int row = 0; row < table->rowCount(); ++row) {
            result.append({table->item(row, 0)->text(), table->item(row, 1)->text()});
        }
        return result;
    }

    static QStringList headers(const QTableWidget *table)
    {
        return {table->horizontalHeaderItem(0)->text(), table->horizontalHeaderItem(1)->text()};
    }

    static QDateTime at(int hour, int minute)
    {
        // A fixed day, so the filter rows below can spell out exact timestamps.
        return QDateTime(QDate(2024, 3, 1), QTime(hour, minute));
    }

private Q_SLOTS:
    void labelUntilFirstSelection()
    {
        // The panel lives in a shown window because isVisible() is only true when every ancestor
        // is shown too.
        QWidget window;
        auto *panel = new BottomWidget(&window);
        window.show();
        auto *label = panel->findChild<QLabel *>(QStringLiteral("label"));
        QTableWidget *parameters = table(*panel, "tableWidget");
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), "Select event to see details.");
        QVERIFY(!parameters->isVisible());

        // A null event still swaps the label for the table, which then has headers but no rows.
        panel->showEvent(nullptr);
        QVERIFY(!label->isVisible());
        QVERIFY(parameters->isVisible());
        QCOMPARE(parameters->rowCount(), 0);
        QCOMPARE(headers(parameters), (QStringList{"Event parameter", "Value"}));
        QVERIFY(parameters->verticalHeader()->isHidden());
        QCOMPARE(parameters->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(parameters->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void eventParametersSortedByTitle()
    {
        // The eleven expected rows are the six from the line's own fields (date, name, host,
        // message ID, priority and source) plus the five body members, all sorted by title rather
        // than in input order.
        BottomWidget panel;
        // Members deliberately out of title order.
        const auto event = makeEvent("notice",
                                     "\"terminal\":\"tty2\",\"auid\":1000,\"rhost\":\"10.0.0.5\",\"result\":\"success\","
                                     "\"type_en\":\"Authentication\"");
        QVERIFY(event);
        panel.showEvent(event.get());
        const Rows expected{
            {"Date and time", "2024-03-01T10:15:02+03:00"},
            {"Event initiator ID", "1000"},
            {"Event name", "User logged in"},
            {"Event type", "Authentication"},
            {"Host", "ws1"},
            {"Message ID", "1042"},
            {"Priority", "notice"},
            {"Remote address", "10.0.0.5"},
            {"Result", "success"},
            {"Source", "PAM modules"},
            {"Terminal", "tty2"},
        };
        QCOMPARE(rows(table(panel, "tableWidget")), expected);

        // The next selection replaces the rows; a null event empties the table.
        const auto other = makeEvent("Notice", QByteArray());
        // With no extra members only the six base rows remain: 11 minus terminal, auid, rhost,
        // result and type_en.
        panel.showEvent(other.get());
        QCOMPARE(table(panel, "tableWidget")->rowCount(), 6);
        panel.showEvent(nullptr);
        QCOMPARE(table(panel, "tableWidget")->rowCount(), 0);
    }

    // The rows of an event that has left the table go; before any event the label stays.
    void clearEvent()
    {
        QWidget window;
        auto *panel = new BottomWidget(&window);
        window.show();
        auto *label = panel->findChild<QLabel *>(QStringLiteral("label"));
        QTableWidget *parameters = table(*panel, "tableWidget");
        // Clearing before any event has been shown leaves the placeholder label up.
        panel->clearEvent();
        QVERIFY(label->isVisible());
        QVERIFY(!panel->showsEvent());

        const auto event = makeEvent("notice", "\"terminal\":\"tty2\"");
        panel->showEvent(event.get());
        QVERIFY(panel->showsEvent());
        // Clearing after an event keeps the table visible with its headers but no rows, instead of
        // going back to the label.
        panel->clearEvent();
        QVERIFY(!panel->showsEvent());
        QVERIFY(parameters->isVisible());
        QCOMPARE(parameters->rowCount(), 0);
        QCOMPARE(headers(parameters), (QStringList{"Event parameter", "Value"}));
    }

    // Every value goes on the panel, but only as much of it as can be laid out at once.
    void longValuesAreClipped()
    {
        BottomWidget panel;
        // The value is fifty times the shown length, so it must be cut; the cell is compared with
        // clipped() rather than with a fixed length.
        const QString name(DisplayText::shownLength * 50, QLatin1Char('n'));
        const auto event = makeEvent("notice", "\"terminal\":\"" + name.toLatin1() + "\"");
        QVERIFY(event);
        panel.showEvent(event.get());
        QTableWidget *parameters = table(panel, "tableWidget");
        // Confirms the Terminal row exists at all, so the comparison inside the loop cannot be
        // skipped silently.
        bool found = false;
        for (int row = 0; row < parameters->rowCount(); ++row) {
            if (parameters->item(row, 0)->text() == QLatin1String("Terminal")) {
                QCOMPARE(parameters->item(row, 1)->text(), DisplayText::clipped(name));
                found = true;
            }
        }
        QVERIFY(found);
    }

    void filterRows_data()
    {
        QTest::addColumn<FilterPack>("filter");
        QTest::addColumn<Rows>("expected");

        FilterPack empty;
        empty.from = at(9, 0); // values without their flags are not conditions
        empty.id = QStringLiteral("1042");
        QTest::newRow("nothing enabled") << empty << Rows();

        FilterPack range;
        // Each bound only counts when its check flag is set, and each gives its own row.
        range.checkFrom = range.checkTo = true;
        range.from = at(9, 0);
        range.to = at(17, 30);
        QTest::newRow("date range only") << range
                                         << Rows{{"From", "2024-03-01T09:00:00"}, {"To", "2024-03-01T17:30:00"}};

        FilterPack full;
        // Flagged conditions come first in a fixed order; the parameter rows then follow in an
        // order that differs from the one they are listed in, and the group rows come last.
        full.checkId = full.checkEventTypes = full.checkTypeExcludes = full.checkNameContains = full.checkNameExcludes =
            full.checkPriorities = true;
        full.checkSearch = true;
        full.search = QStringLiteral("root");
        full.id = QStringLiteral("1042");
        // The empty string among the types is shown as "Custom events", joined after the named
        // type.
        full.eventTypes = QStringList{"Authentication", QString()};
        full.typeExcludes = QStringLiteral("Devices");
        full.nameContains = QStringLiteral("log");
        full.nameExcludes = QStringLiteral("out");
        full.priorities = {Event::Emergency, Event::Notice};
        // Time and TypeEn give no row, nor does the unknown id 77; boolean parameters are shown as
        // words such as "no", "enabled" or "failed".
        full.parameterValues = {
            {AuxParId::ResultBool, true},
            {AuxParId::OnSudoBool, false},
            {AuxParId::StateBool, true},
            {AuxParId::SuccessBool, false},
            {AuxParId::Signal, 9},
            {AuxParId::Source, QStringLiteral("pam")},
            {AuxParId::Pid, 1234},
            {AuxParId::Terminal, QStringLiteral("tty2")},
            {AuxParId::Time, QDateTime()}, // never a condition: no row
            {AuxParId::TypeEn, QStringLiteral("x")}, // likewise
            {77, QStringLiteral("no such parameter")},
        };
        const AuxParRegistry &registry = AuxParRegistry::instance();
        // Groups are keyed by the registry's own group objects, looked up here by their titles.
        full.groupValues = {
            {registry.groupByTitle(QStringLiteral("Session")), QStringLiteral("42")},
            {registry.groupByTitle(QStringLiteral("Remote address")), QStringLiteral("10.0.0.5")},
        };
        QTest::newRow("several conditions") << full
                                            << Rows{
                                                   {"Search", "root"},
                                                   {"Message ID", "1042"},
                                                   {"Event type", "Authentication, Custom events"},
                                                   {"Event type doesn't contain", "Devices"},
                                                   {"Event name contains text", "log"},
                                                   {"Event name doesn't contain", "out"},
                                                   {"Priorities", "emergency, notice"},
                                                   {"Performed on behalf of a superuser", "no"},
                                                   {"Process ID", "1234"},
                                                   {"Result", "success"},
                                                   {"Signal", "SIGKILL"},
                                                   {"Source", "PAM modules"},
                                                   {"Current state", "enabled"},
                                                   {"Operation success status", "failed"},
                                                   {"Terminal", "tty2"},
                                                   {"Remote address", "10.0.0.5"},
                                                   {"Session", "42"},
                                               };

        FilterPack keyword;
        // Case sensitivity and whole words appear as one "Search options" row; the upper bound is
        // printed without its milliseconds.
        keyword.checkSearch = keyword.caseSensitive = keyword.wholeWord = true;
        keyword.search = QStringLiteral("sshd");
        keyword.checkTo = true;
        keyword.to = QDateTime(QDate(2024, 3, 1), QTime(0, 0, 59, 999));
        QTest::newRow("keyword with its options")
            << keyword << Rows{{"Search", "sshd"}, {"Search options", "Case sensitive, Only whole words"}, {"To", "2024-03-01T00:00:59"}};

        FilterPack unknownSource;
        // A source missing from the dictionary is shown as given, while this signal number gets an
        // empty value; neither has a check flag, yet both still give rows.
        unknownSource.parameterValues = {{AuxParId::Source, QStringLiteral("cron")}, {AuxParId::Signal, 32}};
        QTest::newRow("names the dictionary lacks") << unknownSource << Rows{{"Signal", ""}, {"Source", "cron"}};

        // A huge keyword must not be laid out whole, in the cell nor in its tool tip.
        FilterPack huge;
        huge.checkNameContains = true;
        // A 1 MiB value, which must reach the cell only in clipped form.
        huge.nameContains = QString(1 << 20, QLatin1Char('k'));
        QTest::newRow("huge value") << huge << Rows{{"Event name contains text", DisplayText::clipped(huge.nameContains)}};
    }

    void filterRows()
    {
        QFETCH(FilterPack, filter);
        QFETCH(Rows, expected);
        BottomWidget panel;
        QTableWidget *filters = table(panel, "filtersTable");
        panel.showFilter(filter);
        QCOMPARE(rows(filters), expected);
        QCOMPARE(headers(filters), (QStringList{"Filter name", "Filter value"}));
        for (int row = 0; row < filters->rowCount(); ++row) {
            // The tool tip carries the same clipped text as the cell, so a long value is never
            // laid out whole there either.
            QCOMPARE(filters->item(row, 1)->toolTip(), filters->item(row, 1)->text());
        }
        // Showing the filter again replaces the rows rather than adding to them.
        panel.showFilter(filter);
        QCOMPARE(filters->rowCount(), expected.size());
    }

    void hideFilter()
    {
        QWidget window;
        auto *panel = new BottomWidget(&window);
        // The filters table is visible from the start, as soon as the window is shown, and only
        // hideFilter() hides it.
        window.show();
        QVERIFY(table(*panel, "filtersTable")->isVisible());
        panel->hideFilter();
        QVERIFY(!table(*panel, "filtersTable")->isVisible());
    }
};

QTEST_MAIN(BottomWidgetTest)
#include "bottomwidgettest.moc"
