/*
 * Checks how Event::fromJsonLine turns one journal JSON line into an event. The tests cover which
 * lines are accepted at all, how priority words map to levels, and the order in which dates are
 * taken from the body, ISODATE and the yearless syslog DATE. They also cover the fixed UTC offset
 * of local times and how unknown body members collect into the Undefined parameter. Further tests
 * check how groups pick their value from several keys, how nulls and non-string values read, and
 * that every parameter id has an object. Lines are mostly built by lineWithBody, which always uses
 * the pam source.
 */
#include "CoreTestMain.h"

#include "AuxParRegistry.h"
#include "Event.h"

#include <QDateTime>

namespace
{
// A journal line around a message body, dated by ISODATE unless top-level members are given.
QByteArray lineWithBody(const QByteArray &body, const QByteArray &top = R"("ISODATE":"2024-03-01T10:15:02+03:00")")
{
    // Always appends a newline, so every row built this way also shows that a trailing newline is
    // accepted.
    return "{" + top + R"(,"MSG":{"pam":)" + body + "}}\n";
}

// Dereferences without a check; parameter(id) is non-null for every id from 0 up to
// AuxParId::Count - 1, as everyParameterPresent checks.
QString parameterText(const Event &event, int id)
{
    return event.parameter(id)->text();
}
}

class EventParseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void acceptance_data();
    void acceptance();
    void exampleLine();
    void priority_data();
    void priority();
    void dateSources_data();
    void dateSources();
    void syslogDate_data();
    void syslogDate();
    void localTimeIsFixedToTheOffsetOfItsInstant();
    void undefinedCollectsUnknownMembers_data();
    void undefinedCollectsUnknownMembers();
    void groups();
    void nullsAndNonStrings();
    void everyParameterPresent();
};

void EventParseTest::acceptance_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("accepted");

    const QByteArray date = R"("ISODATE":"2024-03-01T10:15:02+03:00")";
    // A line is refused when MSG is missing, is not an object, or does not have exactly one
    // member, or when no source gives a valid date. A body that is not an object is still
    // accepted.
    QTest::newRow("minimal") << QByteArray(R"({"ISODATE":"2024-03-01T10:15:02+03:00","MSG":{"pam":{}}})") << true;
    QTest::newRow("newline kept") << lineWithBody("{}") << true;
    QTest::newRow("blank") << QByteArray("\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("plain text") << QByteArray("kernel: plain text line\n") << false;
    QTest::newRow("truncated json") << QByteArray(R"({"ISODATE":"2024-01-01T00:00:00","MSG":{"pam":{)") << false;
    QTest::newRow("empty object") << QByteArray("{}\n") << false;
    QTest::newRow("top-level array") << QByteArray(R"([{"MSG":{"pam":{}}}])") << false;
    QTest::newRow("no MSG") << QByteArray("{" + date + "}") << false;
    QTest::newRow("MSG not an object") << QByteArray("{" + date + R"(,"MSG":"pam"})") << false;
    QTest::newRow("MSG empty") << QByteArray("{" + date + R"(,"MSG":{}})") << false;
    QTest::newRow("MSG with two members") << QByteArray("{" + date + R"(,"MSG":{"a":{},"b":{}}})") << false;
    QTest::newRow("body not an object") << QByteArray("{" + date + R"(,"MSG":{"pam":42}})") << true;
    QTest::newRow("no date at all") << QByteArray(R"({"PRIORITY":"info","MSG":{"pam":{"message_id":"x"}}})") << false;
    QTest::newRow("unparsable ISODATE only") << QByteArray(R"({"ISODATE":"yesterday","MSG":{"pam":{}}})") << false;
    QTest::newRow("unparsable DATE only") << QByteArray(R"({"DATE":"Foo 1 00:00:00","MSG":{"pam":{}}})") << false;
    // With no top-level date, a date found in the body is enough for the line to be accepted.
    QTest::newRow("date only in body") << QByteArray(R"({"MSG":{"pam":{"unixtime":1700000000}}})") << true;
}

void EventParseTest::acceptance()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, accepted);
    const std::unique_ptr<Event> event = Event::fromJsonLine(line);
    QCOMPARE(bool(event), accepted);
    if (event)
        QVERIFY(event->dateTime().isValid());
}

