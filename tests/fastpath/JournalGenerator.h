/*
 * Produces deterministic synthetic journal text from one seeded QRandomGenerator. Small builders
 * (isoDate, anyValue, word, priority, source, body) compose into goodLine. oddLine and mutatedLine
 * start from a good line, and journal mixes the three kinds line by line. Every builder draws from
 * the shared m_random, so the bytes for a seed depend on the exact order and number of draws:
 * adding, removing or reordering one draw changes every later line. setTimeRange affects only
 * dates drawn after it is called.
 */
#pragma once

// Synthetic journals for the sameness tests of the fast path: well-formed events in the
// date forms, value types and encodings that journals carry, every defective kind of
// line the reference parse rejects (or reads in a surprising way), and random byte edits
// of good lines. Deterministic for a given seed.

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QRandomGenerator>
#include <QString>

class JournalGenerator
{
public:
    // Seeding here is what makes output reproducible: the same seed followed by the same sequence
    // of calls yields the same bytes.
    explicit JournalGenerator(quint32 seed)
        : m_random(seed)
    {
    }

    // Dates are drawn from [from, to) seconds since the epoch.
    void setTimeRange(qint64 from, qint64 to)
    {
        // isoDate relies on to - from being positive and fitting in int, since it narrows the span
        // to int before drawing.
        m_from = from;
        m_to = to;
    }

    // An ISO 8601 text in one of the forms below, some of them invalid for Qt.
    QByteArray isoDate()
    {
        // The span is narrowed to int for bounded(). With the default range it is 1830000000 -
        // 1577836800 = 252163200 seconds, well inside int. from is inclusive and to exclusive.
        const qint64 secs = m_from + m_random.bounded(int(m_to - m_from));
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
        static const char *const offsets[] = {"+00:00", "+03:00", "-05:30", "+14:00", "-12:00", "+05:45"};
        // The base form has no zone and no fraction; each case below appends to it or cuts it, so
        // all forms share the same date and time digits.
        const QByteArray base = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
        // Cases 0 to 3 share one branch, so an offset from the table ends a quarter of the dates;
        // each of the twelve other forms takes one draw in sixteen.
        switch (m_random.bounded(16)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return base + offsets[m_random.bounded(6)];
        case 4:
            return base + 'Z';
        case 5:
            return base; // local time
        case 6:
            // The millisecond count is written without zero padding, so 7 becomes ".7" and 250
            // becomes ".250", giving one to three fraction digits.
            return base + '.' + QByteArray::number(m_random.bounded(1000)) + offsets[m_random.bounded(6)];
        case 7:
            return base + ".5Z";
        case 8:
            return base + ".123456+03:00"; // more fraction digits than Qt reads
        case 9:
            // QByteArray(base) makes a copy because replace works in place and base is const.
            return QByteArray(base).replace('T', ' ') + "+01:00";
        case 10:
            // left(10) keeps yyyy-MM-dd, and hour 24 follows it.
            return base.left(10) + "T24:00:00+00:00";
        case 11:
            // Only the year is kept, and February 30 is forced onto it.
            return base.left(4) + "-02-30T10:00:00+00:00";
        case 12:
            return base.left(10); // date only
        case 13:
            return base + "+0300";
        case 14:
            return base + "+99:00";
        default:
            // left(16) keeps yyyy-MM-ddTHH:mm and drops the seconds.
            return base.left(16) + "Z"; // no seconds
        }
    }

    // The text is wrapped without any escaping, so callers must pass valid JSON string content;
    // that is why word() holds its escapes already written out.
    QByteArray quoted(const QByteArray &text) { return '"' + text + '"'; }

    // One member value of assorted JSON types.
    QByteArray anyValue()
    {
        // Draws 0 to 5 give six non-string values (null, integer, boolean, array, object, exponent
        // number); the remaining four in ten fall to a quoted word.
        switch (m_random.bounded(10)) {
        case 0:
            return "null";
        case 1:
            // bounded(-5, 70000) includes -5 and excludes 70000, so negatives and five-digit
            // integers both occur.
            return QByteArray::number(m_random.bounded(-5, 70000));
        case 2:
            return "true";
        case 3:
            return "[1,\"a\",{\"b\":null}]";
        case 4:
            return "{\"x\":1}";
        case 5:
            return "1.5e3";
        default:
            return quoted(word());
        }
    }

    QByteArray word()
    {
        // Entries are raw JSON string content: backslash sequences reach the output as escapes,
        // and the table also holds the empty string, a space, non-ASCII text and case variants of
        // root.
        static const char *const words[] = {"root",  "admin",      "guest", "tty1", "pts/0",        "success", "failed",
                                            "root2", "chroot",     "x y",   "",     "Сеанс открыт", "ROOT",    "1:2:0:0:0",
                                            "a\\\"b", "tab\\there", "\\u0072oot"};
        // The element count comes from sizeof, so the table can grow without touching this line.
        return words[m_random.bounded(int(sizeof words / sizeof *words))];
    }

