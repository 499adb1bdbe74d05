// The export files: the JSON, CSV and log formats, the whole-log stream in batches, and
// what a failed export leaves behind.
#include "EventWriters.h"

#include "AsyncLoader.h"
#include "AuxPar.h"
#include "Event.h"
#include "EventGenerator.h"
#include "LogParser.h"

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
    return rows;
}

// UTF-8 cannot carry half a surrogate pair: the files hold U+FFFD in its place.
QString withoutLoneSurrogates(QString text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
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
        QVERIFY(EventWriters::writeJson(path("none.json"), {}).ok);
        QCOMPARE(readFile(path("none.json")), QByteArray("[\n]"));
        QVERIFY(EventWriters::writeJson(path("one.json"), {a.get()}).ok);
        QCOMPARE(readFile(path("one.json")), "[\n" + QByteArray::fromStdString(objectA) + "\n]");
        const ExportResult two = EventWriters::writeJson(path("two.json"), {a.get(), b.get()});
        QVERIFY(two.ok);
        QCOMPARE(two.events, qint64(2));
        QCOMPARE(readFile(path("two.json")), "[\n" + QByteArray::fromStdString(objectA) + ",\n" + QByteArray::fromStdString(objectB) + "\n]");

        // Nothing selected: only the four fixed header fields.
        QVERIFY(EventWriters::writeCsv(path("none.csv"), {}).ok);
        QCOMPARE(readFile(path("none.csv")), QByteArray("\"Date and time\",\"Severity\",\"Source\",\"Event name\"\n"));

        QVERIFY(EventWriters::writeCsv(path("two.csv"), {a.get(), b.get()}).ok);
        const QList<QByteArray> lines = readFile(path("two.csv")).split('\n');
        QCOMPARE(lines.size(), 4); // header, two rows, nothing after the last line end
        QVERIFY(lines[3].isEmpty());
        // Every parameter but the source has a column, after the four fixed ones.
        QVERIFY(lines[0].startsWith("\"Date and time\",\"Severity\",\"Source\",\"Event name\",\""));
        QCOMPARE(lines[0].count("\",\"") + 1, 4 + AuxParId::Count - 1);
        QCOMPARE(lines[1].count("\",\"") + 1, 4 + AuxParId::Count - 1);
        QVERIFY(lines[1].startsWith("\"2024-03-01T10:15:02+03:00\",\"notice\",\"PAM modules\",\"User logged in\","));
        // RFC 4180: the quote inside a field is written twice.
        QVERIFY2(lines[2].startsWith("\"2024-03-01T10:15:02+03:00\",\"critical\",\"Privilege elevation\",\"Say \"\"hi\"\"\","), lines[2].left(120).constData());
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
        QCOMPARE(int(EventWriters::formatOf(name)), format);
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
        QVERIFY(EventWriters::writeLog(path("page.log"), page, source.generator).ok);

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
    // events writes.
    void wholeLogMatchesTheList_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("batchSize");
        for (const char *ending : {".json", ".csv", ".log"}) {
            for (int batch : {1, 7, 1000}) {
                QTest::addRow("%s by %d", ending, batch) << QString::fromLatin1(ending) << batch;
            }
        }
    }

    void wholeLogMatchesTheList()
    {
        QFETCH(QString, ending);
        QFETCH(int, batchSize);
        QByteArray journal;
        for (int i = 0; i < 700; ++i)
            journal += journalLine(i) + (i % 100 == 0 ? QByteArray("{\"broken\":\n") : QByteArray());
        QVERIFY(writeFile(path("whole.src"), journal));
        OpenLog log(path("whole.src"));
        QCOMPARE(log.generator.count(), 700);

        int lastPercent = -1;
        bool percentGrew = true;
        JobControl control;
        control.progress = [&](int percent) {
            percentGrew = percentGrew && percent > lastPercent;
            lastPercent = percent;
        };
        const ExportResult whole = EventWriters::write(path("whole" + ending), log.generator, batchSize, control);
        QVERIFY(whole.ok);
        QCOMPARE(whole.events, qint64(700));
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

    // The log is replaced by another one while it is copied: the positions counted before
    // no longer name its lines, so the export fails instead of mixing the two files.
    void logReplacedDuringCopyFails()
    {
        QByteArray journal;
        for (int i = 0; i < 20000; ++i)
            journal += journalLine(i);
        QVERIFY(writeFile(path("moving.src"), journal));
        QVERIFY(writeFile(path("moving.log"), "old"));
        OpenLog log(path("moving.src"));
        QCOMPARE(log.generator.count(), 20000);
        bool replaced = false;
        JobControl control;
        control.progress = [&](int percent) {
            if (!replaced && percent < 100) {
                replaced = true;
                QVERIFY(writeFile(path("moving.src"), journal.left(journal.size() / 2 + 1000)));
            }
        };
        const ExportResult result = EventWriters::write(path("moving.log"), log.generator, 1000, control);
        QVERIFY(replaced);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(readFile(path("moving.log")), QByteArray("old"));
    }

    // A failed export says why and leaves neither a partial file nor a damaged old one.
    void failuresLeaveNoFile()
    {
        const auto a = Event::fromJsonLine(loginLine);
        // A directory that cannot hold files (its "parent" is a plain file): as root too.
        QVERIFY(writeFile(path("plain"), "x"));
        const QString inside = path("plain/events.json");
        const ExportResult unwritable = EventWriters::writeJson(inside, {a.get()});
        QVERIFY(!unwritable.ok);
        QVERIFY(!unwritable.error.isEmpty());
        QVERIFY(!QFile::exists(inside));

        // The log went away after it was counted: the old export stays as it was.
        QVERIFY(writeFile(path("gone.src"), journalLine(1) + journalLine(2)));
        QVERIFY(writeFile(path("old.json"), "old"));
        {
            OpenLog log(path("gone.src"));
            QVERIFY(QFile::remove(path("gone.src")));
            const ExportResult gone = EventWriters::write(path("old.json"), log.generator, 1);
            QVERIFY(!gone.ok);
            QVERIFY(!gone.error.isEmpty());
        }
        QCOMPARE(readFile(path("old.json")), QByteArray("old"));

        // Stopped from outside: no message, nothing replaced.
        QVERIFY(writeFile(path("stop.src"), journalLine(1) + journalLine(2)));
        OpenLog log(path("stop.src"));
        const std::atomic<bool> cancel{true};
        JobControl control;
        control.cancel = &cancel;
        const ExportResult stopped = EventWriters::write(path("old.json"), log.generator, 1, control);
        QVERIFY(!stopped.ok);
        QVERIFY(stopped.error.isEmpty());
        QCOMPARE(readFile(path("old.json")), QByteArray("old"));
        const QStringList left = QDir(m_dir.path()).entryList({QStringLiteral("old.json*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral("old.json")});
    }

    // Whatever the lines hold, the JSON export of the whole log is valid JSON with one
    // element per event: the fuzz corpus, and lines built to hold every awkward character.
    void jsonOfFuzzedJournalParses()
    {
        QByteArray journal;
        // The fuzz targets' saved inputs: lines for the fast line test and for the decoder.
        for (const char *folder : {"corpus", "corpus-event"}) {
            const QDir corpus(QStringLiteral(KELV_FUZZ_DIR "/") + QLatin1String(folder));
            for (const QString &name : corpus.entryList(QDir::Files, QDir::Name)) {
                QByteArray input = readFile(corpus.filePath(name));
                journal += input.replace('\r', ' ');
                if (!journal.endsWith('\n'))
                    journal += '\n';
            }
        }
        QRandomGenerator random(12);
        const QByteArray pieces[] = {"\\\"",
                                     "\\\\",
                                     "\\n",
                                     "\\u0000",
                                     "\\u001f",
                                     "\\ud800",
                                     "\\udc00x",
                                     "\\ud83d\\ude00",
                                     "é",
                                     "€",
                                     "\xf0\x9f\x98\x80",
                                     "\t",
                                     "/",
                                     "\\/",
                                     ",",
                                     "{",
                                     "}",
                                     "\xc3",
                                     "\xff"};
        for (int i = 0; i < 300; ++i) {
            QByteArray text;
            for (int k = random.bounded(1, 8); k > 0; --k)
                text += pieces[random.bounded(int(std::size(pieces)))];
            journal += "{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"HOST\":\"" + text + "\",\"PRIORITY\":\"info\",\"MSG\":{\"" + text + "\":{\"name_en\":\""
                + text + "\",\"user\":\"" + text + "\",\"addr\":\"" + text + "\",\"" + text + "\":\"" + text + "\"}}}\n";
            // Labels and times, whose texts the writers make their own way.
            journal += "{\"ISODATE\":\"2024-03-01T10:15:02" + QByteArray(i % 3 ? "+03:00" : "Z") + "\",\"PRIORITY\":\"info\",\"MSG\":{\"sudo\":{\"subj\":\""
                + QByteArray::number(i % 4) + ":" + QByteArray::number(i % 5) + ":" + QByteArray::number(i) + ":0:0\",\"time\":\"2024-0"
                + QByteArray::number(1 + i % 9) + "-01T0" + QByteArray::number(i % 10) + ":00:00" + QByteArray(i % 2 ? "-05:30" : "")
                + "\",\"pid\":" + QByteArray::number(i * 7919 - 1000) + ",\"ses\":" + QByteArray::number(qint64(i) * 1000000007)
                + ",\"unixtime\":" + QByteArray::number(1700000000 + i) + "}}}\n";
        }
        QVERIFY(writeFile(path("fuzz.src"), journal));
        OpenLog log(path("fuzz.src"));
        QVERIFY2(log.generator.count() > 200, qPrintable(QString::number(log.generator.count())));
        const ExportResult result = EventWriters::write(path("fuzz.json"), log.generator, 64);
        QVERIFY(result.ok);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(readFile(path("fuzz.json")), &error);
        QCOMPARE(error.errorString(), QJsonParseError().errorString());
        QVERIFY(document.isArray());
        // Every member holds the parameter's display text.
        for (const Event *event : log.all()) {
            std::string object;
            EventWriters::appendJsonObject(object, *event);
            const QJsonObject members =
                QJsonDocument::fromJson(QByteArray::fromStdString(object)).object()[QStringLiteral("MSG")].toObject().begin()->toObject();
            for (const auto &parameter : event->parameters()) {
                if (parameter && parameter->isValid() && parameter->id() != AuxParId::Host && parameter->id() != AuxParId::Source)
                    QCOMPARE(members[parameter->key()].toString(), withoutLoneSurrogates(parameter->text()));
            }
        }
        QCOMPARE(qint64(document.array().size()), result.events);
        QCOMPARE(result.events, qint64(log.generator.count()));
    }
};

QTEST_GUILESS_MAIN(ExportWritersTest)

#include "exportwriterstest.moc"
