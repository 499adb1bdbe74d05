// The export files: the JSON, CSV and log formats, the whole-log stream in batches, and
// what a failed export leaves behind.
#include "EventWriters.h"

#include "AsyncLoader.h"
#include "AuxPar.h"
#include "Dictionary.h"
#include "Event.h"
#include "EventGenerator.h"
#include "LogParser.h"
#include "PriorityTable.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QByteArray loginLine = R"({"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"ws1","FACILITY":"auth","PRIORITY":"notice",)"
                             R"("MSG":{"pam":{"message_id":"1042","name_en":"User logged in","name_ru":"Вход","terminal":"tty2"}}})"
                             "\n";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A journal line numbered n, with a body that varies a little from line to line.
QByteArray journalLine(int n)
{
    return QByteArrayLiteral("{\"ISODATE\":\"2024-03-01T10:") + QByteArray::number(10 + n / 60 % 50) + ':' + QByteArray::number(10 + n % 50)
        + QByteArrayLiteral("+03:00\",\"HOST\":\"ws1\",\"PRIORITY\":\"") + (n % 4 ? "notice" : "crit")
        + QByteArrayLiteral("\",\"MSG\":{\"sudo\":{\"message_id\":\"m") + QByteArray::number(n % 7) + QByteArrayLiteral("\",\"name_en\":\"Event \\\"")
        + QByteArray::number(n) + QByteArrayLiteral("\\\"\",\"pid\":") + QByteArray::number(100 + n) + QByteArrayLiteral(",\"addr\":\"10.0.0.")
        + QByteArray::number(n % 250) + QByteArrayLiteral("\"}}}\n");
}

// The expected object of each journal line (kept out of the test class: the meta-object
// compiler loses a class whose body holds some of these raw strings).
struct JsonRow {
    const char *name;
    QByteArray line;
    QByteArray expected;
};

std::vector<JsonRow> jsonRows()
{
    std::vector<JsonRow> rows;
    rows.push_back({"members in order",
                    loginLine,
                    QByteArray(R"({"PRIORITY":"notice","MSG":{"pam":{"message_id":"1042","name_en":"User logged in",)"
                               R"("terminal":"tty2"}},"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"ws1","FACILITY":"auth"})")});
    // Quotes, backslashes and control characters in names, values and keys.
    rows.push_back({"escaping",
                    QByteArray("{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"PRIORITY\":\"info\",\"MSG\":{\"s\\\"q\\\\\":{\"name_en\":\"a \\\"b\\\" "
                               "\\\\c\\t\\u0001\",\"terminal\":\"x\\ny\"}}}"),
                    QByteArray("{\"PRIORITY\":\"info\",\"MSG\":{\"s\\\"q\\\\\":{\"name_en\":\"a \\\"b\\\" \\\\c\\t\\u0001\",\"terminal\":\"x\\ny\"}},"
                               "\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"HOST\":\"\",\"FACILITY\":\"\"}")});
    rows.push_back({"priority 0",
                    QByteArray(R"({"ISODATE":"2024-03-01T10:15:02+03:00","PRIORITY":"Notice","MSG":{"pam":{"message_id":"7"}}})"),
                    QByteArray(R"({"PRIORITY":"","MSG":{"pam":{"message_id":"7"}},"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"","FACILITY":""})")});
    rows.push_back({"empty inner object",
                    QByteArray(R"({"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"h","PRIORITY":"debug","MSG":{"cron":{}}})"),
                    QByteArray(R"({"PRIORITY":"debug","MSG":{"cron":{}},"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"h","FACILITY":""})")});
    // A group is written under the key it was found by; unknown members end in "undefined".
    rows.push_back(
        {"group and undefined",
         QByteArray(R"({"ISODATE":"2024-03-01T10:15:02+03:00","PRIORITY":"alert","MSG":{"sudo":{"rhost":"10.1.1.1","zz":"q"}}})"),
         QByteArray(
             R"({"PRIORITY":"alert","MSG":{"sudo":{"undefined":"zz: q","rhost":"10.1.1.1"}},"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"","FACILITY":""})")});
    // Numbers and booleans are written in their JSON form, not dropped.
    rows.push_back(
        {"numbers in a group and undefined",
         QByteArray(R"({"ISODATE":"2024-03-01T10:15:02+03:00","PRIORITY":"alert","MSG":{"sudo":{"rhost":289,"port":54003,"ok":true}}})"),
         QByteArray(
             R"({"PRIORITY":"alert","MSG":{"sudo":{"undefined":"ok: true; port: 54003","rhost":"289"}},"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"","FACILITY":""})")});
    return rows;
}

// A text as a JSON string's contents or a CSV field's, written the plain way, character
// by character from the parameters' own texts: what the writers' shortcuts must equal.
QByteArray plainEscaped(const QString &text, bool json)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!json) {
            out += u == '"' ? QByteArray("\"\"") : QString(c).toUtf8();
            continue;
        }
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += u < 0x20 ? "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0') : QString(c).toUtf8();
        }
    }
    return out;
}

