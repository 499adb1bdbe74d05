// Sameness of the fast full-record reading and the reference reading, record by record.

#include "AuxParRegistry.h"
#include "EventDecoder.h"
#include "FastEventOracle.h"
#include "JournalGenerator.h"
#include "FastPathTestMain.h"

#include <QFile>
#include <QtTest>

#include <string>
#include <vector>

// Registering the enum lets it serve as a QTest data column and be compared by QCOMPARE.
Q_DECLARE_METATYPE(EventDecoder::Outcome)

namespace
{
// Splits after each newline and keeps the newline with its line. A last line without one is kept
// as is, and an empty journal gives no lines.
std::vector<std::string> splitLines(const QByteArray &journal)
{
    std::vector<std::string> lines;
    qsizetype begin = 0;
    while (begin < journal.size()) {
        qsizetype end = journal.indexOf('\n', begin);
        // end moves one past the newline, or to the end of the text when none is left.
        end = end < 0 ? journal.size() : end + 1;
        lines.emplace_back(journal.constData() + begin, size_t(end - begin));
        begin = end;
    }
    return lines;
}
}

// Compares the fast decoder with the reference reading through FastEventOracle, on fixed rows, on
// a fixture file, and on generated and repeated-text journals.
class FastEventTest : public QObject
{
    Q_OBJECT

private:
    // Checks every line of a journal against the reference; returns how many the fast
    // reading decoded by itself.
    int checkJournal(const QByteArray &journal)
    {
        int decoded = 0;
        for (const std::string &text : splitLines(journal)) {
            // The line is rebuilt with its newline, so the oracle and the decoder see exactly the
            // journal's bytes.
            const QByteArray line = QByteArray::fromStdString(text);
            const char *problem = FastEventOracle::disagreement(line);
            if (problem)
                qWarning("line: %s", line.toHex().constData());
            // QVERIFY2 returns from its enclosing function on failure. The lambda gives it a void
            // function to return from, because checkJournal returns int; the failure is then seen
            // through currentTestFailed.
            [&] {
                QVERIFY2(!problem, problem);
            }();
            // Stops at the first disagreement and returns the count so far, so one bad line does
            // not flood the log.
            if (QTest::currentTestFailed())
                return decoded;
            std::unique_ptr<Event> event;
            // decodeFast is called here only to count Decoded answers. The bool comparison adds 0
            // or 1, and the event it fills is dropped with each iteration.
            decoded += EventDecoder::decodeFast(line.constData(), size_t(line.size()), event) == EventDecoder::Decoded;
        }
        return decoded;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every test function of the class.
        if (EventDecoder::referenceOnly())
            QSKIP("built without the SIMD parser: the reference reading decides alone");
    }

