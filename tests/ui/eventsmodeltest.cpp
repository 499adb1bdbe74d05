/*
 * Checks EventsModel, the table model of log events: its header layout, how column numbers are
 * found from parameter ids or groups, what each cell shows, the foreground colour per priority,
 * and how it replaces pages of events. Six fixed columns come first, then one column per registry
 * parameter and per parameter group, sorted by title. Events are built with makeEvent from a
 * priority and extra JSON members; the page helper numbers them and hands the raw pointers to
 * setEvents. Clipping of long values is checked both in the model and directly through
 * DisplayText::clipped.
 */
#include "AuxParRegistry.h"
#include "DisplayText.h"
#include "EventsModel.h"
#include "UiTestEnvironment.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class EventsModelTest : public QObject
{
    Q_OBJECT
public:
    // Called by the QTEST_MAIN expansion before the application object exists, so the UI test
    // environment is in place before any widget or model is built.
    static void initMain() { useUiTestEnvironment(); }

private:
    // Builds one event per priority, all with the same pid, type and rhost members, numbered 1, 2,
    // 3 in order.
    static std::vector<Event *> page(std::initializer_list<QByteArray> priorities)
    {
        std::vector<Event *> events;
        int number = 1;
        for (const QByteArray &priority : priorities) {
            // Released from its unique_ptr so that setEvents receives a raw pointer; the test
            // itself never deletes it.
            Event *event = makeEvent(priority, "\"pid\":1234,\"type_en\":\"Authentication\",\"rhost\":\"10.0.0.5\"").release();
            event->setNumber(number++);
            events.push_back(event);
        }
        return events;
    }

    static QString header(const EventsModel &model, int column)
    {
        return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }

private Q_SLOTS:
    void headersFixedThenSortedTitles()
    {
        EventsModel model;
        const AuxParRegistry &registry = AuxParRegistry::instance();
        QCOMPARE(registry.groups().size(), std::size_t(3));
        // Six fixed columns, one per registry parameter except type_en and type_ru, plus one for
        // each of the three groups checked above.
        QCOMPARE(model.columnCount(), 6 + registry.ids().size() - 2 + 3);

        const QStringList fixed{QStringLiteral("№"), "Date and time", "Message ID", "Event type", "Priority", "Event name"};
        for (int column = 0; column < fixed.size(); ++column) {
            QCOMPARE(header(model, column), fixed.at(column));
        }
        QStringList titles;
        // From firstParameterColumn to the end, parameter and group titles together must already
        // be in sorted order.
        for (int column = EventsModel::firstParameterColumn; column < model.columnCount(); ++column) {
            titles.append(header(model, column));
        }
        QStringList sorted = titles;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(titles, sorted);
        // Group titles sit among the parameter titles; type_en/type_ru have no column.
        QVERIFY(titles.contains("Remote address"));
        QVERIFY(titles.contains("Session"));
        // "Event type" is fixed column 3; the parameters behind it add no second column of that
        // title.
        QVERIFY(!titles.contains("Event type"));

        // Only horizontal display headers carry text: vertical headers, tooltips and a column one
        // past the end all give an invalid QVariant.
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QVERIFY(!model.headerData(model.columnCount(), Qt::Horizontal, Qt::DisplayRole).isValid());
    }

    void columnLookup_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("title");
        QTest::newRow("pid") << int(AuxParId::Pid) << "Process ID";
        QTest::newRow("account_type") << int(AuxParId::AccountType) << "Account type";
        QTest::newRow("vendor_id") << int(AuxParId::VendorId) << "Vendor ID";
        QTest::newRow("type_en") << int(AuxParId::TypeEn) << QString();
        QTest::newRow("type_ru") << int(AuxParId::TypeRu) << QString();
        // Ids outside the registry, negative or too large, yield -1 just like the parameters that
        // have no column.
        QTest::newRow("unknown 55") << 55 << QString();
        QTest::newRow("unknown -1") << -1 << QString();
    }

    void columnLookup()
    {
        QFETCH(int, id);
        QFETCH(QString, title);
        EventsModel model;
        // -1 means no column; any found column lies at or after firstParameterColumn, and its
        // header is the parameter's title.
        const int column = model.columnForParameter(id);
        if (title.isEmpty()) {
            QCOMPARE(column, -1);
        } else {
            QVERIFY(column >= EventsModel::firstParameterColumn);
            QCOMPARE(header(model, column), title);
        }
    }

    void groupColumns()
    {
        EventsModel model;
        for (const ParameterGroup *group : AuxParRegistry::instance().groups()) {
            const int column = model.columnForGroup(group);
            QVERIFY(column >= EventsModel::firstParameterColumn);
            // Each group's column is headed by the group's own title.
            QCOMPARE(header(model, column), group->title);
        }
        // A group not taken from the registry is unknown even if it is a valid object, so the
        // lookup goes by the group itself.
        ParameterGroup unknown;
        unknown.title = QStringLiteral("No such group");
        QCOMPARE(model.columnForGroup(&unknown), -1);
        // The cast picks the pointer overload, since columnForGroup also accepts a title (as used
        // further down).
        QCOMPARE(model.columnForGroup(static_cast<const ParameterGroup *>(nullptr)), -1);
    }

    void groupTitledLikeParameter()
    {
        // The fixture's group "Host" (key hostname) and the parameter host keep a column each.
        EventsModel model;
        const int parameterColumn = model.columnForParameter(AuxParId::Host);
        const int groupColumn = model.columnForGroup(QStringLiteral("Host"));
        QVERIFY(parameterColumn >= EventsModel::firstParameterColumn);
        QVERIFY(groupColumn >= EventsModel::firstParameterColumn);
        // A shared title must not merge the two: the parameter and the group each keep their own
        // column.
        QVERIFY(parameterColumn != groupColumn);
        QCOMPARE(header(model, parameterColumn), "Host");
        QCOMPARE(header(model, groupColumn), "Host");

        std::vector<Event *> events{makeEvent("info", "\"hostname\":\"gw\"").release()};
        model.setEvents(events);
        // The parameter column shows "ws1" while the group column shows the event's hostname "gw",
        // so each column reads its own source.
        QCOMPARE(model.data(model.index(0, parameterColumn)).toString(), "ws1");
        QCOMPARE(model.data(model.index(0, groupColumn)).toString(), "gw");
    }

    void cellValues()
    {
        EventsModel model;
        model.setEvents(page({"warning"}));
        QCOMPARE(model.rowCount(), 1);
        const auto cell = [&model](int column) { return model.data(model.index(0, column)); };
        QCOMPARE(cell(EventsModel::NumberColumn), QVariant(1));
        // Date, message id, name and source are not in page()'s JSON, so these values come from
        // what makeEvent itself supplies.
        QCOMPARE(cell(EventsModel::DateTimeColumn).toString(), "2024-03-01T10:15:02+03:00");
        QCOMPARE(cell(EventsModel::MessageIdColumn).toString(), "1042");
        QCOMPARE(cell(EventsModel::EventTypeColumn).toString(), "Authentication");
        QCOMPARE(cell(EventsModel::PriorityColumn).toString(), "warning");
        QCOMPARE(cell(EventsModel::EventNameColumn).toString(), "User logged in");
        QCOMPARE(cell(model.columnForParameter(AuxParId::Pid)).toString(), "1234");
        QCOMPARE(cell(model.columnForParameter(AuxParId::Source)).toString(), "PAM modules");
        // The rhost member set by page() is shown in the "Remote address" group column.
        QCOMPARE(cell(model.columnForGroup(QStringLiteral("Remote address"))).toString(), "10.0.0.5");
        // Missing values are empty cells, whatever the kind.
        QVERIFY(cell(model.columnForParameter(AuxParId::Uid)).toString().isEmpty());
        QVERIFY(cell(model.columnForParameter(AuxParId::Subj)).toString().isEmpty());
        QVERIFY(cell(model.columnForGroup(QStringLiteral("Session"))).toString().isEmpty());
        // Cells, like headers, give no tooltip.
        QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    }

    // A huge value reaches the view only as far as it can be laid out quickly; the event
    // keeps all of it for the text view, copies and exports.
    void longValuesAreClipped_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");

        // Example: a value of exactly shownLength characters is shown whole; with one more
        // character it is cut to shownLength and followed by "…".
        const int limit = DisplayText::shownLength;
        const QString ellipsis(QChar(0x2026));
        const QString atLimit(limit, QLatin1Char('a'));
        QTest::newRow("at the limit, whole") << "type_en" << atLimit << atLimit;
        QTest::newRow("one over, clipped") << "type_en" << atLimit + QLatin1Char('b') << atLimit + ellipsis;
        QTest::newRow("megabytes, clipped") << "type_en" << QString(8 << 20, QLatin1Char('n')) << QString(limit, QLatin1Char('n')) + ellipsis;
        // The Terminal parameter column is clipped the same way as the fixed event type column.
        QTest::newRow("parameter column") << "terminal" << atLimit + atLimit << atLimit + ellipsis;
        // "😀" is a surrogate pair; the cut falls between its halves and goes before it.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString before(limit - 1, QLatin1Char('a'));
        // The a's fill shownLength - 1 units and the emoji needs two, so the cut would split the
        // pair; it drops the whole pair and shows only the a's plus "…".
        QTest::newRow("no half of a surrogate pair") << "type_en" << before + emoji + emoji << before + ellipsis;
    }

    void longValuesAreClipped()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        // Compact JSON gives {"member":"value"}; mid() strips the braces so makeEvent can add the
        // member to its own object.
        const QByteArray json = QJsonDocument(QJsonObject{{member, value}}).toJson(QJsonDocument::Compact);
        auto event = makeEvent("notice", json.mid(1, json.size() - 2));
        QVERIFY(event);
        EventsModel model;
        model.setEvents({event.release()});
        const int column = member == QLatin1String("type_en") ? int(EventsModel::EventTypeColumn)
                                                                : model.columnForParameter(AuxParId::Terminal);
        QCOMPARE(model.data(model.index(0, column)).toString(), shown);
        // The model's cell must equal the plain clipping helper's output for the same input.
        QCOMPARE(DisplayText::clipped(value), shown);
    }

    void priorityColours_data()
    {
        QTest::addColumn<QByteArray>("priority");
        QTest::addColumn<QColor>("colour"); // invalid: the view's default colour
        // The match is case sensitive: "Notice" is no known priority and gets no colour.
        QTest::newRow("none") << QByteArray("Notice") << QColor();
        QTest::newRow("emergency") << QByteArray("emerg") << QColor(Qt::red);
        QTest::newRow("alert") << QByteArray("alert") << QColor(Qt::red);
        QTest::newRow("critical") << QByteArray("crit") << QColor(Qt::red);
        // Errors and warnings share one colour, as do the three highest priorities.
        QTest::newRow("error") << QByteArray("err") << QColor(Qt::darkYellow);
        QTest::newRow("warning") << QByteArray("warning") << QColor(Qt::darkYellow);
        QTest::newRow("notice") << QByteArray("notice") << QColor();
        QTest::newRow("info") << QByteArray("info") << QColor();
        QTest::newRow("debug") << QByteArray("debug") << QColor();
    }

    void priorityColours()
    {
        QFETCH(QByteArray, priority);
        QFETCH(QColor, colour);
        EventsModel model;
        model.setEvents(page({priority}));
        // The first, the sixth and the last column are checked, so the colour covers the whole
        // row.
        for (int column : {0, 5, model.columnCount() - 1}) {
            const QVariant foreground = model.data(model.index(0, column), Qt::ForegroundRole);
            if (colour.isValid()) {
                QCOMPARE(foreground.value<QColor>(), colour);
            } else {
                // No colour means an invalid QVariant, leaving the view its default foreground.
                QVERIFY(!foreground.isValid());
            }
        }
    }

    void outOfRange()
    {
        // index() refuses bad rows, so build them the way a stale index would hold them.
        struct Probe : EventsModel {
            using EventsModel::createIndex;
        } model;
        // Two rows, so row 2 is just past the end.
        model.setEvents(page({"alert", "notice"}));
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(!model.data(model.createIndex(2, 0)).isValid());
        QVERIFY(!model.data(model.createIndex(2, 0), Qt::ForegroundRole).isValid());
        QVERIFY(!model.data(model.createIndex(-1, 0)).isValid());
        QVERIFY(!model.data(model.createIndex(0, model.columnCount())).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        // After clear() no row is valid and the model holds no events.
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.createIndex(0, 0)).isValid());
        QVERIFY(model.events().empty());
    }

    void replacingPages()
    {
        EventsModel model;
        int resets = 0;
        connect(&model, &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });
        // Each setEvents call below resets the model once; three calls give the three resets
        // counted at the end.
        model.setEvents(page({"alert", "notice", "debug"}));
        QCOMPARE(model.rowCount(), 3);
        model.setEvents(page({"err"}));
        QCOMPARE(model.rowCount(), 1);
        // The stored priority "err" is displayed as "error".
        QCOMPARE(model.data(model.index(0, EventsModel::PriorityColumn)).toString(), "error");

        // Handing back events the model already holds (or one twice) must not free them.
        std::vector<Event *> again = model.events();
        // The list holds the same event twice and a null pointer; the model keeps one row for it
        // and skips the null.
        again.push_back(again.front());
        again.push_back(nullptr);
        model.setEvents(again);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, EventsModel::PriorityColumn)).toString(), "error");
        // The third call still resets even though it holds the same event.
        QCOMPARE(resets, 3);
    }
};

// Needs a full QApplication, since the model hands out colours and other GUI values.
QTEST_MAIN(EventsModelTest)
#include "eventsmodeltest.moc"