void EventParseTest::exampleLine()
{
    const QByteArray line = R"({"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"ws1","FACILITY":"auth","PRIORITY":"notice",)"
                            R"("MSG":{"pam":{"message_id":"1042","name_en":"Authorization failed","name_ru":"Ошибка авторизации",)"
                            R"("auid":1000,"result":"success","terminal":"tty2","type_en":"Authentication"}}})"
                            "\n";
    const std::unique_ptr<Event> event = Event::fromJsonLine(line);
    QVERIFY(event);
    // A parsed event starts with number 0 until setNumber is called.
    QCOMPARE(event->number(), 0);
    QCOMPARE(event->priority(), Event::Notice);
    QCOMPARE(event->facility(), QStringLiteral("auth"));
    QCOMPARE(event->messageId(), QStringLiteral("1042"));
    QCOMPARE(event->nameEn(), QStringLiteral("Authorization failed"));
    QCOMPARE(event->nameRu(), QStringLiteral("Ошибка авторизации"));
    // Under the English locale, name() gives the English name.
    QCOMPARE(event->name(), event->nameEn());
    QCOMPARE(event->host(), QStringLiteral("ws1"));
    QCOMPARE(event->source(), QStringLiteral("pam"));
    QCOMPARE(event->sourceText(), QStringLiteral("Pluggable authentication modules"));
    QCOMPARE(event->typeName(), QStringLiteral("Authentication"));
    QVERIFY(event->parameter(AuxParId::Auid)->isValid());
    QCOMPARE(parameterText(*event, AuxParId::Auid), QStringLiteral("1000"));
    // The word "success" is stored as the boolean true and still shown as "success".
    QCOMPARE(event->parameter(AuxParId::ResultBool)->value, QVariant(true));
    QCOMPARE(parameterText(*event, AuxParId::ResultBool), QStringLiteral("success"));
    QCOMPARE(parameterText(*event, AuxParId::Terminal), QStringLiteral("tty2"));
    // Every body member here is a known key, so nothing is left for Undefined.
    QCOMPARE(parameterText(*event, AuxParId::Undefined), QString());
    QCOMPARE(event->dateTime(), QDateTime::fromString(QStringLiteral("2024-03-01T10:15:02+03:00"), Qt::ISODate));
    // The offset written in ISODATE is kept: +03:00 is 10800 seconds.
    QCOMPARE(event->dateTime().offsetFromUtc(), 3 * 3600);

    event->setNumber(7);
    QCOMPARE(event->number(), 7);
}

void EventParseTest::priority_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("priority");

    // Only exact lower-case words match, plus the short forms emerg, crit and err and the long
    // form informational; capitals, "warn", padding and an empty string all give 0.
    const struct {
        const char *word;
        int priority;
    } rows[] = {
        {"emergency", 1},
        {"emerg", 1},
        {"alert", 2},
        {"critical", 3},
        {"crit", 3},
        {"error", 4},
        {"err", 4},
        {"warning", 5},
        {"notice", 6},
        {"info", 7},
        {"informational", 7},
        {"debug", 8},
        {"Notice", 0},
        {"warn", 0},
        {"", 0},
        {" info", 0},
        {"debugging", 0},
    };
    for (const auto &row : rows)
        QTest::newRow(row.word[0] ? row.word : "(empty)") << QString::fromLatin1(row.word) << row.priority;
}

void EventParseTest::priority()
{
    QFETCH(QString, word);
    QFETCH(int, priority);
    QCOMPARE(int(Event::priorityFromString(word)), priority);
    const QByteArray utf8 = word.toUtf8();
    // Both the string reading and the UTF-8 byte reading must give the same level.
    QCOMPARE(int(Event::priorityFromUtf8(utf8.constData(), utf8.size())), priority);

    // The same word placed in PRIORITY must give the same level, and an unknown word still leaves
    // the line accepted.
    const QByteArray top = R"("ISODATE":"2024-03-01T10:15:02+03:00","PRIORITY":")" + utf8 + '"';
    const std::unique_ptr<Event> event = Event::fromJsonLine(lineWithBody("{}", top));
    QVERIFY(event);
    QCOMPARE(int(event->priority()), priority);
}

