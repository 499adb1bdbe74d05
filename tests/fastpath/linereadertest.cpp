// The block reader of the scans: the same lines read from a device and by positioned
// reads, the padding after every line, NUL holes, overlong lines, a file that grows or is
// truncated while it is read.

#include "LineReader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace
{
// Checks LineReader against a reference splitter. splitLines works out from the raw content which
// lines a reader is expected to hand out, with their offsets and whether each ends in a newline.
// readAll drains a reader into the same Expected records, and compare matches the two lists field
// by field. Each test writes its content to a new file through write and opens it unbuffered. It
// then builds a reader either over the QIODevice or over the file descriptor with a start offset,
// mostly with a 4096-byte block. The other tests drive seek, view, position and the cut flag, or
// change the file between reads.
struct Expected {
    qint64 offset = 0;
    QByteArray bytes;
    bool terminated = false;
};

// Reference split. Starting at from, it skips any run of NUL and newline bytes, then takes
// everything up to and including the next newline. When no newline follows, it takes the rest of
// content and marks the line unterminated. For "\n\nab\n" from 0, the only line is "ab\n" at
// offset 2, terminated.
std::vector<Expected> splitLines(const QByteArray &content, qint64 from = 0)
{
    std::vector<Expected> lines;
    qint64 begin = from;
    for (;;) {
        // Blank lines, and NULs before a line, are passed over.
        while (begin < content.size() && (content.at(int(begin)) == '\0' || content.at(int(begin)) == '\n')) {
            ++begin;
        }
        if (begin >= content.size()) {
            break;
        }
        // Only a newline ends a line, so NULs after a line's first byte stay in its bytes.
        const qint64 newline = content.indexOf('\n', int(begin));
        const qint64 end = newline < 0 ? content.size() : newline + 1;
        lines.push_back({begin, content.mid(int(begin), int(end - begin)), newline >= 0});
        begin = end;
    }
    return lines;
}

// Reads every line; touches the last padding byte of each, which must be readable.
std::vector<Expected> readAll(LineReader &reader, int limit = 1 << 20)
{
    std::vector<Expected> lines;
    JournalLine line;
    // limit bounds the lines taken, so a reader whose next never returns false cannot hang the
    // test.
    while (limit-- > 0 && reader.next(line)) {
        // volatile keeps this otherwise unused load, so the padding byte past the line's end is
        // actually read.
        const volatile char last = line.data[line.size + int(LineReader::Padding) - 1];
        Q_UNUSED(last)
        lines.push_back({line.offset, QByteArray(line.data, line.size), line.terminated});
    }
    return lines;
}

// Builds count lines, each exactly width characters plus a newline, with the line number
// left-padded with 'x'. For example, journalLines(2, 3) gives "xx0\nxx1\n".
QByteArray journalLines(int count, int width)
{
    QByteArray content;
    for (int i = 0; i < count; ++i) {
        content += QByteArray::number(i).rightJustified(width, 'x') + '\n';
    }
    return content;
}
}

class LineReaderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each call writes a new numbered file. On failure it returns an empty path, so the test's
    // later open fails.
    QString write(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("journal-%1.log").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return {};
        }
        return path;
    }
    // Numbers the files write creates, so no two calls in a run share a file.
    int m_files = 0;

    // QCOMPARE returns from compare at the first mismatch, so a size mismatch stops it before any
    // entry is indexed.
    static void compare(const std::vector<Expected> &actual, const std::vector<Expected> &expected)
    {
        QCOMPARE(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(actual[i].offset, expected[i].offset);
            QCOMPARE(actual[i].bytes, expected[i].bytes);
            QCOMPARE(actual[i].terminated, expected[i].terminated);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    // Each content runs once through a device reader and once through a positioned reader.
    // Contents over 1000 bytes also run from size / 2 + 7. That offset can fall inside a line, and
    // splitLines then takes the rest of that line as the first expected one.
    void lines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("positioned");
        QTest::addColumn<qint64>("from");
        const struct {
            const char *name;
            QByteArray content;
        } contents[] = {
            {"empty", QByteArray()},
            {"one unterminated line", QByteArray("{\"a\":1}")},
            {"blank lines", QByteArray("\n\n\n")},
            {"many lines", journalLines(20000, 40)},
            {"last line unterminated", journalLines(3000, 60) + "tail without newline"},
            {"line longer than a block", journalLines(10, 10) + QByteArray(300000, 'L') + '\n' + journalLines(10, 10)},
            {"no newline at all", QByteArray(200000, 'n')},
            // A copytruncate hole: the line after it starts where its text starts.
            {"NUL hole before lines", QByteArray(300001, '\0') + journalLines(100, 20)},
            {"NULs only", QByteArray(10000, '\0')},
            {"NULs inside a line stay", QByteArray("ab\0\0cd\n\0\0ef\n")},
            {"blank lines between lines", QByteArray("\n\nab\n\n\n\0\n\ncd\n") + QByteArray(100000, '\n') + "ef"},
        };
        for (const auto &c : contents) {
            for (const bool positioned : {false, true}) {
                const char *how = positioned ? "positioned" : "device";
                QTest::addRow("%s, %s", c.name, how) << c.content << positioned << qint64(0);
                if (c.content.size() > 1000) {
                    QTest::addRow("%s, %s, from the middle", c.name, how) << c.content << positioned << qint64(c.content.size() / 2 + 7);
                }
            }
        }
    }

    void lines()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, positioned);
        QFETCH(qint64, from);
        const QString path = write(content);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        // The device reader starts where the QFile stands, and the positioned reader starts at the
        // offset passed to it; both are set to from.
        QVERIFY(file.seek(from));
        // A 4096-byte block is smaller than most contents, so lines cross block boundaries and the
        // 300000-byte line spans many blocks.
        std::unique_ptr<LineReader> reader =
            positioned ? std::make_unique<LineReader>(int(file.handle()), from, 4096) : std::make_unique<LineReader>(file, 4096);
        compare(readAll(*reader), splitLines(content, from));
    }

    // Page reads seek back and forth.
    void seek()
    {
        const QByteArray content = journalLines(30000, 30);
        const std::vector<Expected> expected = splitLines(content);
        QFile file(write(content));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        LineReader reader(int(file.handle()), 0, 4096);
        JournalLine line;
        // The indices jump back and forth and include the first line, the last line and two
        // neighbours, so the target may lie before, after or next to the current block.
        for (const size_t index : {size_t(29999), size_t(5), size_t(17000), size_t(17001), size_t(0), size_t(12345)}) {
            QVERIFY(reader.seek(expected[index].offset));
            QVERIFY(reader.next(line));
            QCOMPARE(QByteArray(line.data, line.size), expected[index].bytes);
            QCOMPARE(line.offset, expected[index].offset);
        }
    }

    // What was appended after the reader was made is read too.
    void growthAfterStart()
    {
        const QByteArray first = journalLines(5000, 50) + "half a li";
        const QString path = write(first);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        // The reader is built before the append and read only after it, so it must pick up bytes
        // that were not there when it was made.
        LineReader reader(int(file.handle()), 0, 4096);
        QFile appender(path);
        QVERIFY(appender.open(QIODevice::Append));
        const QByteArray rest = "ne\n" + journalLines(100, 50);
        QCOMPARE(appender.write(rest), qint64(rest.size()));
        appender.close();
        // The expected lines come from the joined content, so "half a li" and "ne\n" make one
        // line.
        compare(readAll(reader), splitLines(first + rest));
    }

    // A line handed out is the reader's own copy: truncating or rewriting the file does
    // not change it, and the reader then ends where the file ends.
    void truncatedWhileRead()
    {
        const QByteArray content = journalLines(40000, 60);
        const QString path = write(content);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        LineReader reader(int(file.handle()), 0, 4096);
        JournalLine line;
        // One line is taken while the file still holds 40000 lines of 61 bytes.
        QVERIFY(reader.next(line));
        const QByteArray firstLine = splitLines(content).front().bytes;
        // After truncation and a 4096-byte rewrite, the file is far shorter than the 2440000 bytes
        // the reader started on.
        QVERIFY(QFile::resize(path, 0));
        {
            QFile rewrite(path);
            QVERIFY(rewrite.open(QIODevice::WriteOnly));
            QVERIFY(rewrite.write(QByteArray(4096, 'z')) == 4096);
        }
        QCOMPARE(QByteArray(line.data, line.size), firstLine);
        // The limit of 100000 bounds the loop. Fewer than 40000 lines shows the reader did not
        // hand out the old length.
        const std::vector<Expected> rest = readAll(reader, 100000);
        QVERIFY(rest.size() < 40000);
    }

    // A line longer than the limit is skipped without being held, and handed out empty.
    void overlongLineCut()
    {
        QByteArray content = "{\"a\":1}\n";
        content += QByteArray(int(LineReader::MaxLineSize) + 5000, 'x');
        content += "\n{\"b\":2}\n";
        // At this point content ends with the long line's newline and the 8-byte "{\"b\":2}\n".
        // longEnd is therefore the offset just past that newline.
        const qint64 longEnd = content.size() - 8;
        content += QByteArray(1000, 'y'); // unterminated: still within the limit
        QFile file(write(content));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        // No block size is given, so the reader's default applies.
        LineReader reader(int(file.handle()), 0);
        JournalLine line;
        QVERIFY(reader.next(line));
        QVERIFY(!line.cut);
        QVERIFY(reader.next(line));
        QVERIFY(line.cut);
        QVERIFY(line.terminated);
        QCOMPARE(line.size, 0);
        // The first line "{\"a\":1}\n" is 8 bytes long, so the long line starts at 8.
        QCOMPARE(line.offset, qint64(8));
        // Position is already past the long line's newline, so its bytes were stepped over rather
        // than kept.
        QCOMPARE(reader.position(), longEnd);
        QVERIFY(reader.next(line));
        QCOMPARE(QByteArray(line.data, line.size), QByteArray("{\"b\":2}\n"));
        QVERIFY(reader.next(line));
        QVERIFY(!line.terminated);
        // The unterminated tail of 1000 bytes is under MaxLineSize, so it comes out whole.
        QCOMPARE(line.size, 1000);
        QVERIFY(!reader.next(line));
    }

    // What the reader read stays viewable a little behind the current line.
    void viewBehind()
    {
        const QByteArray content = journalLines(20000, 30);
        QFile file(write(content));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        LineReader reader(int(file.handle()), 0, 4096);
        JournalLine line;
        // Stops at the first line at or past offset 300000, or at the end of the file.
        while (reader.next(line) && line.offset < 300000) { }
        const qint64 end = line.offset;
        qint64 start = -1;
        // Asks for the LookBehind bytes that end at that line's start. start receives the offset
        // where the returned bytes begin.
        const std::string_view behind = reader.view(end - LineReader::LookBehind, end, &start);
        QCOMPARE(start, end - LineReader::LookBehind);
        QCOMPARE(QByteArray(behind.data(), int(behind.size())), content.mid(int(start), int(LineReader::LookBehind)));
    }

    // A device that is not a file is read in blocks.
    void sequentialDevice()
    {
        // 100 lines of 21 bytes make 2100 bytes, less than one 4096-byte block.
        QByteArray content = journalLines(100, 20);
        QBuffer buffer(&content);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        LineReader reader(buffer, 4096);
        compare(readAll(reader), splitLines(content));
    }
};

// Runs the slots under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(LineReaderTest)

#include "linereadertest.moc"
