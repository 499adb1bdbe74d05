// Sameness of the fast line test and the reference parse, line by line.

#include "Event.h"
#include "EventDecoder.h"
#include "EventLineTest.h"
#include "FastLine.h"
#include "FastLineOracle.h"
#include "JournalGenerator.h"
#include "FastPathTestMain.h"

#include <QDateTime>
#include <QFile>
#include <QtTest>

// Registering the verdict enum lets it serve as a data column and in QCOMPARE.
Q_DECLARE_METATYPE(FastLine::Verdict)

class FastLineTest : public QObject
{
    Q_OBJECT

private:
    // Checks every line of a journal against the reference; returns how many the fast
    // path answered with certainty.
    int checkJournal(const QByteArray &journal)
    {
        // One scanner is reused for every line, as a journal reader would reuse it, so anything it
        // carries from one line to the next is exercised.
        FastLineScanner scanner;
        int certain = 0;
        qsizetype begin = 0;
        while (begin < journal.size()) {
            qsizetype end = journal.indexOf('\n', begin);
            end = end < 0 ? journal.size() : end + 1;
            // mid copies the line together with its newline, if it has one.
            const QByteArray line = journal.mid(begin, end - begin);
            begin = end;
            // The oracle is given the shared scanner and the line, and reports a text when its
            // answer and the reference parse differ.
            const char *problem = FastLineOracle::disagreement(scanner, line);
            if (problem) {
                qWarning("line: %s", line.toHex().constData());
            }
            // The lambda gives QVERIFY2 a void function to return from, since checkJournal returns
            // int.
            [&] {
                QVERIFY2(!problem, problem);
            }();
            if (QTest::currentTestFailed()) {
                return certain;
            }
            // Reads the verdict the scanner holds for this line after the oracle's check; anything
            // other than Unsure counts as certain.
            certain += scanner.fields().event != FastLine::Verdict::Unsure ? 1 : 0;
        }
        return certain;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Built without the SIMD parser, every answer is Unsure and there is nothing to compare.
        if (EventDecoder::referenceOnly()) {
            QSKIP("built without the SIMD parser: the reference path decides alone");
        }
    }

    void isoDates_data()
    {
        QTest::addColumn<QByteArray>("text");
        // certain is the expected return of isoDateMsecs: true rows must be read fast and match
        // Qt, and false rows must be declined.
        QTest::addColumn<bool>("certain");
        QTest::newRow("offset") << QByteArray("2024-03-01T10:15:02+03:00") << true;
        QTest::newRow("negative offset") << QByteArray("2024-03-01T10:15:02-05:30") << true;
        QTest::newRow("zulu") << QByteArray("2024-03-01T10:15:02Z") << true;
        QTest::newRow("local") << QByteArray("2024-03-01T10:15:02") << true;
        QTest::newRow("local in the summer-time gap") << QByteArray("2024-03-31T02:30:00") << false;
        QTest::newRow("space for T") << QByteArray("2024-03-01 10:15:02+01:00") << true;
        QTest::newRow("milliseconds") << QByteArray("2024-03-01T10:15:02.123+03:00") << true;
        QTest::newRow("tenths") << QByteArray("2024-03-01T10:15:02.5Z") << true;
        QTest::newRow("six fraction digits") << QByteArray("2024-03-01T10:15:02.123456+03:00") << false;
        QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00Z") << true;
        QTest::newRow("no leap day") << QByteArray("2023-02-29T00:00:00Z") << false;
        QTest::newRow("hour 24") << QByteArray("2024-03-01T24:00:00Z") << false;
        QTest::newRow("offset without colon") << QByteArray("2024-03-01T10:15:02+0300") << false;
        QTest::newRow("offset beyond 14 hours") << QByteArray("2024-03-01T10:15:02+99:00") << false;
        QTest::newRow("trailing letters") << QByteArray("2024-03-01T10:15:02xyz") << false;
        QTest::newRow("year 0") << QByteArray("0000-03-01T10:15:02Z") << false;
        QTest::newRow("year 1") << QByteArray("0001-01-01T00:00:00Z") << true;
        QTest::newRow("year 9999") << QByteArray("9999-12-31T23:59:59+14:00") << true;
        QTest::newRow("no seconds") << QByteArray("2024-03-01T10:15Z") << false;
        QTest::newRow("slashes") << QByteArray("2024/03/01T10:15:02Z") << false;
        QTest::newRow("signed field") << QByteArray("2024-+3-01T10:15:02Z") << false;
    }