QByteArray plainJson(const Event &event)
{
    const auto string = [](const QString &text) {
        return '"' + plainEscaped(text, true) + '"';
    };
    QByteArrayList members;
    if (!event.messageId().isEmpty())
        members << "\"message_id\":" + string(event.messageId());
    if (!event.nameEn().isEmpty())
        members << "\"name_en\":" + string(event.nameEn());
    for (const auto &parameter : event.parameters()) {
        if (parameter->id() != AuxParId::Host && parameter->id() != AuxParId::Source && parameter->isValid())
            members << string(parameter->key()) + ':' + string(parameter->text());
    }
    for (const auto &group : event.groups()) {
        if (!group->value.isEmpty())
            members << string(group->keys.first()) + ':' + string(group->value);
    }
    const PriorityTable::Row *priority = PriorityTable::row(event.priority());
    return "{\"PRIORITY\":" + string(priority ? QString::fromLatin1(priority->journalWord) : QString()) + ",\"MSG\":{" + string(event.source())
        + ":{" + members.join(',') + "}},\"ISODATE\":" + string(event.dateTime().toString(Qt::ISODate)) + ",\"HOST\":" + string(event.host())
        + ",\"FACILITY\":" + string(event.facility()) + '}';
}

// A row under every column: each parameter but the source in id order, the English type
// (the Russian one when there is none) under type_en's, then every group.
QByteArray plainCsvRow(const Event &event)
{
    QByteArrayList fields{event.dateTime().toString(Qt::ISODate).toUtf8(),
                          plainEscaped(Dictionary::instance().priorityName(event.priority()), false),
                          plainEscaped(event.parameter(AuxParId::Source)->text(), false),
                          plainEscaped(event.name(), false)};
    for (const auto &parameter : event.parameters()) {
        const int id = parameter->id();
        if (id == AuxParId::Source || id == AuxParId::TypeRu)
            continue;
        const AuxPar *shown = parameter.get();
        if (id == AuxParId::TypeEn && !shown->isValid())
            shown = event.parameter(AuxParId::TypeRu);
        fields << (shown->isValid() ? plainEscaped(shown->text(), false) : QByteArray());
    }
    for (const auto &group : event.groups())
        fields << plainEscaped(group->value, false);
    return '"' + fields.join("\",\"") + "\"\n";
}

// CSV files of events whose parameters differ: the lines' bodies, the parameter columns
// expected after the four fixed ones, and under them each line's values (kept out of the
// test class, like jsonRows).
struct CsvCase {
    const char *name;
    QByteArrayList bodies;
    QByteArrayList titles;
    QList<QByteArrayList> values;
};

std::vector<CsvCase> csvCases()
{
    std::vector<CsvCase> cases;
    cases.push_back({"a later event brings parameters",
                     {R"("pid":12)", R"("pid":13,"user":"bob")", R"("terminal":"tty1")"},
                     {"Process ID", "Terminal", "User"},
                     {{"12", "", ""}, {"13", "", "bob"}, {"", "tty1", ""}}});
    cases.push_back({"the first event holds the most",
                     {R"("user":"root","uid":0,"pid":1,"terminal":"tty1")", "", R"("uid":7)"},
                     {"Process ID", "Terminal", "User ID", "User"},
                     {{"1", "tty1", "0", "root"}, {"", "", "", ""}, {"", "", "7", ""}}});
    // One "Event type" column: the English type, the Russian one where that is all there is.
    cases.push_back({"event type once",
                     {R"("type_en":"Devices","type_ru":"Устройства")", R"("type_ru":"Вход")", R"("pid":3)"},
                     {"Process ID", "Event type"},
                     {{"", "Devices"}, {"", "Вход"}, {"3", ""}}});
    // The remote address of an SSH alert is a parameter group: a column after the parameters.
    cases.push_back({"groups after the parameters",
                     {R"("rhost":"10.0.0.7","user":"bob")", R"("addr":"10.0.0.8","ses":5)", R"("pid":4)"},
                     {"Process ID", "User", "Remote address", "Session"},
                     {{"", "bob", "10.0.0.7", ""}, {"", "", "10.0.0.8", "5"}, {"4", "", "", ""}}});
    // A column only for values: -1 is no process ID, and an empty text no user.
    cases.push_back({"no value, no column", {R"("pid":-1,"user":"")", R"("uid":1)"}, {"User ID"}, {{""}, {"1"}}});
    return cases;
}