void EventParseTest::dateSources_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime iso = QDateTime::fromString(QStringLiteral("2024-03-01T10:15:02+03:00"), Qt::ISODate);
    const QByteArray isoTop = R"("ISODATE":"2024-03-01T10:15:02+03:00")";
    const QDateTime bodyTime = QDateTime::fromString(QStringLiteral("2023-12-24T18:00:00Z"), Qt::ISODate);
    const QDateTime unix1700 = QDateTime::fromSecsSinceEpoch(1700000000);

    // Order of date sources: body "time" when it is valid ISO text, then unixtime, then end_time,
    // then ISODATE, then DATE. Each source that fails to read passes the choice to the next one.
    QTest::newRow("body time wins over everything") << lineWithBody(R"({"time":"2023-12-24T18:00:00Z","unixtime":1700000000,"end_time":5})", isoTop)
                                                    << bodyTime;
    QTest::newRow("body time not ISO, ISODATE used") << lineWithBody(R"({"time":"yesterday"})", isoTop) << iso;
    QTest::newRow("unixtime before end_time") << lineWithBody(R"({"unixtime":1700000000,"end_time":5})", isoTop) << unix1700;
    QTest::newRow("unixtime as text") << lineWithBody(R"({"unixtime":"1700000000"})", isoTop) << unix1700;
    // 4294967295 does not fit in a signed 32-bit number but is still read.
    QTest::newRow("unixtime beyond 32 bits") << lineWithBody(R"({"unixtime":4294967295})", isoTop) << QDateTime::fromSecsSinceEpoch(4294967295LL);
    // Read as unsigned, a negative count lies beyond any date; the next source decides.
    QTest::newRow("negative unixtime") << lineWithBody(R"({"unixtime":-5})", isoTop) << iso;
    QTest::newRow("unixtime not a number") << lineWithBody(R"({"unixtime":"soon"})", isoTop) << iso;
    // 1e300 seconds fits no date, so ISODATE decides.
    QTest::newRow("huge unixtime") << lineWithBody(R"({"unixtime":1e300})", isoTop) << iso;
    // end_time is read as signed: -86400 is one day before the epoch. The value -1 alone counts as
    // no date.
    QTest::newRow("end_time signed") << lineWithBody(R"({"end_time":-86400})", isoTop) << QDateTime::fromSecsSinceEpoch(-86400);
    QTest::newRow("end_time -1 means none") << lineWithBody(R"({"end_time":-1})", isoTop) << iso;
    QTest::newRow("ISODATE before DATE") << lineWithBody("{}", R"("ISODATE":"2024-03-01T10:15:02+03:00","DATE":"Mar  5 07:08:09")") << iso;
    // Without an offset, ISODATE is read as local time.
    QTest::newRow("ISODATE without offset is local") << lineWithBody("{}", R"("ISODATE":"2024-07-01T12:00:00")")
                                                     << QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime);
    // DATE has no year, so the current year is used, in local time.
    QTest::newRow("DATE when ISODATE is invalid") << lineWithBody("{}", R"("ISODATE":"garbage","DATE":"Mar  5 07:08:09")")
                                                  << QDateTime(QDate(QDate::currentDate().year(), 3, 5), QTime(7, 8, 9), Qt::LocalTime);
}

void EventParseTest::dateSources()
{
    QFETCH(QByteArray, line);
    QFETCH(QDateTime, expected);
    const std::unique_ptr<Event> event = Event::fromJsonLine(line);
    QVERIFY(event);
    QVERIFY(expected.isValid());
    QCOMPARE(event->dateTime(), expected);
    QCOMPARE(event->dateTime().offsetFromUtc(), expected.offsetFromUtc());
}

