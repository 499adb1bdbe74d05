/*
 * Shared scaffolding for the engine test programs. The macro sets the environment before
 * QCoreApplication and the test object are created, then hands control to QTest. The EngineFixture
 * helpers build journal bytes and put them on disk. eventLine makes one well-formed event.
 * mixedJournal interleaves such events with malformed, undated and differently dated lines from a
 * seeded generator. writeFile and appendFile write the bytes out for the tests to read back.
 */
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QtTest>

#include <random>

// The dictionary and the registry read their data once per process, so every engine test
// process points them at the engine fixture root (sources pam, sudo, sshd; one group
// "Remote address") and fixes the language and a time zone with summer time first.
#define KELV_ENGINE_TEST_MAIN(TestClass)                                                                                                                       \
    int main(int argc, char **argv)                                                                                                                            \
    {                                                                                                                                                          \
        qputenv("LC_ALL", "en_US.UTF-8");                                                                                                                      \
        qputenv("LANG", "en_US.UTF-8");                                                                                                                        \
        qunsetenv("LANGUAGE");                                                                                                                                 \
        qputenv("KELV_EVENT_VIEWER_ROOT", KELV_TEST_DATA "/engine/root");                                                                                      \
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");                                                                                                           \
        QCoreApplication app(argc, argv);                                                                                                                      \
        TestClass test;                                                                                                                                        \
        return QTest::qExec(&test, argc, argv);                                                                                                                \
    }

namespace EngineFixture
{
// One valid event line ("\n" included).
inline QByteArray
eventLine(const QString &id, const QDateTime &when, const char *priority = "info", const char *source = "pam", const QByteArray &extraBody = QByteArray())
{
    // Values are spliced in unescaped, so id, priority and source must hold no quote or backslash
    // for the line to stay valid JSON. The source object is left open after type_en so that extra
    // fields can still join it.
    QByteArray line = "{\"ISODATE\":\"" + when.toString(Qt::ISODate).toUtf8() + "\",\"HOST\":\"ws1\",\"PRIORITY\":\"" + priority + "\",\"MSG\":{\"" + source
        + "\":{\"message_id\":\"" + id.toUtf8() + "\",\"name_en\":\"Event " + id.toUtf8() + "\",\"type_en\":\"Sessions\"";
    // extraBody must be one or more complete "key":value pairs without braces, since it is joined
    // into the source object after a comma.
    if (!extraBody.isEmpty()) {
        line += "," + extraBody;
    }
    // Closes the source object, MSG and the outer object, in that order, and ends the line.
    return line + "}}}\n";
}

inline QByteArray eventLine(int n)
{
    // Gives id "id<n>" dated n seconds after 2024-03-01 10:00 UTC, with priority info and source
    // pam. For example, n = 4 gives id4 at 10:00:04Z.
    return eventLine(QStringLiteral("id%1").arg(n), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).addSecs(n));
}

// A deterministic journal mixing events dated in every way the parser knows with lines
// of every rejected kind, so that scans and their shortcuts meet all of them.
inline QByteArray mixedJournal(int lines, unsigned seed)
{
    static const char *const ids[] = {"session_open", "session_close", "auth_failed", "usb_attach", "net_up"};
    static const char *const priorities[] = {"emerg", "alert", "crit", "err", "warning", "notice", "info", "debug", "Notice"};
    static const char *const sources[] = {"pam", "sudo", "sshd", "udev", "kernel"};
    static const char *const words[] = {"root", "rootkit", "chroot", "token", "error", "Error", "a.b", "axb"};
    // A seeded mt19937 makes the draw sequence depend only on the seed, so a test can compare two
    // parsers over the same journal.
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) {
        return int(rng() % unsigned(n));
    };
    // A fixed +03:00 offset makes every ISODATE carry an explicit zone rather than Z.
    const QDateTime start(QDate(2024, 3, 20), QTime(0, 0), Qt::OffsetFromUTC, 3 * 3600);
    QByteArray out;
    for (int i = 0; i < lines; ++i) {
        const QDateTime when = start.addSecs(qint64(i) * 601);
        // id and extra are drawn on every iteration, even when the chosen case ignores them.
        const QByteArray id = ids[pick(5)];
        const QByteArray extra = "\"cmdargs\":\"" + QByteArray(words[pick(8)]) + " " + words[pick(8)] + "\",\"pid\":" + QByteArray::number(pick(40000))
            + ",\"result\":\"" + (pick(2) ? "success" : "failed") + "\"";
        // Each numbered case has a 1 in 20 chance, so about half the lines fall to the default and
        // are ordinary events.
        switch (pick(20)) {
        case 0:
            out += "\n";
            break;
        case 1:
            out += "kernel: plain text line\n";
            break;
        case 2:
            out += "{}\n";
            break;
        case 3:
            // Two source objects under MSG, and no priority.
            out += "{\"ISODATE\":\"" + when.toString(Qt::ISODate).toUtf8() + "\",\"MSG\":{\"a\":{},\"b\":{}}}\n";
            break;
        case 4:
            // No date of any kind.
            out += "{\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"message_id\":\"" + id + "\"}}}\n";
            break;
        case 5:
            // The object is never closed, so the line is not complete JSON.
            out += "{\"ISODATE\":\"2024-01-01T00:00:00\",\"MSG\":{\"pam\":{\n";
            break;
        case 6: // dated by the body's own time only
            out += "{\"PRIORITY\":\"err\",\"MSG\":{\"sudo\":{\"message_id\":\"" + id + "\",\"time\":\"" + when.toString(Qt::ISODate).toUtf8() + "\"," + extra
                + "}}}\n";
            break;
        case 7: // dated by unixtime only
            out += "{\"PRIORITY\":\"notice\",\"MSG\":{\"udev\":{\"message_id\":\"" + id + "\",\"unixtime\":" + QByteArray::number(when.toSecsSinceEpoch())
                + "}}}\n";
            break;
        case 8: // a syslog DATE, or an unusable ISODATE next to one
            out += "{\"ISODATE\":\"" + QByteArray(pick(2) ? "soon" : "")
                + "\",\"DATE\":\"Mar  5 07:08:09\",\"PRIORITY\":\"debug\",\"MSG\":{\"pam\":{\"message_id\":\"" + id + "\"}}}\n";
            break;
        case 9: // an escaped message ID
            out += "{\"ISODATE\":\"" + when.toString(Qt::ISODate).toUtf8()
                + "\",\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"message_id\":\"sess\\u0069on_open\"}}}\n";
            break;
        default:
            // The picks include "Notice" alongside "notice", and udev and kernel beyond the three
            // sources the fixture root declares.
            out += eventLine(QString::fromLatin1(id), when, priorities[pick(9)], sources[pick(5)], extra);
            break;
        }
    }
    return out;
}

inline bool writeFile(const QString &path, const QByteArray &content, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    // True only if the file opened and every byte was written. Plain WriteOnly truncates an
    // existing file.
    return file.open(mode) && file.write(content) == content.size();
}

inline bool appendFile(const QString &path, const QByteArray &content)
{
    // Append keeps what is there and creates the file if it is absent.
    return writeFile(path, content, QIODevice::WriteOnly | QIODevice::Append);
}
}