// Event bodies whose parameters the writers take shortcuts with (kept out of the test
// class, like jsonRows).
std::vector<std::pair<const char *, QByteArrayList>> textRows()
{
    std::vector<std::pair<const char *, QByteArrayList>> rows;
    rows.emplace_back("yes/no kinds", QByteArrayList{R"("onsudo":true,"result":"success","state":1)", R"("onsudo":false,"result":"failed","state":0)",
                                                        R"("success":"yes","result":"no")", R"("onsudo":true,"success":"maybe")"});
    rows.emplace_back("numbers", QByteArrayList{R"("pid":5000000000,"uid":4294967295,"auid":-1)", R"("pid":12,"end_time":-1,"start_time":5000000000)",
                                                   R"("ppid":"77","tally":-4294967297,"deny":1.5)", R"("pid":-1,"unixtime":1709277302,"uid":0,"gid":-42,"tally":7)"});
    rows.emplace_back("repeated and changing texts", QByteArrayList{R"("user":"root","terminal":"tty1")", R"("user":"ro\"ot","terminal":"tty1")", R"("user":"root","terminal":"x\ty")",
                              R"("user":"Пользователь","terminal":"tty1")", R"("user":")" + QByteArray(300, 'u') + R"(")", R"("user":"toor","terminal":"tty2")", R"("user":"root")"});
    rows.emplace_back("labels, signals, times, groups", QByteArrayList{R"("subj":"1:12:124:0:0","obj":"junk","signal":9,"time":"2024-03-01T10:15:02Z")",
                                                                          R"("subj":"1:12:124:0:0","signal":"nine","rhost":"h1","zz":1)",
                                                                          R"("obj_new":"3:0:0:0:0","time":"nonsense","rhost":"h2")"});
    rows.emplace_back("defaults only", QByteArrayList{QByteArray(), QByteArray(), R"("message_id":"m")"});
    return rows;
}

// Journals whose .log export must hold exactly the stored lines of their events, in
// file order, and nothing that lies between them.
struct LogCase {
    const char *name;
    QByteArray journal;
    QByteArray expected;
};

std::vector<LogCase> logCases()
{
    const QByteArray a = journalLine(1);
    const QByteArray b = journalLine(2);
    const QByteArray c = journalLine(3);
    QByteArray withoutEnd = c;
    withoutEnd.chop(1);
    QByteArray crlf = b;
    crlf.insert(crlf.size() - 1, '\r');
    // Longer than one read of the copy, so that it is read again into a bigger buffer.
    QByteArray longLine = journalLine(4);
    longLine.insert(longLine.indexOf("\"addr\""), "\"note\":\"" + QByteArray(1536 * 1024, 'x') + "\",");
    std::vector<LogCase> cases;
    cases.push_back({"defective lines between", a + "not an event\n" + b + "{\"broken\":\n\n" + c, a + b + c});
    cases.push_back({"defective first and last", "{}\n" + a + b + "garbage", a + b});
    cases.push_back({"last line without its end", a + b + withoutEnd, a + b + withoutEnd});
    cases.push_back({"hole of NULs", a + QByteArray(300, '\0') + b + QByteArray(5, '\0') + c, a + b + c});
    cases.push_back({"carriage returns kept", a + crlf + c, a + crlf + c});
    cases.push_back({"line longer than a read", a + "x\n" + longLine + b, a + longLine + b});
    return cases;
}

// A log file read through the same parser, loader and generator as a log tab, with
// direct calls on the test's thread.
struct OpenLog {
    explicit OpenLog(const QString &path)
        : parser(path)
        , loader(&parser)
        , generator(&loader, parser.count())
    {
    }
    ~OpenLog()
    {
        for (Event *event : events)
            delete event;
    }
    // Every event, numbered by position, as a page load gives them.
    const std::vector<Event *> &all()
    {
        if (events.empty())
            events = parser.load(0, generator.count()).events;
        return events;
    }

    LogParser parser;
    AsyncLoader loader;
    EventGenerator generator;
    std::vector<Event *> events;
};
}

class ExportWritersTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        qputenv("KELV_EVENT_VIEWER_ROOT", QByteArray(KELV_TEST_DATA "/ui"));
        qputenv("LC_ALL", "en_US.UTF-8");
    }

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const
    {
        return m_dir.filePath(name);
    }