void EventParseTest::syslogDate_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QDateTime>("expected"); // invalid: the line is rejected

    // Rows fix the accepted DATE form: month, day and hh:mm:ss as three pieces separated by
    // spaces, where extra spaces and a trailing newline piece are tolerated. The month must be an
    // English abbreviation with a capital first letter, the day must exist in that month, and the
    // clock fields must be in range. An unreadable hour reads as 0, while an out-of-range one
    // refuses the line.
    const int year = QDate::currentDate().year();
    const auto at = [year](int month, int day, int h, int m, int s) {
        return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::LocalTime);
    };
    QTest::newRow("two spaces") << "Mar  5 07:08:09" << at(3, 5, 7, 8, 9);
    QTest::newRow("trailing newline piece") << "Dec 31 23:59:59 \n" << at(12, 31, 23, 59, 59);
    QTest::newRow("month padded by spaces") << "  Jan 1 00:00:00" << at(1, 1, 0, 0, 0);
    QTest::newRow("unparsable hour counts as 0") << "Mar 5 xx:08:09" << at(3, 5, 0, 8, 9);
    QTest::newRow("lower-case month") << "mar 5 07:08:09" << QDateTime();
    QTest::newRow("unknown month") << "Mrz 5 07:08:09" << QDateTime();
    QTest::newRow("day 0") << "Mar 0 07:08:09" << QDateTime();
    QTest::newRow("day 32") << "Mar 32 07:08:09" << QDateTime();
    QTest::newRow("31 February") << "Feb 31 07:08:09" << QDateTime();
    QTest::newRow("hour 24") << "Mar 5 24:00:00" << QDateTime();
    QTest::newRow("minute 60") << "Mar 5 10:60:00" << QDateTime();
    QTest::newRow("hour 25") << "Mar 5 25:00:00" << QDateTime();
    QTest::newRow("two clock fields") << "Mar 5 07:08" << QDateTime();
    QTest::newRow("four pieces") << "Mar 5 07:08:09 2024" << QDateTime();
    QTest::newRow("tab is no separator") << "Mar\t5 07:08:09" << QDateTime();
    QTest::newRow("negative day") << "Mar -5 07:08:09" << QDateTime();
}

void EventParseTest::syslogDate()
{
    QFETCH(QString, date);
    QFETCH(QDateTime, expected);
    // Building the line through QJsonObject escapes the tab and newline in the date, which raw
    // text would not.
    QJsonObject top{{QStringLiteral("DATE"), date}, {QStringLiteral("MSG"), QJsonObject{{QStringLiteral("pam"), QJsonObject()}}}};
    const std::unique_ptr<Event> event = Event::fromJsonLine(QJsonDocument(top).toJson(QJsonDocument::Compact));
    QCOMPARE(bool(event), expected.isValid());
    if (event)
        QCOMPARE(event->dateTime(), expected);
}

void EventParseTest::localTimeIsFixedToTheOffsetOfItsInstant()
{
    // The test zone is CET/CEST: winter and summer instants keep their own offsets.
    const std::unique_ptr<Event> winter = Event::fromJsonLine(lineWithBody(R"({"unixtime":1704067200})", "\"HOST\":\"h\""));
    const std::unique_ptr<Event> summer = Event::fromJsonLine(lineWithBody(R"({"end_time":1719792000})", "\"HOST\":\"h\""));
    QVERIFY(winter && summer);
    // The time spec is a fixed offset, not LocalTime. 1704067200 is midnight UTC on 1 January,
    // which shows as 01:00+01:00; 1719792000 is midnight UTC on 1 July, which shows as
    // 02:00+02:00.
    QCOMPARE(winter->dateTime().timeSpec(), Qt::OffsetFromUTC);
    QCOMPARE(winter->dateTime().offsetFromUtc(), 3600);
    QCOMPARE(winter->dateTime().toString(Qt::ISODate), QStringLiteral("2024-01-01T01:00:00+01:00"));
    QCOMPARE(summer->dateTime().timeSpec(), Qt::OffsetFromUTC);
    QCOMPARE(summer->dateTime().offsetFromUtc(), 7200);
    QCOMPARE(summer->dateTime().toString(Qt::ISODate), QStringLiteral("2024-07-01T02:00:00+02:00"));
}