    QByteArray body()
    {
        // Each standard member below is added only with some probability, so bodies without
        // message_id, names or type are produced as well.
        QByteArrayList members;
        static const char *const ids[] = {"session_open", "usb_attach", "auth_failed", "label_change"};
        static const char *const types[] = {"Sessions", "Devices", "Access control", ""};
        // bounded(10) > 0 holds nine times in ten.
        if (m_random.bounded(10) > 0) {
            members << "\"message_id\":" + quoted(ids[m_random.bounded(4)]);
        }
        // name_en and name_ru always come together, nine times in ten.
        if (m_random.bounded(10) > 0) {
            members << "\"name_en\":\"Session opened\"" << "\"name_ru\":\"Сеанс открыт\"";
        }
        // bounded(10) > 1 holds eight times in ten, and the empty type string is one of the four
        // choices.
        if (m_random.bounded(10) > 1) {
            members << "\"type_en\":" + quoted(types[m_random.bounded(4)]) << "\"type_ru\":\"Сеансы\"";
        }
        static const char *const keys[] = {"auid", "uid", "pid", "user", "result", "terminal", "subj",  "obj",
                                           "signal", "state", "path", "unknown_key", "rhost", "addr", "host", "source"};
        // Zero to five extra members. Keys are drawn independently, so one body can carry the same
        // key twice.
        const int extra = m_random.bounded(6);
        for (int i = 0; i < extra; ++i) {
            members << quoted(keys[m_random.bounded(int(sizeof keys / sizeof *keys))]) + ':' + anyValue();
        }
        // Cases 6 to 11 add nothing, so half the bodies carry no time member of their own. The
        // rest add time, unixtime or end_time, in well-formed or odd value forms.
        switch (m_random.bounded(12)) {
        case 0:
            members << "\"time\":" + quoted(isoDate());
            break;
        case 1:
            members << "\"time\":" + anyValue();
            break;
        case 2:
            members << "\"unixtime\":" + QByteArray::number(m_random.bounded(1500000000, 1800000000));
            break;
        case 3: {
            static const char *const odd[] = {"-1", "-5", "\"1700000000\"", "1700000000.5", "99999999999999", "true",
                                              "null", "18446744073709551615"};
            members << "\"unixtime\":" + QByteArray(odd[m_random.bounded(8)]);
            break;
        }
        case 4:
            members << "\"end_time\":" + QByteArray::number(m_random.bounded(1500000000, 1800000000));
            break;
        case 5:
            members << "\"end_time\":" + QByteArray(m_random.bounded(2) ? "-1" : "-70000000000");
            break;
        default:
            break;
        }
        // With no members the join is empty and the result is "{}".
        return '{' + members.join(',') + '}';
    }

    QByteArray priority()
    {
        static const char *const words[] = {"notice", "info",   "informational", "err",   "crit", "debug",
                                            "Notice", "bogus",  "emerg",         "alert", "warning", ""};
        // Picks 0 to 11 index the word table, including the empty word; 12 and 13 give the
        // non-string priorities 5 and null.
        const int pick = m_random.bounded(14);
        if (pick == 12) {
            return "5";
        }
        if (pick == 13) {
            return "null";
        }
        return quoted(words[pick]);
    }

    QByteArray source()
    {
        static const char *const sources[] = {"pam", "auditd", "netmgr", "kernel", "Служба", "\\u0070am"};
        return quoted(sources[m_random.bounded(6)]);
    }

    // A line that is usually an event, in any of the forms above.
    QByteArray goodLine()
    {
        QByteArrayList top;
        // Eight draws in ten give a quoted ISO date, one gives a syslog DATE, and one gives an
        // ISODATE whose value anyValue may make a non-string.
        const int dateForm = m_random.bounded(10);
        if (dateForm < 8) {
            top << "\"ISODATE\":" + quoted(isoDate());
        } else if (dateForm == 8) {
            top << "\"DATE\":\"Mar  5 07:08:09\"";
        } else {
            top << "\"ISODATE\":" + anyValue();
        }
        top << "\"HOST\":\"ws1\"" << "\"FACILITY\":\"auth\"" << "\"PRIORITY\":" + priority();
        // MSG always holds exactly one member, the source, whose value is the body object.
        top << "\"MSG\":{" + source() + ':' + body() + '}';
        // Members in any order: the Qt parser sorts them, the SIMD one does not.
        for (int i = top.size() - 1; i > 0; --i) {
            // This is a Fisher-Yates shuffle. The partner index runs over 0..i inclusive, so a
            // member may stay in place.
            top.swapItemsAt(i, m_random.bounded(i + 1));
        }
        // Each good line ends in exactly one newline and holds no other.
        return '{' + top.join(',') + "}\n";
    }

