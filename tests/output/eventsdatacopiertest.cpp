#include "EventsDataCopier.h"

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
        qputenv("KELV_EVENT_VIEWER_ROOT", QByteArray(KELV_TEST_DATA "/ui"));
        qputenv("LC_ALL", "en_US.UTF-8");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

private:
    static Pairs describe(const QByteArray &line)
    {
        const auto event = Event::fromJsonLine(line);
        Q_ASSERT(event);
        return EventsDataCopier::instance().eventParameters(event.get());
    }

private Q_SLOTS:
    void pairList_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Pairs>("expected");

        // Parameters follow their ids, groups come last; time and the two type
        // parameters are already covered by the first pairs.
        QTest::newRow("login") << QByteArray(
            R"({"ISODATE":"2024-03-01T09:00:00+03:00","HOST":"ws1","FACILITY":"auth","PRIORITY":"notice",)"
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
        QTest::newRow("bare") << QByteArray(
            R"({"ISODATE":"2024-03-01T09:00:00+03:00","PRIORITY":"Notice","MSG":{"cron":{"message_id":"","foo":"bar"}}})")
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
        QCOMPARE(describe(line), expected);
    }

    void nullEvent() { QVERIFY(EventsDataCopier::instance().eventParameters(nullptr).isEmpty()); }
};

QTEST_MAIN(EventsDataCopierTest)
#include "eventsdatacopiertest.moc"