private Q_SLOTS:
    void jsonObject_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        for (const JsonRow &row : jsonRows())
            QTest::newRow(row.name) << row.line << row.expected;
    }

    void jsonObject()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        const auto event = Event::fromJsonLine(line);
        QVERIFY(event);
        std::string out;
        EventWriters::appendJsonObject(out, *event);
        const QByteArray written = QByteArray::fromStdString(out);
        QCOMPARE(written, expected);
        QJsonParseError error;
        QJsonDocument::fromJson(written, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    // The writers' own date form is Qt's ISO form.
    void isoDateAsQtWritesIt_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        const QDate date(2024, 3, 1);
        const QTime time(9, 5, 7, 250);
        QTest::newRow("utc") << QDateTime(date, time, Qt::UTC);
        QTest::newRow("east") << QDateTime(date, time, Qt::OffsetFromUTC, 3 * 3600);
        QTest::newRow("west, half hour") << QDateTime(date, time, Qt::OffsetFromUTC, -(9 * 3600 + 30 * 60));
        QTest::newRow("zero offset") << QDateTime(date, time, Qt::OffsetFromUTC, 0);
        QTest::newRow("local") << QDateTime(date, time, Qt::LocalTime);
        QTest::newRow("zone") << QDateTime(date, time, QTimeZone("Europe/Moscow"));
        QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), time, Qt::UTC);
        QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("invalid") << QDateTime();
    }

    void isoDateAsQtWritesIt()
    {
        QFETCH(QDateTime, dateTime);
        std::string out;
        EventWriters::appendIsoDate(out, dateTime);
        QCOMPARE(QString::fromStdString(out), dateTime.toString(Qt::ISODate));
    }

    // The writers keep texts they have made (per parameter kind, per shared text, per
    // default) and read numbers in place: one after the other, as a stream writes them,
    // every event must still read as its parameters' own texts, also when a value comes
    // back after others or a new text takes the place of an old one.
    void writersMatchParameterTexts_data()
    {
        QTest::addColumn<QByteArrayList>("bodies");
        for (const auto &row : textRows())
            QTest::newRow(row.first) << row.second;
    }

    void writersMatchParameterTexts()
    {
        QFETCH(QByteArrayList, bodies);
        std::string json;
        std::string csv;
        QByteArray expectedJson;
        QByteArray expectedCsv;
        // Twice over, with two hosts and sources taking turns.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < bodies.size(); ++i) {
                const QByteArray host = i % 2 ? "ws1" : "srv \\\"2\\\"";
                const QByteArray line = "{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"HOST\":\"" + host + "\",\"FACILITY\":\"auth\",\"PRIORITY\":\""
                    + (i % 2 ? "notice" : "crit") + "\",\"MSG\":{\"" + (i % 3 ? "sudo" : "pam") + "\":{" + bodies[i] + "}}}";
                const auto event = Event::fromJsonLine(line);
                QVERIFY2(event, line.constData());
                EventWriters::appendJsonObject(json, *event);
                EventWriters::appendCsvRow(csv, *event, EventWriters::allCsvColumns());
                expectedJson += plainJson(*event);
                expectedCsv += plainCsvRow(*event);
            }
        }
        QCOMPARE(QByteArray::fromStdString(json), expectedJson);
        QCOMPARE(QByteArray::fromStdString(csv), expectedCsv);
    }

    void jsonAndCsvFiles()
    {
        const auto a = Event::fromJsonLine(loginLine);
        const auto b = Event::fromJsonLine(
            "{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"PRIORITY\":\"crit\",\"MSG\":{\"sudo\":{\"name_en\":\"Say \\\"hi\\\"\",\"pid\":12}}}");
        QVERIFY(a && b);
        std::string objectA;
        std::string objectB;
        EventWriters::appendJsonObject(objectA, *a);
        EventWriters::appendJsonObject(objectB, *b);

        // "[" and "]" on lines of their own, a comma after every object but the last.
        const EventGenerator none;
        QVERIFY(EventWriters::write(path("none.json"), {}, none).ok);
        QCOMPARE(readFile(path("none.json")), QByteArray("[\n]"));
        QVERIFY(EventWriters::write(path("one.json"), {a.get()}, none).ok);
        QCOMPARE(readFile(path("one.json")), "[\n" + QByteArray::fromStdString(objectA) + "\n]");
        const ExportResult two = EventWriters::write(path("two.json"), {a.get(), b.get()}, none);
        QVERIFY(two.ok);
        QCOMPARE(two.events, qint64(2));
        QCOMPARE(readFile(path("two.json")), "[\n" + QByteArray::fromStdString(objectA) + ",\n" + QByteArray::fromStdString(objectB) + "\n]");

        // Nothing selected: only the four fixed header fields.
        QVERIFY(EventWriters::write(path("none.csv"), {}, none).ok);
        QCOMPARE(readFile(path("none.csv")), QByteArray("\"Date and time\",\"Severity\",\"Source\",\"Event name\"\n"));

        QVERIFY(EventWriters::write(path("two.csv"), {a.get(), b.get()}, none).ok);
        const QList<QByteArray> lines = readFile(path("two.csv")).split('\n');
        QCOMPARE(lines.size(), 4); // header, two rows, nothing after the last line end
        QVERIFY(lines[3].isEmpty());
        QCOMPARE(lines[0], QByteArray("\"Date and time\",\"Severity\",\"Source\",\"Event name\",\"Host\",\"Process ID\",\"Terminal\""));
        QCOMPARE(lines[1], QByteArray("\"2024-03-01T10:15:02+03:00\",\"notice\",\"PAM modules\",\"User logged in\",\"ws1\",\"\",\"tty2\""));
        // RFC 4180: the quote inside a field is written twice.
        QCOMPARE(lines[2], QByteArray("\"2024-03-01T10:15:02+03:00\",\"critical\",\"Privilege elevation\",\"Say \"\"hi\"\"\",\"\",\"12\",\"\""));
    }

    // The header names every parameter that holds a value in some event, in the table's
    // order, and every row has its values under their own titles, whether the events come
    // as a list or stream from the log in batches.
    void csvColumns_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<CsvCase> cases = csvCases();
        for (size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << int(i);
    }

    void csvColumns()
    {
        QFETCH(int, row);
        const CsvCase csv = csvCases()[size_t(row)];
        QByteArray journal;
        QByteArray expected = "\"Date and time\",\"Severity\",\"Source\",\"Event name\"";
        for (const QByteArray &title : csv.titles)
            expected += ",\"" + title + '"';
        expected += '\n';
        for (int i = 0; i < csv.bodies.size(); ++i) {
            QByteArray body = "\"name_en\":\"E" + QByteArray::number(i) + '"';
            if (!csv.bodies[i].isEmpty())
                body += ',' + csv.bodies[i];
            journal += "{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{" + body + "}}}\n";
            expected += "\"2024-03-01T10:15:02+03:00\",\"notice\",\"PAM modules\",\"E" + QByteArray::number(i) + '"';
            for (const QByteArray &value : csv.values[i])
                expected += ",\"" + value + '"';
            expected += '\n';
        }
        QVERIFY(writeFile(path("columns.src"), journal));
        OpenLog log(path("columns.src"));
        QCOMPARE(log.generator.count(), csv.bodies.size());
        QVERIFY(EventWriters::write(path("list.csv"), log.all(), log.generator).ok);
        QCOMPARE(QString::fromUtf8(readFile(path("list.csv"))), QString::fromUtf8(expected));
        QVERIFY(EventWriters::write(path("whole.csv"), log.generator, 1).ok);
        QCOMPARE(QString::fromUtf8(readFile(path("whole.csv"))), QString::fromUtf8(expected));
    }

    // A parameter that only the last of many events holds still gets its column, and every
    // row before it an empty field there, when the rows outgrow what is kept in memory.
    void csvColumnOfTheLastEvent()
    {
        QByteArray journal;
        const int lines = 40000;
        const QByteArray args(900, 'a');
        for (int i = 0; i < lines; ++i) {
            journal += "{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"pid\":" + QByteArray::number(i + 1)
                + ",\"args\":\"" + args + '"' + (i == lines - 1 ? ",\"package\":\"late\"" : "") + "}}}\n";
        }
        QVERIFY(writeFile(path("late.src"), journal));
        OpenLog log(path("late.src"));
        QCOMPARE(log.generator.count(), lines);
        const ExportResult result = EventWriters::write(path("late.csv"), log.generator, 1000);
        QVERIFY2(result.ok, qPrintable(result.error));
        QFile file(path("late.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = "\"Date and time\",\"Severity\",\"Source\",\"Event name\",\"Arguments\",\"Package\",\"Process ID\"\n";
        QCOMPARE(file.readLine(), header);
        const QByteArray start = "\"2024-03-01T10:15:02+03:00\",\"notice\",\"PAM modules\",\"\",\"" + args + "\",";
        for (int i = 0; i < lines; ++i) {
            const QByteArray line = file.readLine();
            const QByteArray expected = start + (i == lines - 1 ? "\"late\"" : "\"\"") + ",\"" + QByteArray::number(i + 1) + "\"\n";
            if (line != expected)
                QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(i + 1).arg(QString::fromUtf8(line.left(200)))));
        }
        QVERIFY(file.atEnd());

        // No room for the rows on the way: the export fails, says where, and leaves nothing.
        const bool tmpSet = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(path("no such folder")));
        const ExportResult failed = EventWriters::write(path("no room.csv"), log.generator, 1000);
        if (tmpSet)
            qputenv("TMPDIR", tmp);
        else
            qunsetenv("TMPDIR");
        QVERIFY(!failed.ok);
        QVERIFY2(failed.error.contains(path("no such folder")), qPrintable(failed.error));
        QVERIFY(!QFile::exists(path("no room.csv")));
    }

    void formatByEnding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("json") << "/x/a.json" << int(ExportFormat::Json);
        QTest::newRow("csv") << "a.csv" << int(ExportFormat::Csv);
        QTest::newRow("log") << "a.tar.log" << int(ExportFormat::Log);
        QTest::newRow("capital") << "a.JSON" << int(ExportFormat::Unknown);
        QTest::newRow("mixed") << "a.Log" << int(ExportFormat::Unknown);
        QTest::newRow("no dot") << "json" << int(ExportFormat::Unknown);
        QTest::newRow("other") << "a.txt" << int(ExportFormat::Unknown);
    }

    void formatByEnding()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QCOMPARE(int(ExportFormats::formatOf(name)), format);
    }

    void unknownEndingWritesNothing()
    {
        const auto a = Event::fromJsonLine(loginLine);
        const QString target = path("capital.JSON");
        EventGenerator none;
        QVERIFY(!EventWriters::write(target, {a.get()}, none).ok);
        QVERIFY(!QFile::exists(target));
    }

    // The stored lines of a page, opened again, give the same events.
    void logOfAPageOpensAgain()
    {
        QByteArray journal;
        for (int i = 0; i < 20; ++i)
            journal += journalLine(i) + (i == 5 ? QByteArray("not an event\n") : QByteArray());
        QVERIFY(writeFile(path("page.src"), journal));
        OpenLog source(path("page.src"));
        QCOMPARE(source.generator.count(), 20);
        std::vector<Event *> page(source.all().begin() + 3, source.all().begin() + 13);
        QVERIFY(EventWriters::write(path("page.log"), page, source.generator).ok);

        OpenLog again(path("page.log"));
        QCOMPARE(again.generator.count(), 10);
        for (int i = 0; i < 10; ++i) {
            std::string before;
            std::string after;
            EventWriters::appendJsonObject(before, *page[size_t(i)]);
            EventWriters::appendJsonObject(after, *again.all()[size_t(i)]);
            QCOMPARE(after, before);
        }
        QCOMPARE(readFile(path("page.log")), journal.split('\n').mid(3, 3).join('\n') + '\n' + journal.split('\n').mid(7, 7).join('\n') + '\n');
    }

    // The whole log in batches, split over threads, writes what the list of all its
    // events writes. The writers read a few thousand lines at least: the log spans
    // several batches whatever the size asked for.
    void wholeLogMatchesTheList_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("batchSize");
        for (const char *ending : {".json", ".csv", ".log"}) {
            for (int batch : {1, 7, 5000}) {
                QTest::addRow("%s by %d", ending, batch) << QString::fromLatin1(ending) << batch;
            }
        }
    }

    void wholeLogMatchesTheList()
    {
        QFETCH(QString, ending);
        QFETCH(int, batchSize);
        QByteArray journal;
        const int lines = 20000;
        for (int i = 0; i < lines; ++i)
            journal += journalLine(i) + (i % 100 == 0 ? QByteArray("{\"broken\":\n") : QByteArray());
        QVERIFY(writeFile(path("whole.src"), journal));
        OpenLog log(path("whole.src"));
        QCOMPARE(log.generator.count(), lines);

        int lastPercent = -1;
        bool percentGrew = true;
        JobControl control;
        control.progress = [&](int percent) {
            percentGrew = percentGrew && percent > lastPercent;
            lastPercent = percent;
        };
        const ExportResult whole = EventWriters::write(path("whole" + ending), log.generator, batchSize, control);
        QVERIFY(whole.ok);
        QCOMPARE(whole.events, qint64(lines));
        QVERIFY(percentGrew);
        QCOMPARE(lastPercent, 100);
        QVERIFY(EventWriters::write(path("list" + ending), log.all(), log.generator).ok);
        QCOMPARE(readFile(path("whole" + ending)), readFile(path("list" + ending)));
    }

    void emptyWholeLog()
    {
        QVERIFY(writeFile(path("empty.src"), QByteArray()));
        OpenLog log(path("empty.src"));
        QVERIFY(EventWriters::write(path("empty.json"), log.generator, 10).ok);
        QCOMPARE(readFile(path("empty.json")), QByteArray("[\n]"));
        QVERIFY(EventWriters::write(path("empty.csv"), log.generator, 10).ok);
        QCOMPARE(readFile(path("empty.csv")), QByteArray("\"Date and time\",\"Severity\",\"Source\",\"Event name\"\n"));
    }

    // The whole-log .log export copies runs of stored lines straight from the file: the
    // result is the events' lines as a line-by-line read gives them, and nothing between.
    void wholeLogCopiesStoredLines_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<LogCase> cases = logCases();
        for (size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << int(i);
    }

    void wholeLogCopiesStoredLines()
    {
        QFETCH(int, row);
        const LogCase sample = logCases()[size_t(row)];
        QVERIFY(writeFile(path("copy.src"), sample.journal));
        OpenLog log(path("copy.src"));
        const ExportResult whole = EventWriters::write(path("copy.log"), log.generator, 1);
        QVERIFY(whole.ok);
        QCOMPARE(whole.events, qint64(log.generator.count()));
        QCOMPARE(readFile(path("copy.log")), sample.expected);
        QVERIFY(EventWriters::write(path("list.log"), log.all(), log.generator).ok);
        QCOMPARE(readFile(path("list.log")), sample.expected);
    }

    // The log is truncated, or rewritten in place with lines of the same length, while it
    // is exported: the positions counted before no longer name its lines, so every format
    // fails instead of writing part of the log or a mix of two contents.
    void logChangedDuringExportFails_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("truncate");
        for (const char *ending : {".json", ".csv", ".log"}) {
            QTest::addRow("%s truncated", ending) << QString::fromLatin1(ending) << true;
            QTest::addRow("%s rewritten", ending) << QString::fromLatin1(ending) << false;
        }
    }

    void logChangedDuringExportFails()
    {
        QFETCH(QString, ending);
        QFETCH(bool, truncate);
        QByteArray journal;
        for (int i = 0; i < 20000; ++i)
            journal += journalLine(i);
        QByteArray rewritten = journal;
        rewritten.replace("\"ws1\"", "\"ws2\"");
        QCOMPARE(rewritten.size(), journal.size());
        QVERIFY(writeFile(path("moving.src"), journal));
        const QString target = path("moving" + ending);
        QVERIFY(writeFile(target, "old"));
        OpenLog log(path("moving.src"));
        QCOMPARE(log.generator.count(), 20000);
        bool changed = false;
        JobControl control;
        control.progress = [&](int percent) {
            if (!changed && percent < 100) {
                changed = true;
                QVERIFY(writeFile(path("moving.src"), truncate ? journal.left(journal.size() / 2 + 1000) : rewritten));
            }
        };
        const ExportResult result = EventWriters::write(target, log.generator, 1000, control);
        QVERIFY(changed);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("The log can no longer be read."));
        QCOMPARE(readFile(target), QByteArray("old"));
    }

    // The main log grows while it is exported: the export holds the events counted when
    // it started, and the lines added meanwhile are no change to what it reads.
    void logGrowingDuringExportSucceeds_data()
    {
        QTest::addColumn<QString>("ending");
        for (const char *ending : {".json", ".csv", ".log"})
            QTest::newRow(ending) << QString::fromLatin1(ending);
    }

    void logGrowingDuringExportSucceeds()
    {
        QFETCH(QString, ending);
        QByteArray journal;
        for (int i = 0; i < 20000; ++i)
            journal += journalLine(i);
        QVERIFY(writeFile(path("growing.src"), journal));
        OpenLog log(path("growing.src"));
        const std::vector<Event *> counted = log.all();
        JobControl control;
        control.progress = [&](int percent) {
            if (percent < 100) {
                QFile file(path("growing.src"));
                QVERIFY(file.open(QIODevice::Append));
                file.write(journalLine(20000 + percent));
            }
        };
        const ExportResult result = EventWriters::write(path("growing" + ending), log.generator, 1000, control);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.events, qint64(20000));
        QVERIFY(EventWriters::write(path("counted" + ending), counted, log.generator).ok);
        QCOMPARE(readFile(path("growing" + ending)), readFile(path("counted" + ending)));
    }

    // A name that stands for a FIFO, a device or a folder is never replaced, nor written
    // to: the export is refused with a message naming it. A link to a regular file writes
    // that file and stays a link.
    void nonRegularTargetsAreRefused_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("kind");
        for (const char *ending : {".json", ".csv", ".log"}) {
            for (const char *kind : {"fifo", "link to fifo", "folder", "link to file"})
                QTest::addRow("%s %s", kind, ending) << QString::fromLatin1(ending) << QString::fromLatin1(kind);
        }
    }

    void nonRegularTargetsAreRefused()
    {
        QFETCH(QString, ending);
        QFETCH(QString, kind);
        QTemporaryDir dir(path("targetXXXXXX"));
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("out" + ending);
        const QString other = dir.filePath(QStringLiteral("other"));
        const QByteArray otherPath = QFile::encodeName(other);
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(target));
        } else {
            if (kind == QLatin1String("link to fifo"))
                QCOMPARE(::mkfifo(otherPath.constData(), 0600), 0);
            else
                QVERIFY(writeFile(other, "old"));
            QVERIFY(QFile::link(other, target));
        }
        QVERIFY(writeFile(path("small.src"), journalLine(1) + journalLine(2)));
        OpenLog log(path("small.src"));
        const bool refused = kind != QLatin1String("link to file");

        const ExportResult listed = EventWriters::write(target, log.all(), log.generator);
        const ExportResult whole = EventWriters::write(target, log.generator, 10);
        for (const ExportResult &result : {listed, whole}) {
            QCOMPARE(result.ok, !refused);
            if (refused)
                QVERIFY2(result.error.contains(target), qPrintable(result.error));
        }
        const auto typeOf = [](const QString &name) {
            struct stat status;
            return ::lstat(QFile::encodeName(name).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
        };
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(typeOf(target), mode_t(S_IFIFO));
        } else if (kind == QLatin1String("folder")) {
            QCOMPARE(typeOf(target), mode_t(S_IFDIR));
        } else {
            QCOMPARE(typeOf(target), mode_t(S_IFLNK));
            QCOMPARE(typeOf(other), mode_t(refused ? S_IFIFO : S_IFREG));
        }
        if (!refused) {
            QVERIFY(EventWriters::write(path("direct" + ending), log.generator, 10).ok);
            QCOMPARE(readFile(other), readFile(path("direct" + ending)));
        }
        // Nothing left beside them: no temporary file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
                 kind.startsWith(QLatin1String("link")) ? 2 : 1);
    }

    // A write the system refuses is reported with the system's own reason (here a file
    // size limit, as a full disk would be), whatever the format.
    void writeFailureGivesTheSystemsReason_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("wholeLog");
        for (const char *ending : {".json", ".csv", ".log"}) {
            QTest::addRow("whole log %s", ending) << QString::fromLatin1(ending) << true;
            QTest::addRow("list %s", ending) << QString::fromLatin1(ending) << false;
        }
    }

    void writeFailureGivesTheSystemsReason()
    {
        QFETCH(QString, ending);
        QFETCH(bool, wholeLog);
        QByteArray journal;
        for (int i = 0; i < 700; ++i)
            journal += journalLine(i);
        QVERIFY(writeFile(path("limit.src"), journal));
        OpenLog log(path("limit.src"));
        log.all();
        const QString target = path("limited" + ending);
        QFile::remove(target);

        ::signal(SIGXFSZ, SIG_IGN);
        rlimit before;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limit = before;
        limit.rlim_cur = 16 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const ExportResult result = wholeLog ? EventWriters::write(target, log.generator, 100) : EventWriters::write(target, log.all(), log.generator);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &before), 0);

        QVERIFY(!result.ok);
        QCOMPARE(result.error, qt_error_string(EFBIG));
        QVERIFY(!QFile::exists(target));
    }

    // A file in a folder where no new file may be made is written in place, as long as the
    // file itself may be written.
    void readOnlyFolderWritesInPlace()
    {
        QTemporaryDir dir(path("lockedXXXXXX"));
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("events.json"));
        QVERIFY(writeFile(target, "old"));
        const auto setMode = [](const QString &name, mode_t mode) {
            return ::chmod(QFile::encodeName(name).constData(), mode) == 0;
        };
        QVERIFY(setMode(target, 0666));
        QVERIFY(setMode(dir.path(), 0555));
        QVERIFY(setMode(m_dir.path(), 0755));
        const auto a = Event::fromJsonLine(loginLine);
        // Root may write anywhere: the export runs as nobody then.
        const bool asRoot = ::geteuid() == 0;
        if (asRoot)
            QCOMPARE(::seteuid(65534), 0);
        const bool locked = ::faccessat(AT_FDCWD, QFile::encodeName(dir.path()).constData(), W_OK, AT_EACCESS) != 0;
        const ExportResult result = EventWriters::write(target, {a.get()}, EventGenerator());
        if (asRoot)
            QCOMPARE(::seteuid(0), 0);
        QVERIFY(setMode(dir.path(), 0755));
        QVERIFY(setMode(m_dir.path(), 0700));
        if (!locked)
            QSKIP("the folder stays writable for this user");
        QVERIFY2(result.ok, qPrintable(result.error));
        std::string object;
        EventWriters::appendJsonObject(object, *a);
        QCOMPARE(readFile(target), "[\n" + QByteArray::fromStdString(object) + "\n]");
        QCOMPARE(result.path, target);
    }

    // The save dialog's name: the chosen file type's ending for a name without one; any
    // other name as it was, to be accepted or refused by its ending.
    void completedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("json") << "/d/events" << "JSON (*.json)" << "/d/events.json";
        QTest::newRow("csv") << "events" << "CSV (*.csv)" << "events.csv";
        QTest::newRow("log") << "/d.x/events" << "Log (*.log)" << "/d.x/events.log";
        QTest::newRow("dot file") << "/d/.events" << "CSV (*.csv)" << "/d/.events.csv";
        QTest::newRow("unknown type") << "/d/events" << "" << "/d/events.json";
        QTest::newRow("other known ending") << "/d/events.csv" << "JSON (*.json)" << "/d/events.csv";
        QTest::newRow("unknown ending") << "/d/events.txt" << "JSON (*.json)" << "/d/events.txt";
        QTest::newRow("capitals") << "/d/events.JSON" << "JSON (*.json)" << "/d/events.JSON";
        QTest::newRow("cancelled") << "" << "JSON (*.json)" << "";
    }

    void completedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileType);
        QFETCH(QString, expected);
        QCOMPARE(ExportFormats::completedName(name, fileType), expected);
    }

};

QTEST_GUILESS_MAIN(ExportWritersTest)

#include "exportwriterstest.moc"