    // Whatever the fast reading's own answer, it agrees with the reference; these lines
    // also pin down which of them it must answer by itself.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<EventDecoder::Outcome>("outcome");
        using O = EventDecoder::Outcome;
        // One fixed, valid ISODATE member is shared by most rows, so each row varies only the part
        // under test.
        const QByteArray date = "\"ISODATE\":\"2026-12-01T10:00:00+03:00\"";
        // Wraps a body as the value of source pam in an event that already has the shared date.
        const auto withBody = [&date](const QByteArray &body) {
            return "{" + date + ",\"MSG\":{\"pam\":" + body + "}}\n";
        };
        // Decoded rows must be built by the fast reading itself, NotEvent rows rejected by it, and
        // Unsure rows left to the reference.
        QTest::newRow("full event") << QByteArray(
            "{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"HOST\":\"ws1\",\"FACILITY\":"
            "\"auth\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"message_id\":\"1042\","
            "\"name_en\":\"Session\",\"name_ru\":\"Сеанс\",\"auid\":1000,\"result\":"
            "\"success\",\"terminal\":\"tty2\",\"subj\":\"1:2:0:0:0\"}}}\n")
                                    << O::Decoded;
        QTest::newRow("blank") << QByteArray("\n") << O::Unsure;
        QTest::newRow("empty object") << QByteArray("{}\n") << O::NotEvent;
        QTest::newRow("array") << "[{" + date + ",\"MSG\":{\"pam\":{}}}]" << O::NotEvent;
        QTest::newRow("two sources") << "{" + date + ",\"MSG\":{\"a\":{},\"b\":{}}}" << O::NotEvent;
        // Two different sources give NotEvent just above, but the same source twice is left
        // Unsure.
        QTest::newRow("source twice") << "{" + date + ",\"MSG\":{\"a\":{},\"a\":{\"message_id\":\"x\"}}}" << O::Unsure;
        QTest::newRow("MSG twice") << "{" + date + ",\"MSG\":{\"a\":{}},\"MSG\":{}}" << O::Unsure;
        QTest::newRow("MSG empty") << "{" + date + ",\"MSG\":{}}" << O::NotEvent;
        // A body that is not an object is still decoded.
        QTest::newRow("body not an object") << withBody("5") << O::Decoded;
        QTest::newRow("no date") << QByteArray("{\"MSG\":{\"pam\":{}}}") << O::NotEvent;
        QTest::newRow("syslog DATE") << QByteArray("{\"DATE\":\"Mar  5 07:08:09\",\"MSG\":{\"pam\":{}}}") << O::Decoded;
        QTest::newRow("body time") << QByteArray("{\"MSG\":{\"pam\":{\"time\":\"2024-03-01T10:15:02.5Z\"}}}") << O::Decoded;
        // This row uses a lower-case t, a comma before the fraction and an offset without a colon.
        QTest::newRow("odd body time") << withBody("{\"time\":\"2024-03-01t10:15:02,1234+0100\"}") << O::Decoded;
        QTest::newRow("numeric body time") << withBody("{\"time\":1700000000}") << O::Decoded;
        QTest::newRow("unixtime") << QByteArray("{\"MSG\":{\"pam\":{\"unixtime\":1700000000}}}") << O::Decoded;
        QTest::newRow("unixtime text") << QByteArray("{\"MSG\":{\"pam\":{\"unixtime\":\"1700000000\"}}}") << O::Decoded;
        // The value is 2^64 - 1, beyond the signed 64-bit range, and the row still expects
        // Decoded.
        QTest::newRow("unixtime beyond 63 bits") << withBody("{\"unixtime\":18446744073709551615}") << O::Decoded;
        QTest::newRow("end_time negative") << QByteArray("{\"MSG\":{\"pam\":{\"end_time\":-70000000000}}}") << O::NotEvent;
        // Integral values written with a fraction or an exponent are decoded. A zero double is
        // left Unsure two rows below, while -0 written as an integer is decoded further down.
        QTest::newRow("integral fractions") << withBody("{\"pid\":12.0,\"auid\":1e3,\"uid\":9.3e18,\"gid\":-1.0}") << O::Decoded;
        QTest::newRow("fraction") << withBody("{\"pid\":1.5,\"tally\":1e-5}") << O::Decoded;
        QTest::newRow("zero double") << withBody("{\"pid\":0.0}") << O::Unsure;
        // Underflow, overlong integers, and arrays or objects in known parameters are all left to
        // the reference.
        QTest::newRow("underflow") << withBody("{\"n\":1e-400}") << O::Unsure;
        QTest::newRow("huge integer") << withBody("{\"n\":123456789012345678901234567890}") << O::Unsure;
        QTest::newRow("yes/no words") << withBody("{\"result\":\"failed\",\"state\":true,\"onsudo\":10,\"success\":\"ok\"}") << O::Decoded;
        QTest::newRow("yes/no fraction") << withBody("{\"result\":0.5}") << O::Decoded;
        QTest::newRow("boolean as text") << withBody("{\"user\":false,\"terminal\":true}") << O::Decoded;
        QTest::newRow("array value") << withBody("{\"user\":[1,\"a\"]}") << O::Unsure;
        QTest::newRow("object value") << withBody("{\"pid\":{\"x\":1}}") << O::Unsure;
        QTest::newRow("yes/no array") << withBody("{\"result\":[\"success\"]}") << O::Unsure;
        // Their compact JSON text is the Qt parser's.
        QTest::newRow("array in an unknown member") << withBody("{\"extra\":[1,{}],\"more\":{\"a\":null}}") << O::Unsure;
        QTest::newRow("numbers in unknown members") << withBody("{\"port\":54003,\"ses\":289,\"f\":-1.5,\"e\":1e3,\"big\":18446744073709551615,\"on\":true}")
                                                    << O::Decoded;
        QTest::newRow("nulls") << withBody("{\"message_id\":null,\"name_ru\":null,\"pid\":null,\"extra\":null,\"time\":null}") << O::Decoded;
        QTest::newRow("non-string names") << withBody("{\"message_id\":5,\"name_en\":true,\"name_ru\":[1]}") << O::Decoded;
        QTest::newRow("unknown members in key order") << withBody(
            "{\"zeta\":\"1\",\"Alpha\":\"2\",\"_x\":3,\"host\":\"h\",\"source\":\"s\",\"undefined\":\"u\"}")
                                                      << O::Decoded;
        // A non-ASCII unknown key is left Unsure, while non-ASCII values in the next row are
        // decoded.
        QTest::newRow("non-ASCII unknown key") << withBody("{\"ключ\":\"x\",\"a\":\"y\"}") << O::Unsure;
        QTest::newRow("non-ASCII values") << withBody("{\"user\":\"пользователь\",\"x\":\"значение ☃ 😀\"}") << O::Decoded;
        // Repeated keys, whether known parameters or unknown members, are left Unsure.
        QTest::newRow("parameter twice") << withBody("{\"pid\":1,\"pid\":2}") << O::Unsure;
        QTest::newRow("unknown member twice") << withBody("{\"x\":\"1\",\"x\":\"2\"}") << O::Unsure;
        QTest::newRow("groups") << withBody("{\"addr\":\"10.0.0.1\",\"rhost\":null}") << O::Decoded;
        QTest::newRow("group of a non-string") << withBody("{\"addr\":5}") << O::Decoded;
        QTest::newRow("group of a fraction and a boolean") << withBody("{\"rhost\":2.25,\"addr\":false}") << O::Decoded;
        QTest::newRow("group of an object") << withBody("{\"rhost\":{\"b\":1,\"a\":2}}") << O::Unsure;
        QTest::newRow("escapes") << withBody("{\"user\":\"a\\\"b\\\\c\\/d\\te\\u0072\\u00e9\\u0000\",\"k\\u0065y\":\"v\"}") << O::Decoded;
        QTest::newRow("surrogate escape") << withBody("{\"user\":\"\\ud83d\\ude00\"}") << O::Unsure;
        QTest::newRow("lone surrogate") << withBody("{\"user\":\"\\udc00\"}") << O::Unsure;
        QTest::newRow("escaped MSG key") << "{\"\\u004dSG\":{\"pam\":{}}," + date + "}" << O::Decoded;
        QTest::newRow("priority words") << "{" + date + ",\"PRIORITY\":\"Notice\",\"MSG\":{\"pam\":{}}}" << O::Decoded;
        QTest::newRow("non-string top members") << "{" + date + ",\"PRIORITY\":6,\"HOST\":null,\"FACILITY\":[],\"MSG\":{\"pam\":{}}}" << O::Decoded;
        // A second ISODATE makes the line Unsure.
        QTest::newRow("ISODATE twice") << "{" + date + ",\"ISODATE\":\"x\",\"MSG\":{\"pam\":{}}}" << O::Unsure;
        QTest::newRow("local ISODATE") << QByteArray("{\"ISODATE\":\"2024-07-01T10:00:00\",\"MSG\":{\"pam\":{}}}") << O::Decoded;
        QTest::newRow("invalid UTF-8") << withBody("{\"u\":\"\xFF\"}") << O::Unsure;
        QTest::newRow("noncharacters") << withBody("{\"u\":\"\xEF\xBF\xBF\xEF\xB7\x90\"}") << O::Decoded;
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF{" + date + ",\"MSG\":{\"pam\":{}}}" << O::Unsure;
        QTest::newRow("trailing garbage") << "{" + date + ",\"MSG\":{\"pam\":{}}} x" << O::Unsure;
        QTest::newRow("deep nesting") << withBody("{\"n\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}") << O::Unsure;
        QByteArray everyParameter;
        // One member per registered parameter id, each with the text value "1", using the key of
        // the registry's prototype. The opening brace comes with the first key, and the closing
        // brace is added in the row.
        for (int id = 0; id < AuxParId::Count; ++id) {
            everyParameter += (everyParameter.isEmpty() ? "{\"" : ",\"") + AuxParRegistry::instance().prototype(id)->key().toUtf8() + "\":\"1\"";
        }
        // More parameters than a record holds in place: the rest are allocated apart.
        QTest::newRow("every parameter given") << withBody(everyParameter + "}") << O::Decoded;
        QTest::newRow("long line") << withBody("{\"user\":\"" + QByteArray(100000, 'x') + "\"}") << O::Decoded;
        // A user value of MaxFastLine bytes alone already makes the whole line longer than
        // MaxFastLine.
        QTest::newRow("longer than the fast reading takes") << withBody("{\"user\":\"" + QByteArray(int(EventDecoder::MaxFastLine), 'x') + "\"}") << O::Unsure;
        QTest::newRow("CRLF") << "{" + date + ",\"MSG\":{\"pam\":{}}}\r\n" << O::Decoded;
        // Spaces and tabs sit around every token, with a newline at the end.
        QTest::newRow("white space everywhere") << " {\t" + date + " ,\"HOST\" : \"h\" , \"MSG\" : { \"pam\" : { \"pid\" : -12 , \"result\" : true , \"x\" : null , \"addr\" : \"a\" } } }\n"
                                                << O::Decoded;
        QTest::newRow("plain integers") << withBody("{\"pid\":0,\"auid\":-1,\"uid\":999999999999999999,\"gid\":-999999999999999999,\"port\":7}") << O::Decoded;
        QTest::newRow("negative zero") << withBody("{\"pid\":-0}") << O::Decoded;
        QTest::newRow("literals") << withBody("{\"result\":false,\"state\":true,\"user\":null,\"on\":false}") << O::Decoded;
        QTest::newRow("MSG not an object") << "{" + date + ",\"MSG\":\"pam\"}" << O::NotEvent;
        // Malformed JSON of each kind below is left Unsure, not rejected, so the reference
        // decides.
        QTest::newRow("broken literal") << withBody("{\"result\":tru}") << O::Unsure;
        QTest::newRow("leading zero") << withBody("{\"pid\":012}") << O::Unsure;
        QTest::newRow("missing comma") << withBody("{\"pid\":1 \"uid\":2}") << O::Unsure;
        QTest::newRow("trailing comma") << withBody("{\"pid\":1,}") << O::Unsure;
        QTest::newRow("two objects") << "{" + date + ",\"MSG\":{\"pam\":{}}}{}" << O::Unsure;
        // Keys that are empty, or differ from known keys by one letter, by case or by length,
        // including 16- and 17-letter keys, are followed by one real uid.
        QTest::newRow("keys next to the known ones") << withBody(
            "{\"\":\"0\",\"u\":\"1\",\"ui\":\"2\",\"uidd\":\"3\",\"pidx\":\"4\",\"key_\":\"5\",\"message_i\":\"6\",\"name_ruu\":\"7\","
            "\"serial_numbeR\":\"8\",\"ipaddress_olD\":\"9\",\"abcdefghijklmnop\":\"a\",\"abcdefghijklmnopq\":\"b\",\"uid\":5}")
                                                     << O::Decoded;
        QTest::newRow("line over the first buffers") << withBody("{\"user\":\"" + QByteArray(5000, 'x') + "\"}") << O::Decoded;
    }