    void isoDates()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, certain);
        qint64 msecs = 0;
        // Qt's reading is consulted only on acceptance; a declined text is checked by the return
        // value alone.
        const bool fast = FastLine::isoDateMsecs(std::string_view(text.constData(), size_t(text.size())), &msecs);
        QCOMPARE(fast, certain);
        if (fast) {
            // fromLatin1 suffices because every row is ASCII.
            const QDateTime reference = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
            QVERIFY(reference.isValid());
            QCOMPARE(msecs, reference.toMSecsSinceEpoch());
        }
    }

    // A text read right after another of the same minute and zone: only the seconds may
    // be taken from it, and only when the rest of the text is the same form.
    void isoDatesAfterTheSameMinute_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("certain");
        // Most rows follow this text with the same minute and offset, and change one piece of the
        // tail: seconds, a digit, a separator, the offset or the minute.
        const QByteArray offset = "2024-03-01T10:15:00+03:00";
        QTest::newRow("next second") << offset << QByteArray("2024-03-01T10:15:02+03:00") << true;
        QTest::newRow("last second") << offset << QByteArray("2024-03-01T10:15:59+03:00") << true;
        QTest::newRow("second 60") << offset << QByteArray("2024-03-01T10:15:60+03:00") << false;
        QTest::newRow("letter for a digit") << offset << QByteArray("2024-03-01T10:15:0x+03:00") << false;
        QTest::newRow("no colon before the seconds") << offset << QByteArray("2024-03-01T10:15x02+03:00") << false;
        QTest::newRow("other offset") << offset << QByteArray("2024-03-01T10:15:02+04:00") << true;
        QTest::newRow("other minute") << offset << QByteArray("2024-03-01T10:16:02+03:00") << true;
        QTest::newRow("space for T") << offset << QByteArray("2024-03-01 10:15:02+03:00") << true;
        QTest::newRow("after a fraction") << QByteArray("2024-03-01T10:15:02.5Z") << QByteArray("2024-03-01T10:15:07Z") << true;
        QTest::newRow("zulu") << QByteArray("2024-03-01T10:15:00Z") << QByteArray("2024-03-01T10:15:31Z") << true;
        QTest::newRow("zulu, then local") << QByteArray("2024-03-01T10:15:00Z") << QByteArray("2024-03-01T10:15:31") << true;
        // The text has the length of the one before it, but a fraction sits where the seconds
        // were, and it must be declined.
        QTest::newRow("fraction of the same size") << QByteArray("2024-03-01T10:15:00Z") << QByteArray("2024-03-01T10:15:3.1") << false;
    }

    void isoDatesAfterTheSameMinute()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, text);
        QFETCH(bool, certain);
        qint64 msecs = 0;
        // The first text must be accepted, so the second is read right after it.
        QVERIFY(FastLine::isoDateMsecs(std::string_view(before.constData(), size_t(before.size())), &msecs));
        // The same msecs variable is passed again. On acceptance its value must equal Qt's reading
        // of the second text on its own.
        QCOMPARE(FastLine::isoDateMsecs(std::string_view(text.constData(), size_t(text.size())), &msecs), certain);
        if (certain) {
            QCOMPARE(msecs, QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch());
        }
    }

    // The index takes each event's priority word from the fast reading: the same as the
    // record's for every word, read again and again in any order.
    void priorityWords()
    {
        // Full and short names, case variants, near misses one letter off, prefixes of a name, the
        // empty word, and runs of 16 and 17 letters.
        const QList<QByteArray> words = {"emergency", "emerg", "alert", "critical", "crit", "error", "err", "warning",
                                         "notice", "info", "informational", "debug", "Debug", "debuh", "erx", "er", "e",
                                         "", "Info", "informationaL", "emergencyemergen", "emergencyemergenc", "information"};
        // Three rounds, the middle one in reverse order, so each word is read after different
        // neighbours.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < words.size(); ++i) {
                const QByteArray &word = words.at(round == 1 ? words.size() - 1 - i : i);
                const QByteArray line = "{\"ISODATE\":\"2026-12-01T10:00:00+03:00\",\"PRIORITY\":\"" + word
                    + "\",\"MSG\":{\"pam\":{}}}\n";
                qint64 msecs = 0;
                qint32 priority = -1;
                // isEvent must accept each line and fill the time and the priority; priority
                // starts at -1 before the call.
                QVERIFY(EventLineTest::isEvent(line.constData(), line.size(), false, &msecs, &priority));
                const std::unique_ptr<Event> record = Event::fromJsonLine(line);
                QVERIFY(record);
                // Priority and time must equal those of the record Event::fromJsonLine builds from
                // the same line.
                QVERIFY2(priority == record->priority(), word.constData());
                QCOMPARE(msecs, record->dateTime().toMSecsSinceEpoch());
            }
        }
    }

    // Random texts near the recognised form: whatever the fast reader accepts, Qt reads
    // as the same instant.
    void isoDatesRandom()
    {
        // A fixed seed keeps the 50000 texts the same on every run.
        QRandomGenerator random(7);
        static const char pieces[] = "0123456789-:T Z+.";
        int accepted = 0;
        for (int i = 0; i < 50000; ++i) {
            // Fields are zero-padded and partly out of range: month 0 to 13, day 0 to 32, hour 0
            // to 25, minute and second 0 to 60. Valid and invalid dates therefore both occur.
            QByteArray text = QByteArray::number(random.bounded(1, 10000)).rightJustified(4, '0') + '-'
                + QByteArray::number(random.bounded(0, 14)).rightJustified(2, '0') + '-'
                + QByteArray::number(random.bounded(0, 33)).rightJustified(2, '0') + 'T'
                + QByteArray::number(random.bounded(0, 26)).rightJustified(2, '0') + ':'
                + QByteArray::number(random.bounded(0, 61)).rightJustified(2, '0') + ':'
                + QByteArray::number(random.bounded(0, 61)).rightJustified(2, '0');
            // Tails 0 and 5 leave the text local. 1 adds Z, 2 an offset of up to 15 hours and 60
            // minutes either way, 3 an unpadded fraction of up to four digits with Z, and 4
            // overwrites one byte with a piece of the form.
            const int tail = random.bounded(6);
            if (tail == 1) {
                text += 'Z';
            } else if (tail == 2) {
                text += (random.bounded(2) ? '+' : '-') + QByteArray::number(random.bounded(0, 16)).rightJustified(2, '0')
                    + ':' + QByteArray::number(random.bounded(0, 61)).rightJustified(2, '0');
            } else if (tail == 3) {
                text += '.' + QByteArray::number(random.bounded(0, 10000)) + 'Z';
            } else if (tail == 4) {
                // sizeof pieces - 1 keeps the terminating NUL out of the draws.
                text[random.bounded(text.size())] = pieces[random.bounded(int(sizeof pieces) - 1)];
            }
            qint64 msecs = 0;
            // Only accepted texts are checked against Qt.
            if (!FastLine::isoDateMsecs(std::string_view(text.constData(), size_t(text.size())), &msecs)) {
                continue;
            }
            ++accepted;
            const QDateTime reference = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
            QVERIFY2(reference.isValid(), text.constData());
            QVERIFY2(msecs == reference.toMSecsSinceEpoch(), text.constData());
        }
        // More than 10000 acceptances are required, so the checks cannot pass merely because the
        // reader declines almost everything.
        QVERIFY(accepted > 10000);
    }

    // Lines whose verdict the fast path must get right by itself or leave to the reference.
    // Days since 1970 back to a date, over the whole range of four-digit years: QDate's
    // calendar, leap days and century years included.
    void civilFromDays()
    {
        // first and last are offsets in days from 1970-01-01 to the first and last days of
        // four-digit years; first is negative.
        const qint64 first = QDate(1, 1, 1).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        const qint64 last = QDate(9999, 12, 31).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        // Every day within 800 days of 1970 is checked; outside that window, every 59th day.
        for (qint64 days = first; days <= last; days += days > -800 && days < 800 ? 1 : 59) {
            int year = 0;
            int month = 0;
            int day = 0;
            FastLine::civilFromDays(days, &year, &month, &day);
            // QDate::addDays from 1970-01-01 gives the reference date.
            QCOMPARE(QDate(year, month, day), QDate(1970, 1, 1).addDays(days));
        }
    }

    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<FastLine::Verdict>("verdict");
        using V = FastLine::Verdict;
        const QByteArray date = "\"ISODATE\":\"2026-12-01T10:00:00+03:00\"";
        QTest::newRow("event") << "{" + date + ",\"MSG\":{\"pam\":{\"message_id\":\"x\"}}}\n" << V::Event;
        QTest::newRow("blank") << QByteArray("\n") << V::NotEvent;
        QTest::newRow("plain text") << QByteArray("kernel: {\"MSG\":{}}\n") << V::NotEvent;
        // A NUL before the object makes the line NotEvent, while a NUL after it is left Unsure
        // further down.
        QTest::newRow("NUL first") << QByteArray(1, '\0') + "{" + date + ",\"MSG\":{\"pam\":{}}}" << V::NotEvent;
        // replace inserts a space and a tab around the ISODATE colon, and the line ends in CRLF.
        QTest::newRow("white space everywhere")
            << " \t{ " + QByteArray(date).replace(":\"2026", " :\t\"2026") + " , \"MSG\" : { \"pam\" : { \"time\" : null , \"n\" : 5 } } }\r\n"
            << V::Event;
        QTest::newRow("empty object") << QByteArray("{}\n") << V::NotEvent;
        QTest::newRow("array") << "[{" + date + ",\"MSG\":{\"pam\":{}}}]" << V::NotEvent;
        QTest::newRow("scalar") << QByteArray("42\n") << V::NotEvent;
        QTest::newRow("two sources") << "{" + date + ",\"MSG\":{\"a\":{},\"b\":{}}}" << V::NotEvent;
        QTest::newRow("source twice") << "{" + date + ",\"MSG\":{\"a\":{},\"a\":{}}}" << V::Unsure;
        QTest::newRow("MSG twice") << "{" + date + ",\"MSG\":{\"a\":{}},\"MSG\":{}}" << V::Unsure;
        QTest::newRow("MSG not an object") << "{" + date + ",\"MSG\":\"pam\"}" << V::NotEvent;
        QTest::newRow("body not an object") << "{" + date + ",\"MSG\":{\"pam\":5}}" << V::Event;
        QTest::newRow("no date") << QByteArray("{\"MSG\":{\"pam\":{}}}") << V::NotEvent;
        // Null ISODATE, DATE and body time leave the line without a date.
        QTest::newRow("null dates") << QByteArray("{\"ISODATE\":null,\"DATE\":null,\"MSG\":{\"pam\":{\"time\":null}}}")
                                    << V::NotEvent;
        QTest::newRow("numeric ISODATE") << QByteArray("{\"ISODATE\":20240301,\"MSG\":{\"pam\":{}}}") << V::NotEvent;
        QTest::newRow("short ISODATE") << QByteArray("{\"ISODATE\":\"2024\",\"MSG\":{\"pam\":{}}}") << V::NotEvent;
        // The scanner leaves a syslog DATE Unsure, although fasteventtest expects the same line to
        // be Decoded.
        QTest::newRow("syslog DATE") << QByteArray("{\"DATE\":\"Mar  5 07:08:09\",\"MSG\":{\"pam\":{}}}") << V::Unsure;
        QTest::newRow("body time") << QByteArray("{\"MSG\":{\"pam\":{\"time\":\"2024-03-01T10:15:02Z\"}}}") << V::Event;
        QTest::newRow("numeric body time")
            << "{" + date + ",\"MSG\":{\"pam\":{\"time\":1700000000}}}" << V::Event;
        QTest::newRow("unixtime") << QByteArray("{\"MSG\":{\"pam\":{\"unixtime\":1700000000}}}") << V::Event;
        // unixtime -1 gives NotEvent, while the text form in the next row is left Unsure.
        QTest::newRow("unixtime -1") << QByteArray("{\"MSG\":{\"pam\":{\"unixtime\":-1}}}") << V::NotEvent;
        QTest::newRow("unixtime text") << QByteArray("{\"MSG\":{\"pam\":{\"unixtime\":\"1700000000\"}}}") << V::Unsure;
        QTest::newRow("end_time") << QByteArray("{\"MSG\":{\"pam\":{\"end_time\":1700000000}}}") << V::Event;
        QTest::newRow("underflow") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":1e-400}}}" << V::Unsure;
        QTest::newRow("huge integer") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":123456789012345678901}}}" << V::Unsure;
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF{" + date + ",\"MSG\":{\"pam\":{}}}" << V::Unsure;
        QTest::newRow("trailing garbage") << "{" + date + ",\"MSG\":{\"pam\":{}}} x" << V::Unsure;
        QTest::newRow("NUL after object") << "{" + date + ",\"MSG\":{\"pam\":{}}}" + QByteArray(1, '\0') << V::Unsure;
        QTest::newRow("invalid UTF-8") << "{" + date + ",\"MSG\":{\"pam\":{\"u\":\"\xFF\"}}}" << V::Unsure;
        QTest::newRow("deep nesting") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":" + QByteArray(100, '[')
                + QByteArray(100, ']') + "}}}"
                                      << V::Unsure;
        QTest::newRow("ISODATE twice") << "{" + date + ",\"ISODATE\":\"x\",\"MSG\":{\"pam\":{}}}" << V::Unsure;
        QTest::newRow("escaped MSG key") << "{\"\\u004dSG\":{\"pam\":{}}," + date + "}" << V::Event;
        QTest::newRow("escaped quote in a value") << "{" + date + ",\"MSG\":{\"pam\":{\"name_en\":\"a\\\"b\"}}}" << V::Event;
        QTest::newRow("nested values") << "{" + date + ",\"MSG\":{\"pam\":{\"a\":[1,[],{\"b\":[true,false,null]}],\"c\":{}}}}" << V::Event;
        // Forty levels of nesting still give Event, where 100 levels in the deep nesting row give
        // Unsure.
        QTest::newRow("nesting the walk leaves to the document") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":" + QByteArray(40, '[')
                + QByteArray(40, ']') + "}}}"
                                                                  << V::Event;
        QTest::newRow("fraction and exponent") << "{" + date + ",\"MSG\":{\"pam\":{\"a\":-1.5,\"b\":2e3,\"c\":-0}}}" << V::Event;
        QTest::newRow("fractional unixtime") << QByteArray("{\"MSG\":{\"pam\":{\"unixtime\":1700000000.5}}}") << V::Unsure;
        QTest::newRow("leading zero") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":012}}}" << V::Unsure;
        QTest::newRow("broken literal") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":tru}}}" << V::Unsure;
        QTest::newRow("literal run on") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":nullx}}}" << V::Unsure;
        QTest::newRow("missing comma") << "{" + date + " \"MSG\":{\"pam\":{}}}" << V::Unsure;
        QTest::newRow("trailing comma") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":1,}}}" << V::Unsure;
        QTest::newRow("missing colon") << "{" + date + ",\"MSG\":{\"pam\" {}}}" << V::Unsure;
        QTest::newRow("unclosed") << "{" + date + ",\"MSG\":{\"pam\":{}}" << V::Unsure;
        QTest::newRow("two objects") << "{" + date + ",\"MSG\":{\"pam\":{}}}{}" << V::Unsure;
        QTest::newRow("key without value") << "{" + date + ",\"MSG\":{\"pam\":{\"n\":}}}" << V::Unsure;
        QTest::newRow("array as MSG") << "{" + date + ",\"MSG\":[{\"pam\":{}}]}" << V::NotEvent;
        QTest::newRow("empty MSG") << "{" + date + ",\"MSG\":{}}" << V::NotEvent;
        QTest::newRow("control character in a string") << "{" + date + ",\"MSG\":{\"pam\":{\"a\":\"x\ty\"}}}" << V::Unsure;
        QTest::newRow("CRLF") << "{" + date + ",\"MSG\":{\"pam\":{}}}\r\n" << V::Event;
        QTest::newRow("integers") << "{" + date + ",\"n\":-7,\"MSG\":{\"pam\":{\"a\":0,\"b\":-12,\"c\":123456789012345678,"
                                                   "\"d\":1234567890123456789,\"e\":-0}}}"
                                  << V::Event;
        QTest::newRow("minus alone") << "{" + date + ",\"MSG\":{\"pam\":{\"a\":-}}}" << V::Unsure;
        QTest::newRow("minus before a letter") << "{" + date + ",\"MSG\":{\"pam\":{\"a\":-x}}}" << V::Unsure;
        QTest::newRow("number run on") << "{" + date + ",\"MSG\":{\"pam\":{\"a\":12ab}}}" << V::Unsure;
        // Runs of ordinary body members (strings, small integers) are passed over in bulk;
        // whatever breaks a run is read member by member.
        const QByteArray run = "\"message_id\":\"x\",\"auid\":1000,\"pid\":-7,\"user\":\"root\",\"n\":0";
        QTest::newRow("body time after a run") << "{\"MSG\":{\"pam\":{" + run + ",\"time\":\"2024-03-01T10:15:02Z\"}}}" << V::Event;
        QTest::newRow("unixtime after a run") << "{\"MSG\":{\"pam\":{" + run + ",\"unixtime\":1700000000,\"a\":1}}}" << V::Event;
        QTest::newRow("end_time ending a run") << "{\"MSG\":{\"pam\":{" + run + ",\"end_time\":1700000000}}}" << V::Event;
        // A second time member placed after a run makes the line Unsure, so duplicates must be
        // caught across a run.
        QTest::newRow("body time twice around a run")
            << "{" + date + ",\"MSG\":{\"pam\":{\"time\":\"2024-03-01T10:15:02Z\"," + run + ",\"time\":\"x\"}}}" << V::Unsure;
        // Keys that only end in time supply no date, so this line without ISODATE is NotEvent.
        QTest::newRow("keys ending in time") << "{\"MSG\":{\"pam\":{" + run + ",\"uptime\":\"2024-03-01T10:15:02Z\",\"xtime\":5}}}"
                                             << V::NotEvent;
        QTest::newRow("space before a body colon") << "{\"MSG\":{\"pam\":{" + run + ",\"time\" :\"2024-03-01T10:15:02Z\"}}}" << V::Event;
        QTest::newRow("space after a body number") << "{" + date + ",\"MSG\":{\"pam\":{" + run + ",\"a\":12 ,\"b\":3\t}}}" << V::Event;
        QTest::newRow("long integers in a run") << "{" + date + ",\"MSG\":{\"pam\":{\"a\":123456789012345,\"b\":-1234567890123456,\"c\":"
                                                   "123456789012345678}}}"
                                                << V::Event;
        // A leading zero inside a run must still be caught.
        QTest::newRow("leading zero in a run") << "{" + date + ",\"MSG\":{\"pam\":{" + run + ",\"a\":-01,\"b\":1}}}" << V::Unsure;
        QTest::newRow("literals and containers in a run")
            << "{" + date + ",\"MSG\":{\"pam\":{" + run + ",\"a\":true,\"b\":null,\"c\":[1],\"d\":{\"time\":1},\"e\":\"\"}}}" << V::Event;
        // A one-letter source and key, with ISODATE after MSG.
        QTest::newRow("short keys") << QByteArray("{\"MSG\":{\"p\":{\"a\":1,\"b\":\"c\"}},\"ISODATE\":\"2024-03-01T10:15:02Z\"}") << V::Event;
        QTest::newRow("run broken by a letter") << "{" + date + ",\"MSG\":{\"pam\":{" + run + ",\"a\":x1}}}" << V::Unsure;
        QTest::newRow("run without a comma") << "{" + date + ",\"MSG\":{\"pam\":{" + run + " \"a\":1}}}" << V::Unsure;
    }

    void verdicts()
    {
        QFETCH(QByteArray, line);
        QFETCH(FastLine::Verdict, verdict);
        FastLineScanner scanner;
        // The scan result must match the row; then the oracle compares the same scanner with the
        // reference.
        QCOMPARE(scanner.scan(line.constData(), line.size()), verdict);
        const char *problem = FastLineOracle::disagreement(scanner, line);
        QVERIFY2(!problem, problem);
    }

    void fixtureJournal()
    {
        QFile file(QStringLiteral(KELV_TEST_DATA "/fastpath/mixed.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The count of certain lines is ignored; the fixture only has to agree.
        checkJournal(file.readAll());
    }

    // Every kind of line mixed, plus random edits: certain answers always agree, and the
    // common well-formed lines are answered without the reference.
    void generatedJournal()
    {
        // A fixed seed, different from the one fasteventtest uses, so the two tests read different
        // journals.
        JournalGenerator generator(20261212);
        checkJournal(generator.journal(30000));
        if (QTest::currentTestFailed()) {
            return;
        }
        QByteArray common;
        for (int i = 0; i < 2000; ++i) {
            const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000 + i * 3607, Qt::UTC);
            // The extra member carries an array holding an object, yet each of these lines must
            // still get a certain verdict.
            common += "{\"ISODATE\":\"" + when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                + "+03:00\",\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"message_id\":\"session_open\","
                  "\"name_ru\":\"Сеанс открыт\",\"auid\":1000,\"result\":\"success\",\"extra\":[1,{}]}}}\n";
        }
        const int certain = checkJournal(common);
        // All 2000 lines must be certain; the message gives the actual count.
        QVERIFY2(certain == 2000, qPrintable(QString::number(certain)));
    }
};

KELV_FAST_PATH_TEST_MAIN(FastLineTest)

#include "fastlinetest.moc"