void EventParseTest::undefinedCollectsUnknownMembers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // Undefined lists the body members that are neither known keys nor group keys, sorted by key,
    // as "key: value" joined by "; ", with null members left out.
    QTest::newRow("string and number") << QByteArray(R"({"foo":"bar","n":5})") << QStringLiteral("foo: bar; n: 5");
    QTest::newRow("session numbers") << QByteArray(R"({"port":54003,"sess":289})") << QStringLiteral("port: 54003; sess: 289");
    // Integral numbers are integers whatever their spelling; others keep their shortest form.
    QTest::newRow("number forms") << QByteArray(R"({"a":54003.0,"b":1e3,"c":-1.5,"d":1e300,"e":-7})")
                                  << QStringLiteral("a: 54003; b: 1000; c: -1.5; d: 1e+300; e: -7");
    // The value 2^64-1 is read as a double, so it prints rounded to 18446744073709552000.
    QTest::newRow("beyond 64 bits") << QByteArray(R"({"big":18446744073709551615})") << QStringLiteral("big: 18446744073709552000");
    QTest::newRow("booleans") << QByteArray(R"({"t":true,"f":false})") << QStringLiteral("f: false; t: true");
    QTest::newRow("known keys left out") << QByteArray(R"({"message_id":"1","name_en":"a","name_ru":"b","pid":3,"zeta":"z","alpha":"a"})")
                                         << QStringLiteral("alpha: a; zeta: z");
    QTest::newRow("nulls left out") << QByteArray(R"({"foo":null,"bar":"x"})") << QStringLiteral("bar: x");
    QTest::newRow("group keys left out") << QByteArray(R"({"addr":"10.0.0.1","devname":"sda","other":"o"})") << QStringLiteral("other: o");
    QTest::newRow("group keys are case-sensitive") << QByteArray(R"({"Addr":"10.0.0.1"})") << QStringLiteral("Addr: 10.0.0.1");
    QTest::newRow("objects and arrays, compact") << QByteArray(R"({"list": [1, "x", true], "map": {"z": null, "a": {"b": [ ]}}})")
                                                 << QStringLiteral(R"(list: [1,"x",true]; map: {"a":{"b":[]},"z":null})");
    QTest::newRow("none") << QByteArray(R"({"pid":1})") << QString();
}

void EventParseTest::undefinedCollectsUnknownMembers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // The fast reading and the reference must agree.
    const QByteArray line = lineWithBody(body);
    // fromJsonLineReference is the second reading of the same line; both must give the same
    // Undefined text.
    for (const std::unique_ptr<Event> &event : {Event::fromJsonLine(line), Event::fromJsonLineReference(line)}) {
        QVERIFY(event);
        QCOMPARE(event->parameter(AuxParId::Undefined)->value.toString(), text);
        // The parameter is valid exactly when its text is not empty.
        QCOMPARE(event->parameter(AuxParId::Undefined)->isValid(), !text.isEmpty());
    }
}

void EventParseTest::groups()
{
    // Fixture groups, by title: "Address (devices)" [addr], "Device" [devname],
    // "Device port" [devport], "Remote address" [rhost, addr], "Session ID" [ses].
    const std::unique_ptr<Event> both = Event::fromJsonLine(lineWithBody(R"({"addr":"10.0.0.1","rhost":"gate","ses":7})"));
    QVERIFY(both);
    // All five fixture groups are present even though the body has only three of their keys.
    QCOMPARE(both->groups().size(), std::size_t(5));
    const ParameterGroup *remote = both->group(QStringLiteral("Remote address"));
    QVERIFY(remote);
    // rhost is listed before addr in "Remote address", so it supplies the value, and keys records
    // only rhost.
    QCOMPARE(remote->value, QStringLiteral("gate"));
    QCOMPARE(remote->keys, QStringList{QStringLiteral("rhost")});
    QCOMPARE(both->group(QStringLiteral("Address (devices)"))->value, QStringLiteral("10.0.0.1"));
    // A number contributes its JSON text.
    QCOMPARE(both->group(QStringLiteral("Session ID"))->value, QStringLiteral("7"));
    QCOMPARE(both->group(QStringLiteral("Session ID"))->keys, QStringList{QStringLiteral("ses")});

    const std::unique_ptr<Event> second = Event::fromJsonLine(lineWithBody(R"({"addr":"10.0.0.2"})"));
    QVERIFY(second);
    // With addr alone, the same group takes addr's value and records addr as its key.
    QCOMPARE(second->group(QStringLiteral("Remote address"))->value, QStringLiteral("10.0.0.2"));
    QCOMPARE(second->group(QStringLiteral("Remote address"))->keys, QStringList{QStringLiteral("addr")});

    // Non-string values read the same in both readings: a boolean as true or false, a number as
    // its text, and an object in compact form with sorted keys.
    const QByteArray nonText = lineWithBody(R"({"ses":true,"devname":{"b":1, "a":[2.5]},"rhost":289})");
    for (const std::unique_ptr<Event> &event : {Event::fromJsonLine(nonText), Event::fromJsonLineReference(nonText)}) {
        QVERIFY(event);
        QCOMPARE(event->group(QStringLiteral("Session ID"))->value, QStringLiteral("true"));
        QCOMPARE(event->group(QStringLiteral("Device"))->value, QStringLiteral(R"({"a":[2.5],"b":1})"));
        QCOMPARE(event->group(QStringLiteral("Remote address"))->value, QStringLiteral("289"));
    }

    const std::unique_ptr<Event> none = Event::fromJsonLine(lineWithBody(R"({"rhost":null})"));
    QVERIFY(none);
    QCOMPARE(none->group(QStringLiteral("Remote address"))->keys, QStringList{QStringLiteral("rhost")});
    // A null value leaves the group empty but still records rhost as its key; Device, whose key is
    // missing entirely, likewise has an empty value with devname recorded.
    QCOMPARE(none->group(QStringLiteral("Remote address"))->value, QString());
    const ParameterGroup *device = none->group(QStringLiteral("Device"));
    QVERIFY(device);
    QCOMPARE(device->value, QString());
    QCOMPARE(device->keys, QStringList{QStringLiteral("devname")});
    // An unknown title gives a null pointer.
    QVERIFY(!none->group(QStringLiteral("No such title")));
}