    // The fast outcome must equal the row, and the oracle must also find no disagreement with the
    // reference reading for the same line.
    void outcomes()
    {
        QFETCH(QByteArray, line);
        QFETCH(EventDecoder::Outcome, outcome);
        std::unique_ptr<Event> event;
        QCOMPARE(EventDecoder::decodeFast(line.constData(), size_t(line.size()), event), outcome);
        const char *problem = FastEventOracle::disagreement(line);
        QVERIFY2(!problem, problem);
    }

    // The fast date reading builds what QDateTime::fromString builds, in every detail.
    void isoDates_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The texts cover zone forms, local time including a summer-time gap, fraction separators
        // and lengths, out-of-range offsets and hours, leap days, the year bounds, lower case, and
        // texts that are not dates at all.
        for (const char *text : {"2024-03-01T10:15:02+03:00",
                                 "2024-03-01T10:15:02-05:30",
                                 "2024-03-01T10:15:02+00:00",
                                 "2024-03-01T10:15:02-00:00",
                                 "2024-03-01T10:15:02Z",
                                 "2024-03-01T10:15:02",
                                 "2024-07-01T10:15:02",
                                 "2024-03-31T02:30:00",
                                 "2024-03-01 10:15:02+01:00",
                                 "2024-03-01T10:15:02.5Z",
                                 "2024-03-01T10:15:02.12+14:00",
                                 "2024-03-01T10:15:02.123-12:00",
                                 "2024-03-01T10:15:02.1235Z",
                                 "2024-03-01T10:15:02.Z",
                                 "2024-03-01T10:15:02,5Z",
                                 "2024-03-01T10:15:02+14:59",
                                 "2024-03-01T10:15:02+15:00",
                                 "2024-03-01T10:15:02+24:00",
                                 "2024-03-01T10:15:02+0300",
                                 "2024-03-01T10:15:02+03",
                                 "2024-03-01T24:00:00Z",
                                 "2024-03-01T23:59:60Z",
                                 "2024-02-29T00:00:00Z",
                                 "2023-02-29T00:00:00Z",
                                 "0000-01-01T00:00:00Z",
                                 "0001-01-01T00:00:00Z",
                                 "9999-12-31T23:59:59+00:00",
                                 "2024-03-01t10:15:02z",
                                 "2024-03-01T10:15Z",
                                 "2024-03-01",
                                 "2024-3-01T10:15:02Z",
                                 "2024-03-01T10:15:02Z ",
                                 "",
                                 "garbage text here ok"}) {
            // The empty text gets the row name (empty) so it can be told apart in the output.
            QTest::newRow(*text ? text : "(empty)") << QByteArray(text);
        }
    }

    void isoDates()
    {
        QFETCH(QByteArray, text);
        // The reference is QDateTime::fromString with Qt::ISODate on the same text. On failure,
        // both values are printed with milliseconds.
        const QDateTime fast = EventDecoder::isoDateTime(std::string_view(text.constData(), size_t(text.size())));
        const QDateTime reference = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
        QVERIFY2(FastEventOracle::sameDateTime(fast, reference),
                 qPrintable(fast.toString(Qt::ISODateWithMs) + QLatin1String(" / ") + reference.toString(Qt::ISODateWithMs)));
    }

    void fixtureJournal()
    {
        // KELV_TEST_DATA must be a string literal, since it is joined to the relative path by
        // literal concatenation.
        QFile file(QStringLiteral(KELV_TEST_DATA "/fastpath/mixed.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The count of decoded lines is ignored; the fixture only has to agree line by line.
        checkJournal(file.readAll());
    }

    // Every kind of line mixed, plus random edits: every fast answer agrees, and the
    // common well-formed lines are read without the reference.
    void generatedJournal()
    {
        // A fixed seed makes a failure reproduce with the same 20000 lines.
        JournalGenerator generator(20261213);
        checkJournal(generator.journal(20000));
        // If a generated line already disagreed, the second check is skipped.
        if (QTest::currentTestFailed())
            return;
        QByteArray common;
        for (int i = 0; i < 2000; ++i) {
            // Successive dates are 3607 seconds apart, so every line carries a different time.
            const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000 + i * 3607, Qt::UTC);
            // Host, subj and note vary with i, so texts differ from record to record while every
            // line keeps the same well-formed shape.
            common += "{\"ISODATE\":\"" + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                + "+03:00\",\"HOST\":\"ws" + QByteArray::number(i % 7) + "\",\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{"
                  "\"message_id\":\"session_open\",\"name_ru\":\"Сеанс открыт\",\"auid\":1000,\"result\":\"success\","
                  "\"subj\":\"1:" + QByteArray::number(i) + ":0:0:0\",\"port\":54003,\"note\":\"n" + QByteArray::number(i)
                + "\"}}}\n";
        }
        const int decoded = checkJournal(common);
        // All 2000 lines must be Decoded; the message gives the actual count.
        QVERIFY2(decoded == 2000, qPrintable(QString::number(decoded)));
    }

    // Texts that differ in one byte only, at every place and for every length the text
    // cache keeps, and yes/no words, each met twice: no record gets the reading of another.
    void repeatedTexts()
    {
        // Splitting on '|' also yields an empty word from the doubled bar.
        const QList<QByteArray> yesNoWords =
            QByteArray("success|failed|fail|ok|1|10|0|no|yes|true|True|successful|unfailed|a long text that says yes||nO|on|off").split('|');
        QByteArray journal;
        // The second round repeats every line, so each text is met again after its first reading.
        for (int round = 0; round < 2; ++round) {
            for (const QByteArray &word : yesNoWords) {
                // Each word appears as is, upper-cased and doubled, in three members.
                journal += "{\"ISODATE\":\"2026-12-01T10:00:00Z\",\"MSG\":{\"pam\":{\"result\":\"" + word + "\",\"state\":\"" + word.toUpper()
                    + "\",\"onsudo\":\"" + word + word + "\"}}}\n";
            }
            // For each size from 1 to 56, a run of 'a' has one 'b' moved through every position,
            // so texts of one size differ in exactly one byte.
            for (int size = 1; size <= 56; ++size) {
                for (int at = 0; at < size; ++at) {
                    QByteArray text(size, 'a');
                    text[at] = 'b';
                    // The text serves as host, source key and user. message_id takes the prefix
                    // before the b, which is empty when at is 0. name_ru holds size / 2 two-byte
                    // letters plus the first byte of text when size is odd: size 5 gives 4 + 1 = 5
                    // bytes.
                    journal += "{\"ISODATE\":\"2026-12-01T10:00:00Z\",\"HOST\":\"" + text + "\",\"MSG\":{\"" + text + "\":{\"user\":\"" + text
                        + "\",\"message_id\":\"" + text.left(at) + "\",\"name_ru\":\"" + QByteArray("я").repeated(size / 2) + text.left(size % 2) + "\"}}}\n";
                }
            }
        }
        checkJournal(journal);
    }

    // With the reference path forced, the fast reading claims nothing and every record
    // still comes.
    void referencePathForced()
    {
        const QByteArray line = "{\"ISODATE\":\"2026-12-01T10:00:00+03:00\",\"MSG\":{\"pam\":{\"pid\":7}}}\n";
        // The switch is global. It is turned back off before any check, because a failing QCOMPARE
        // returns at once and would leave later tests on the reference path.
        EventDecoder::setReferenceOnly(true);
        std::unique_ptr<Event> event;
        const EventDecoder::Outcome outcome = EventDecoder::decodeFast(line.constData(), size_t(line.size()), event);
        // Both fromJsonLine overloads, QByteArray and pointer with length, must still yield the
        // record while the fast reading declines.
        const std::unique_ptr<Event> combined = Event::fromJsonLine(line);
        const std::unique_ptr<Event> fromBytes = Event::fromJsonLine(line.constData(), size_t(line.size()));
        EventDecoder::setReferenceOnly(false);
        QCOMPARE(outcome, EventDecoder::Unsure);
        QVERIFY(!event);
        QVERIFY(combined);
        // pid 7 must arrive as a parameter in both records.
        QCOMPARE(combined->parameter(AuxParId::Pid)->value.toLongLong(), 7LL);
        QVERIFY(fromBytes);
        QCOMPARE(fromBytes->parameter(AuxParId::Pid)->value.toLongLong(), 7LL);
    }
};

KELV_FAST_PATH_TEST_MAIN(FastEventTest)

#include "fasteventtest.moc"