    // A line of one of the kinds that the reference parse rejects or reads unusually.
    QByteArray oddLine()
    {
        // The good line is built before the switch, so its draws happen whichever case is chosen,
        // including cases that ignore it.
        const QByteArray good = goodLine();
        const QByteArray date = "\"ISODATE\":\"2026-12-01T10:00:00+03:00\"";
        // Cases 0 to 24 each take one draw in 26, and the default takes the last.
        switch (m_random.bounded(26)) {
        case 0:
            return "\n";
        case 1:
            return "{}\n";
        case 2:
            return "kernel: plain text line without json\n";
        case 3:
            // bounded(1, size) keeps at least one byte and always drops at least the final
            // newline, so the line ends unterminated until journal() adds one.
            return good.left(m_random.bounded(1, good.size())); // cut short
        case 4:
            return "{" + date + ",\"MSG\":{\"a\":{},\"b\":{}}}\n";
        case 5:
            return "{" + date + ",\"MSG\":{\"a\":{},\"a\":{\"message_id\":\"dup\"}}}\n"; // one member for Qt
        case 6:
            return "{" + date + ",\"MSG\":{}}\n";
        case 7:
            return "{" + date + ",\"MSG\":[1]}\n";
        case 8:
            return "{\"PRIORITY\":\"info\",\"MSG\":{\"pam\":{\"message_id\":\"x\"}}}\n";
        case 9:
            // trimmed removes the newline before the brackets are added.
            return "[" + good.trimmed() + "]\n";
        case 10:
            return "\xEF\xBB\xBF" + good; // byte order mark
        case 11:
            return good.trimmed() + " x\n"; // garbage after the object
        case 12:
            // The two-argument constructor is needed because a plain literal would stop at the
            // NUL.
            return good.trimmed() + QByteArray("\0\n", 2);
        case 13: {
            QByteArray bad = good;
            // goodLine always writes HOST as "ws1", so the replacement always lands there.
            bad.replace("ws1", "w\xFF\xFE");
            return bad; // invalid UTF-8
        }
        case 14:
            return "{\"\\u004dSG\":{\"pam\":{}}," + date + "}\n"; // escaped key
        case 15:
            return "{" + date + ",\"ISODATE\":\"garbage\",\"MSG\":{\"pam\":{}}}\n"; // last duplicate wins
        case 16:
            return "{\"ISODATE\":\"garbage\"," + date + ",\"MSG\":{\"pam\":{}}}\n";
        case 17:
            return "{" + date + ",\"MSG\":{\"pam\":{\"n\":1e-400}}}\n"; // underflow: Qt refuses
        case 18:
            return "{" + date + ",\"MSG\":{\"pam\":{\"n\":123456789012345678901234567890}}}\n";
        case 19: {
            // The two depths give one shallow and one very deep nesting of empty arrays.
            const int depth = m_random.bounded(2) ? 70 : 1030;
            return "{" + date + ",\"MSG\":{\"pam\":{\"n\":" + QByteArray(depth, '[') + QByteArray(depth, ']')
                + "}}}\n";
        }
        case 20:
            return good.trimmed() + "\r\n";
        case 21:
            return "  " + good.trimmed() + " \t \n";
        case 22:
            return "{" + date + ",\"MSG\":{\"pam\":{}},\"MSG\":{\"a\":{},\"b\":{}}}\n";
        case 23:
            return "{" + date + ",\"MSG\":{\"pam\":{\"t\":\"a\tb\"}}}\n"; // raw tab
        case 24:
            return "\"just a string\"\n";
        default:
            return "{" + date + ",\"MSG\":{\"pam\":{\"n\":0.0,\"m\":-0}}}\n";
        }
    }

    // A good line with a few random byte edits.
    QByteArray mutatedLine()
    {
        QByteArray line = goodLine();
        // The bytes are JSON structure characters, digits, exponent and date letters, the letters
        // of null, and two bytes above 0x7F.
        static const char alphabet[] = "{}[]\",:\\ 0123456789aeEZT+-.nul\xD0\xFF";
        // One to three edits per line.
        const int edits = m_random.bounded(1, 4);
        // Removals can empty the line, and the loop stops then so bounded() is never given a size
        // of zero.
        for (int i = 0; i < edits && !line.isEmpty(); ++i) {
            const int at = m_random.bounded(line.size());
            switch (m_random.bounded(3)) {
            case 0:
                // Removes one to three bytes; QByteArray::remove clips a count that runs past the
                // end.
                line.remove(at, m_random.bounded(1, 4));
                break;
            case 1:
                // sizeof alphabet - 1 keeps the terminating NUL out of the draws.
                line.insert(at, alphabet[m_random.bounded(int(sizeof alphabet) - 1)]);
                break;
            default:
                line[at] = alphabet[m_random.bounded(int(sizeof alphabet) - 1)];
                break;
            }
        }
        return line;
    }

    // A journal of count lines: mostly good, one odd line in seven, one mutated in five.
    QByteArray journal(int count)
    {
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            // Of 35 draws, 5 give an odd line (one in seven), 7 a mutated line (one in five) and
            // 23 a good line.
            const int kind = m_random.bounded(35);
            QByteArray line = kind < 5 ? oddLine() : kind < 12 ? mutatedLine() : goodLine();
            // Cut or mutated lines may lack a newline, and none of the kinds holds an inner one.
            // Appending here makes the journal split into exactly count lines.
            if (!line.endsWith('\n')) {
                line += '\n';
            }
            out += line;
        }
        return out;
    }

private:
    QRandomGenerator m_random;
    qint64 m_from = 1577836800; // 2020-01-01
    qint64 m_to = 1830000000; // late 2027
};