void EventParseTest::nullsAndNonStrings()
{
    // Top-level fields and message_id read as empty when they are not strings, and a numeric
    // PRIORITY gives NoPriority. uid and user still take either strings or numbers.
    const QByteArray top = R"("ISODATE":"2024-03-01T10:15:02+03:00","FACILITY":4,"PRIORITY":6,"HOST":null)";
    const std::unique_ptr<Event> event =
        Event::fromJsonLine(lineWithBody(R"({"message_id":17,"name_en":"Name","name_ru":null,"pid":null,"uid":"1001","user":42})", top));
    QVERIFY(event);
    QCOMPARE(event->facility(), QString());
    QCOMPARE(event->priority(), Event::NoPriority);
    QCOMPARE(event->host(), QString());
    QCOMPARE(event->messageId(), QString());
    QCOMPARE(event->nameEn(), QStringLiteral("Name"));
    QCOMPARE(event->nameRu(), QString());
    QVERIFY(!event->parameter(AuxParId::Pid)->isValid());
    QCOMPARE(parameterText(*event, AuxParId::Pid), QString());
    QCOMPARE(parameterText(*event, AuxParId::Uid), QStringLiteral("1001"));
    QCOMPARE(parameterText(*event, AuxParId::User), QStringLiteral("42"));
    // With no type_en or type_ru in the body, the type name is empty.
    QCOMPARE(event->typeName(), QString());

    // An unknown source shows the dictionary's name for unrecognized sources.
    const std::unique_ptr<Event> unknown = Event::fromJsonLine(R"({"ISODATE":"2024-03-01T10:15:02+03:00","MSG":{"mystery":{}}})");
    QVERIFY(unknown);
    QCOMPARE(unknown->source(), QStringLiteral("mystery"));
    // A source missing from the dictionary keeps its raw key, while its shown text falls back to
    // the dictionary's name for unrecognized sources.
    QCOMPARE(unknown->sourceText(), QStringLiteral("Unrecognized source"));
}

void EventParseTest::everyParameterPresent()
{
    const std::unique_ptr<Event> event = Event::fromJsonLine(lineWithBody("{}"));
    QVERIFY(event);
    // Even for an empty body, every id from 0 to Count - 1 has its own parameter, and it is the
    // same object as the one in parameters(); ids outside that range give null.
    for (int id = 0; id < AuxParId::Count; ++id) {
        const AuxPar *parameter = event->parameter(id);
        QVERIFY(parameter);
        QCOMPARE(parameter->id(), id);
        QCOMPARE(event->parameters()[id].get(), parameter);
    }
    QVERIFY(!event->parameter(-1));
    QVERIFY(!event->parameter(AuxParId::Count));
    QVERIFY(!event->parameter(AuxParId::Pid)->isValid());
}

KELV_CORE_TEST_MAIN(EventParseTest, "en_US.UTF-8", KELV_CORE_FIXTURE_ROOT)

#include "eventparsetest.moc"
