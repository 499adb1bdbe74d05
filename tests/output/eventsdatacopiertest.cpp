/*
 * Tests how EventsDataCopier turns parsed journal events into label/value pairs and into clipboard
 * text. describe() parses one JSON line with Event::fromJsonLine and asks the shared copier
 * instance for that event's pairs. pairList checks those pairs against the data table, and
 * nullEvent covers a null event. The two copy tests check clipboardText: tab-separated rows for
 * several events, and labelled lines for a single event.
 */
#include "EventsDataCopier.h"
#include "OutputTestSupport.h"

#include "Event.h"

#include <QTest>

using Pairs = EventParameterList;

class EventsDataCopierTest : public QObject
{
    Q_OBJECT
public:
    // Before the dictionary, the registry and the interface language are first used.
    static void initMain()
    {
        useOutputTestEnvironment();
    }

private:
    // Returns the pairs for one journal line; each table line must parse, because nullEvent covers
    // the null case.
    static Pairs describe(const QByteArray &line)
    {
        const auto event = Event::fromJsonLine(line);
        Q_ASSERT(event);
        return EventsDataCopier::instance().eventParameters(event.get());
    }

private Q_SLOTS:
    // Each row holds a raw journal line and the exact pair list expected for it.
    void pairList_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Pairs>("expected");

        // Parameters follow their ids, groups come last; time and the two type
        // parameters are already covered by the first pairs.
        QTest::newRow("login") << QByteArray(R"({"ISODATE":"2024-03-01T09:00:00+03:00","HOST":"ws1","FACILITY":"auth","PRIORITY":"notice",)"
                                             R"("MSG":{"pam":{"message_id":"1042","name_en":"User logged in","name_ru":"Вход","terminal":"tty2",)"
                                             R"("auid":1000,"pid":-1,"result":"success","type_en":"Authentication","type_ru":"Аутентификация",)"
                                             R"("time":"2024-03-01T10:15:02+03:00","addr":"10.0.0.5","ses":""}}})")
                               << Pairs{
                                      {"Event name", "User logged in"},
                                      {"Message ID", "1042"},
                                      {"Date and time", "2024-03-01T10:15:02+03:00"},
                                      {"Event type", "Authentication"},
                                      {"Priority", "notice"},
                                      {"Event initiator ID", "1000"},
                                      {"Host", "ws1"},
                                      {"Result", "success"},
                                      {"Source", "PAM modules"},
                                      {"Terminal", "tty2"},
                                      {"Remote address", "10.0.0.5"},
                                  };

        // The first four pairs stay even when empty; no name for the priority, no pair.
        QTest::newRow("bare") << QByteArray(R"({"ISODATE":"2024-03-01T09:00:00+03:00","PRIORITY":"Notice","MSG":{"cron":{"message_id":"","foo":"bar"}}})")
                              << Pairs{
                                     {"Event name", ""},
                                     {"Message ID", ""},
                                     {"Date and time", "2024-03-01T09:00:00+03:00"},
                                     {"Event type", ""},
                                     {"Source", "Unknown source"},
                                     {"Undefined information", "foo: bar"},
                                 };
    }

    void pairList()
    {
        QFETCH(QByteArray, line);
        QFETCH(Pairs, expected);
        // QCOMPARE on the lists compares element by element, so the order of the expected pairs is
        // checked as well as their content.
        QCOMPARE(describe(line), expected);
    }

    void nullEvent()
    {
        // A null event must give an empty list rather than any placeholder pairs.
        QVERIFY(EventsDataCopier::instance().eventParameters(nullptr).isEmpty());
    }

    // Several events: one tab-separated line each, every line with the same fields; a
    // parameter or group missing in an event is an empty field, the type columns add none.
    void copiedLines()
    {
        const auto withUser =
            Event::fromJsonLine(R"({"ISODATE":"2024-03-01T09:00:00+03:00","PRIORITY":"err","MSG":{"pam":{"message_id":"1042","name_en":"Login",)"
                                R"("type_en":"Sessions","user":"ivanov","ses":"7","pid":12}}})");
        const auto without =
            Event::fromJsonLine(R"({"ISODATE":"2024-03-01T09:00:05+03:00","PRIORITY":"Notice","MSG":{"sudo":{"message_id":"","name_en":"Tab\there",)"
                                R"("pid":-1}}})");
        QVERIFY(withUser && without);
        // User and Pid should each add a column, holding "ivanov" and "12" on the first line,
        // while TypeEn and TypeRu should add none.
        const QList<int> ids{AuxParId::User, AuxParId::TypeEn, AuxParId::Pid, AuxParId::TypeRu};
        // "Absent group" is in neither event, so it must still produce an empty field on both
        // lines.
        const QStringList groups{QStringLiteral("Session"), QStringLiteral("Absent group")};

        const QString text = EventsDataCopier::instance().clipboardText({withUser.get(), without.get()}, ids, groups);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        // The priority "err" is expected as "error", and the group Session gives the session value
        // "7".
        QCOMPARE(lines[0], QStringLiteral("2024-03-01T09:00:00+03:00\t1042\tSessions\terror\tLogin\tivanov\t12\t7\t\t"));
        // The second event's name has a tab in it, and it must arrive as a space so the columns
        // stay aligned. The priority "Notice" gives an empty field, just as it gives no pair in
        // the "bare" row.
        QCOMPARE(lines[1], QStringLiteral("2024-03-01T09:00:05+03:00\t\t\t\tTab here\t\t\t\t\t"));
        // Both lines must have equal tab counts, so every event fills the same columns.
        QCOMPARE(lines[0].count(QLatin1Char('\t')), 9);
        QCOMPARE(lines[1].count(QLatin1Char('\t')), 9);
    }

    // One event: its description pairs as lines, the list's order kept, a final line feed.
    void copiedSingleEvent()
    {
        const auto event =
            Event::fromJsonLine(R"({"ISODATE":"2024-03-01T09:00:00+03:00","PRIORITY":"Notice","MSG":{"cron":{"message_id":"","name_en":"Tick"}}})");
        QVERIFY(event);
        // User is requested but the event has none, so no pair is expected. The text should match
        // the "bare" shape: four fixed pairs, then Source.
        const QString text = EventsDataCopier::instance().clipboardText({event.get()}, {AuxParId::User}, {});
        QCOMPARE(text,
                 QStringLiteral("Event name: Tick\nMessage ID: \nDate and time: 2024-03-01T09:00:00+03:00\nEvent type: \n"
                                "Source: Unknown source\n"));
        // An empty event list should give empty text, not a lone line feed.
        QVERIFY(EventsDataCopier::instance().clipboardText({}, {}, {}).isEmpty());
    }
};

// QTEST_MAIN generates main, which calls initMain before the application object is created.
QTEST_MAIN(EventsDataCopierTest)
#include "eventsdatacopiertest.moc"
