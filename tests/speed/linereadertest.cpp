// The block reader of the scans: the same lines with buffered and mapped access, the
// padding after every line, a file that grows or is truncated while it is read.

#include "LineReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(LineReader::Access)

namespace
{
struct Expected {
    qint64 offset = 0;
    QByteArray bytes;
    bool terminated = false;
};

std::vector<Expected> splitLines(const QByteArray &content, qint64 from = 0)
{
    std::vector<Expected> lines;
    qint64 begin = from;
    while (begin < content.size()) {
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
    while (limit-- > 0 && reader.next(line)) {
        const volatile char last = line.data[line.size + int(LineReader::Padding) - 1];
        Q_UNUSED(last)
        lines.push_back({line.offset, QByteArray(line.data, line.size), line.terminated});
    }
    return lines;
}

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

    QString write(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("journal-%1.log").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return {};
        }
        return path;
    }
    int m_files = 0;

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

    // Small blocks make windows of 64 KiB, so a few hundred KiB cross many of them.
    void lines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<LineReader::Access>("access");
        QTest::addColumn<qint64>("from");
        const qint64 page = 4096;
        const struct {
            const char *name;
            QByteArray content;
        } contents[] = {
            {"empty", QByteArray()},
            {"one unterminated line", QByteArray("{\"a\":1}")},
            {"blank lines", QByteArray("\n\n\n")},
            {"many lines", journalLines(20000, 40)},
            {"last line unterminated", journalLines(3000, 60) + "tail without newline"},
            {"line longer than a window", journalLines(10, 10) + QByteArray(300000, 'L') + '\n' + journalLines(10, 10)},
            {"no newline at all", QByteArray(200000, 'n')},
            // Ends a few bytes short of a page boundary: the last lines cannot be padded in place.
            {"ends near a page end", journalLines(int(2 * page / 16) - 1, 15) + QByteArray(10, 'e') + '\n'},
            {"ends on a page end", journalLines(int(2 * page / 16), 15)},
        };
        for (const auto &c : contents) {
            for (const LineReader::Access access : {LineReader::Buffered, LineReader::Mapped}) {
                const char *how = access == LineReader::Mapped ? "mapped" : "buffered";
                QTest::addRow("%s, %s", c.name, how) << c.content << access << qint64(0);
                if (c.content.size() > 1000) {
                    QTest::addRow("%s, %s, from the middle", c.name, how)
                        << c.content << access << qint64(c.content.size() / 2 + 7);
                }
            }
        }
    }

    void lines()
    {
        QFETCH(QByteArray, content);
        QFETCH(LineReader::Access, access);
        QFETCH(qint64, from);
        const QString path = write(content);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QVERIFY(file.seek(from));
        LineReader reader(file, 4096, access);
        QCOMPARE(reader.isMapped(), access == LineReader::Mapped && !content.isEmpty());
        compare(readAll(reader), splitLines(content, from));
    }

    // Page reads seek back and forth; a mapped reader follows the same way.
    void seekMapped()
    {
        const QByteArray content = journalLines(30000, 30);
        const std::vector<Expected> expected = splitLines(content);
        QFile file(write(content));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        LineReader reader(file, 4096, LineReader::Mapped);
        JournalLine line;
        for (const size_t index : {size_t(29999), size_t(5), size_t(17000), size_t(17001), size_t(0), size_t(12345)}) {
            QVERIFY(reader.seek(expected[index].offset));
            QVERIFY(reader.next(line));
            QCOMPARE(QByteArray(line.data, line.size), expected[index].bytes);
            QCOMPARE(line.offset, expected[index].offset);
        }
    }

    // What was appended after the reader was made is read too, past the mapped part.
    void growthAfterStart()
    {
        const QByteArray first = journalLines(5000, 50) + "half a li";
        const QString path = write(first);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        LineReader reader(file, 4096, LineReader::Mapped);
        QFile appender(path);
        QVERIFY(appender.open(QIODevice::Append));
        const QByteArray rest = "ne\n" + journalLines(100, 50);
        QCOMPARE(appender.write(rest), qint64(rest.size()));
        appender.close();
        compare(readAll(reader), splitLines(first + rest));
    }

    // A journal truncated under a mapping (rotation by copying and truncating) must not
    // bring the process down; the reader ends, having handed out no more lines than existed.
    void truncatedWhileMapped()
    {
        const QByteArray content = journalLines(40000, 60);
        const QString path = write(content);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        LineReader reader(file, 4096, LineReader::Mapped);
        JournalLine line;
        QVERIFY(reader.next(line));
        QCOMPARE(QByteArray(line.data, line.size), splitLines(content).front().bytes);
        QVERIFY(QFile::resize(path, 10));
        const std::vector<Expected> rest = readAll(reader, 100000);
        QVERIFY(rest.size() < 40000);
        // The next reader sees the short file as it is.
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        LineReader fresh(again, 4096, LineReader::Mapped);
        compare(readAll(fresh), splitLines(content.left(10)));
    }

    // A device that is not a file is read in blocks as before.
    void mappedOnlyForFiles()
    {
        QByteArray content = journalLines(100, 20);
        QBuffer buffer(&content);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        LineReader reader(buffer, 4096, LineReader::Mapped);
        QVERIFY(!reader.isMapped());
        compare(readAll(reader), splitLines(content));
    }
};

QTEST_GUILESS_MAIN(LineReaderTest)

#include "linereadertest.moc"
